// zepra-host: the demo host. It opens its own connection to the embedded database (creating the
// database with demo data when the file is missing), writes its session rows, loads the plug-in
// with dlopen and calls its exports in the host's order: DBSync, Ex_F_EtiquetaCodigoBarraSuprimentos,
// LibExit. With --script FILE it drives the screen through real widget events and exits non-zero
// with the failing step's line number and reason.

#include "data/settings.h"
#include "host/script_runner.h"
#include "library/zepra_etiquetas.h"
#include "platform/core/exceptions.h"
#include "platform/core/export_error.h"
#include "platform/db/db.h"
#include "platform/oracle/schema/install.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

struct Options {
    QString database;
    bool modal = true;
    int language = 1;
    int company = 1;
    QString script;
};

void say(const QString& text) {
    std::fprintf(stderr, "zepra-host: %s\n", text.toLocal8Bit().constData());
}

// The plug-in's exports, resolved by name as any host of the library would.
struct Plugin {
    void* handle = nullptr;
    decltype(&DBSync) dbSync = nullptr;
    decltype(&Ex_F_EtiquetaCodigoBarraSuprimentos) openScreen = nullptr;
    decltype(&LibExit) libExit = nullptr;

    bool load(const QString& path, QString& error) {
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QString::fromLocal8Bit(dlerror());
            return false;
        }
        dbSync = reinterpret_cast<decltype(dbSync)>(dlsym(handle, "DBSync"));
        openScreen = reinterpret_cast<decltype(openScreen)>(dlsym(handle, "Ex_F_EtiquetaCodigoBarraSuprimentos"));
        libExit = reinterpret_cast<decltype(libExit)>(dlsym(handle, "LibExit"));
        if (!dbSync || !openScreen || !libExit) {
            error = QStringLiteral("the library does not export DBSync, Ex_F_EtiquetaCodigoBarraSuprimentos and LibExit");
            return false;
        }
        return true;
    }
    void unload() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
};

// Runs an export and reports what it left on the library's error channel.
bool checkExport(const char* name) {
    if (auto error = rtl::takeExportError()) {
        say(QStringLiteral("%1 failed: %2").arg(QLatin1String(name), *error));
        return false;
    }
    return true;
}

// Qt's own options that take a value (QGuiApplication takes them with one dash or two).
bool isQtOptionWithValue(QByteArray arg) {
    if (arg.startsWith("--")) arg.remove(0, 1);
    static const QList<QByteArray> withValue = {"-platform",        "-display",      "-style",
                                                "-stylesheet",      "-platformpluginpath", "-platformtheme",
                                                "-plugin",          "-qwindowgeometry",    "-qwindowtitle",
                                                "-qwindowicon",     "-session",            "-name",
                                                "-title"};
    return withValue.contains(arg);
}

// The window system Qt will use: -platform NAME, else QT_QPA_PLATFORM, else empty (the build's
// default, xcb here).
QString requestedPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArray arg = argv[i];
        if (arg.startsWith("--")) arg.remove(0, 1);
        if (arg == "-platform") return QString::fromLocal8Bit(argv[i + 1]);
        if (isQtOptionWithValue(argv[i])) ++i;
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all") return true;
        if (isQtOptionWithValue(arg)) ++i;
    }
    return false;
}

// Whether an X display can be opened, asked of libxcb itself (Qt's xcb platform aborts the process
// when it cannot connect). Empty when it can; otherwise what went wrong.
QString xDisplayProblem(const QString& display) {
    if (display.isEmpty()) return QStringLiteral("DISPLAY is not set");
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return {};  // Qt will say what is missing
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    QString problem;
    if (connect && hasError && disconnect) {
        void* connection = connect(display.toLocal8Bit().constData(), nullptr);
        if (hasError(connection)) problem = QStringLiteral("cannot connect to the X display %1").arg(display);
        disconnect(connection);
    }
    dlclose(xcb);
    return problem;
}

// Why the library settings cannot start a session, naming the file and what to do; empty when they can.
QString settingsProblem(const zepra::Settings& settings) {
    const QString path = settings.path();
    if (!settings.problem().isEmpty()) {
        return QStringLiteral("cannot start without usable library settings (the reason is above)");
    }
    const QString howTo = QStringLiteral(
        "[database]\n    role_password=PASSWORD     (1 to 30 letters and digits, a letter first)\n"
        "  readable by you only (chmod 600 %1)").arg(path);
    if (!settings.loaded()) {
        return QStringLiteral("no library settings: %1 does not exist. Create it with\n  %2\n"
                              "or run scripts/demo, which makes one with a password drawn at random "
                              "(ZEPRA_SETTINGS names another file)")
            .arg(path, howTo);
    }
    if (settings.rolePassword().isEmpty()) {
        return QStringLiteral("the settings file %1 has no role password. Add to it\n  %2").arg(path, howTo);
    }
    if (!zepra::Settings::validRolePassword(settings.rolePassword())) {
        return QStringLiteral("the role password in %1 ([database] role_password) must be 1 to 30 letters and "
                              "digits, a letter first; change it there")
            .arg(path);
    }
    return {};
}

// The database's refusal of the session's login or role, said with the settings that caused it.
QString connectProblem(const QString& error, const QString& database, const QString& settingsPath) {
    if (error.startsWith(QLatin1String("ORA-01979"))) {
        return QStringLiteral("the role password in %1 does not open the database %2 (%3). Put there the role "
                              "password the database was made with, or name a new database file with --database")
            .arg(settingsPath, database, error);
    }
    if (error.startsWith(QLatin1String("ORA-01017"))) {
        return QStringLiteral("the user name or password in %1 ([database] user_name, password) do not log on "
                              "to the database %2 (%3)")
            .arg(settingsPath, database, error);
    }
    if (error.startsWith(QLatin1String("ORA-01919"))) {
        return QStringLiteral("the database %1 has no ZEPRA role (%2): it is not a complete ZEPRA database. Name "
                              "another file with --database, or remove it to have a new demo database made")
            .arg(database, error);
    }
    return QStringLiteral("cannot open the database %1: %2").arg(database, error);
}

void createDatabase(const QString& path, const zepra::Settings& settings) {
    say(QStringLiteral("creating the demo database %1").arg(path));
    schema::CreateOptions create;
    create.rolePassword = settings.rolePassword().toStdString();
    create.demo = true;
    // whole or not at all; false when another host made it meanwhile, which serves as well
    schema::createDatabase(QFile::encodeName(path).toStdString(), create);
}

void execute(const QString& databaseName, const QString& sql,
             const QList<QPair<QString, rtl::Variant>>& binds = {}) {
    db::Query q(databaseName);
    q.sql() << sql;
    for (const auto& [name, value] : binds) q.paramByName(name).setValue(value);
    q.execSQL();
}

}  // namespace

int main(int argc, char** argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Demo host of the Zepra label plug-in: opens the supply label screen on a database.\n"
        "The library settings are read from $ZEPRA_SETTINGS, else ~/.config/zepra/etiquetas.ini.\n"
        "Qt's own options apply, -platform NAME among them. Without a display, run it headless:\n"
        "  zepra-host -platform offscreen --script FILE"));
    parser.addHelpOption();
    const QCommandLineOption databaseOpt(QStringLiteral("database"), QStringLiteral("Database file (created with demo data when missing)."), QStringLiteral("DB"));
    const QCommandLineOption modalOpt(QStringLiteral("modal"), QStringLiteral("Open the screen modally (default)."));
    const QCommandLineOption modelessOpt(QStringLiteral("modeless"), QStringLiteral("Open the screen without blocking."));
    const QCommandLineOption languageOpt(QStringLiteral("language"), QStringLiteral("Language: 1 Portuguese, 2 Spanish, 3 English."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption companyOpt(QStringLiteral("company"), QStringLiteral("Current company of the session."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"), QStringLiteral("Drive the screen with the steps of FILE."), QStringLiteral("FILE"));
    parser.addOptions({databaseOpt, modalOpt, modelessOpt, languageOpt, companyOpt, scriptOpt});

    // Help needs no window system; a missing display is said before Qt's xcb platform aborts on it.
    if (wantsHelp(argc, argv)) {
        // Without an application object the parser cannot name the program.
        const QString help =
            parser.helpText().replace(QLatin1String("<executable_name>"), QLatin1String("zepra-host"));
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return 0;
    }
    const QString platform = requestedPlatform(argc, argv);
    if (platform.isEmpty() || platform.startsWith(QLatin1String("xcb"))) {
        if (const QString problem = xDisplayProblem(qEnvironmentVariable("DISPLAY")); !problem.isEmpty()) {
            say(QStringLiteral("no display: %1. Start it from a desktop session, or headless with a script:\n"
                               "  zepra-host -platform offscreen --script FILE")
                    .arg(problem));
            return 2;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zepra-host"));
    parser.process(app);

    Options opt;
    // Every check of the settings comes before the database is touched: a refused start leaves no file.
    const zepra::Settings& settings = zepra::Settings::instance();
    if (const QString problem = settingsProblem(settings); !problem.isEmpty()) {
        say(problem + QStringLiteral("\nNothing was created."));
        return 2;
    }
    opt.database = parser.value(databaseOpt);
    if (opt.database.isEmpty()) opt.database = settings.serverName();
    if (opt.database.isEmpty()) opt.database = QDir::home().filePath(QStringLiteral(".local/share/zepra/demo.db"));
    opt.modal = !parser.isSet(modelessOpt);
    opt.language = parser.value(languageOpt).toInt();
    opt.company = parser.value(companyOpt).toInt();
    opt.script = parser.value(scriptOpt);

    std::unique_ptr<host::ScriptRunner> runner;
    if (!opt.script.isEmpty()) {
        QFile f(opt.script);
        if (!f.open(QIODevice::ReadOnly)) {
            say(QStringLiteral("cannot read the script %1").arg(opt.script));
            return 2;
        }
        try {
            runner = std::make_unique<host::ScriptRunner>(host::parseScript(QString::fromUtf8(f.readAll())));
        } catch (const std::exception& e) {
            say(QStringLiteral("script:%1").arg(QString::fromUtf8(e.what())));
            return 2;
        }
    }

    const QString hostAlias = QStringLiteral("ZEPRA_HOST");
    db::Database hostDb(hostAlias);
    Plugin plugin;
    int status = 0;
    try {
        if (!QFileInfo::exists(opt.database)) {
            QDir().mkpath(QFileInfo(opt.database).absolutePath());
            createDatabase(opt.database, settings);
        }

        // The host's own session: its login, role, language settings and current company.
        hostDb.params() = QStringList{QStringLiteral("SERVER NAME=") + opt.database,
                                      QStringLiteral("USER NAME=") + settings.userName(),
                                      QStringLiteral("PASSWORD=") + settings.password()};
        hostDb.afterConnect = [&](db::Database&) {
            execute(hostAlias, QStringLiteral("SET ROLE ZEPRA_USER IDENTIFIED BY ") + settings.rolePassword());
            execute(hostAlias, QStringLiteral("BEGIN ZEPRA.SET_NLS_PARAMETERS; END;"));
            execute(hostAlias, QStringLiteral("BEGIN ZEPRA.PKG_ZEPRA.SET_EMPRESA(:empresa); END;"),
                    {{QStringLiteral("empresa"), rtl::Variant(double(opt.company))}});
        };
        try {
            hostDb.open();
        } catch (const std::exception& e) {
            throw std::runtime_error(
                connectProblem(QString::fromUtf8(e.what()), opt.database, settings.path()).toStdString());
        }

        // The session rows DBSync reads (the password is not handed over through a table).
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("SERVER NAME"), opt.database},
            {QStringLiteral("USER NAME"), settings.userName()},
            {QStringLiteral("NET PROTOCOL"), QStringLiteral("TNS")},
            {QStringLiteral("DEFAULT COMPANY"), QString::number(opt.company)},
            {QStringLiteral("LANGUAGE"), QString::number(opt.language)},
        };
        int position = 1;
        for (const auto& [name, value] : rows) {
            execute(hostAlias,
                    QStringLiteral("insert into zepra.zepra_session (name, c_value, n_value) values (:name, :c_value, :n_value)"),
                    {{QStringLiteral("name"), rtl::Variant(QStringLiteral("*BDE*") + name)},
                     {QStringLiteral("c_value"), rtl::Variant(value)},
                     {QStringLiteral("n_value"), rtl::Variant(double(position++))}});
        }

        QString pluginPath = qEnvironmentVariable("ZEPRA_PLUGIN");
        if (pluginPath.isEmpty()) {
            pluginPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/libzepra_etiquetas.so"));
        }
        QString error;
        if (!plugin.load(pluginPath, error)) {
            say(QStringLiteral("cannot load %1: %2").arg(pluginPath, error));
            return 2;
        }
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
        return 2;
    }

    plugin.dbSync(nullptr, hostDb.handle(), nullptr);
    if (!checkExport("DBSync")) status = 1;

    if (status == 0) {
        if (runner) {
            QObject::connect(runner.get(), &host::ScriptRunner::done, &app, [&] {
                if (runner->failed()) {
                    say(runner->error());
                    // Close every window so that a modal screen returns and the host can unload; a
                    // dialog that refuses to close must not keep a failed run alive.
                    QTimer::singleShot(0, &app, [] { QApplication::closeAllWindows(); });
                    QTimer::singleShot(5000, &app, [] { std::_Exit(1); });
                } else if (!opt.modal && runner->quitRequested()) {
                    QTimer::singleShot(0, &app, &QApplication::quit);
                }
            });
            runner->start();
        }
        plugin.openScreen(nullptr, opt.modal ? 1 : 0);
        if (!checkExport("Ex_F_EtiquetaCodigoBarraSuprimentos")) status = 1;
        if (status == 0 && !opt.modal) {
            app.setQuitOnLastWindowClosed(true);
            app.exec();
        }
    }

    plugin.libExit();
    if (!checkExport("LibExit")) status = 1;
    plugin.unload();
    hostDb.close();

    if (runner && runner->failed()) return 1;
    if (runner && !runner->finished()) {
        say(QStringLiteral("the screen closed before the script ended"));
        return 1;
    }
    return status;
}

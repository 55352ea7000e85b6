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
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zepra-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host of the Zepra label plug-in"));
    parser.addHelpOption();
    const QCommandLineOption databaseOpt(QStringLiteral("database"), QStringLiteral("Database file (created with demo data when missing)."), QStringLiteral("DB"));
    const QCommandLineOption modalOpt(QStringLiteral("modal"), QStringLiteral("Open the screen modally (default)."));
    const QCommandLineOption modelessOpt(QStringLiteral("modeless"), QStringLiteral("Open the screen without blocking."));
    const QCommandLineOption languageOpt(QStringLiteral("language"), QStringLiteral("Language: 1 Portuguese, 2 Spanish, 3 English."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption companyOpt(QStringLiteral("company"), QStringLiteral("Current company of the session."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption scriptOpt(QStringLiteral("script"), QStringLiteral("Drive the screen with the steps of FILE."), QStringLiteral("FILE"));
    parser.addOptions({databaseOpt, modalOpt, modelessOpt, languageOpt, companyOpt, scriptOpt});
    parser.process(app);

    Options opt;
    const zepra::Settings& settings = zepra::Settings::instance();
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
        hostDb.open();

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

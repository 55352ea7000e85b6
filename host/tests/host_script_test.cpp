// The demo host as CI runs it: the real plug-in loaded with dlopen, the real screen on the
// offscreen platform, driven by a script; a wrong expectation stops the run with its line number.

#include "testing/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Result of one host run. exitCode stays -1 when the process did not exit normally (a crash or a
// kill), so it can never pass for the 0 of a script that held or the 1 of a failed step. errors
// holds all of standard error, which the tests print when an expectation fails.
struct HostRun {
    int exitCode = -1;
    QString errors;
};

// Every test in this fixture shares one temporary directory. The settings file is written there
// once, and the demo database the host makes there on its first run is reused by each later run,
// so every script starts from the same data.
class HostScriptTest : public ::testing::Test {
protected:
    // Writes the settings file before any test runs, so the first host run already finds a role
    // password.
    static void SetUpTestSuite() {
        dir_ = new ztest::TempDir();
        QFile settings(dir_->filePath(QStringLiteral("etiquetas.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[database]\nrole_password=ZHOSTTEST0123456789ABCDEFGHIJ\n");
        settings.close();
        // Owner read and write only (600). A settings file the group can write is refused with
        // exit code 2, as the group-writable case of
        // ARefusedStartSaysWhyAndWhatToDoAndCreatesNothing shows.
        settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // Frees the directory object made in SetUpTestSuite. Resetting the pointer leaves nothing
    // dangling if the suite is set up again.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs the host on the demo database (made on first use) with the script's text.
    HostRun run(const QString& script, const QStringList& options = {}) {
        // Each run overwrites the same steps.txt (Truncate), so runs must follow one another. The
        // text is written as UTF-8, so accented names in expect and select lines reach the host as
        // typed.
        const QString scriptPath = dir_->filePath(QStringLiteral("steps.txt"));
        QFile f(scriptPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script.toUtf8());
        f.close();

        // ZEPRA_SETTINGS points the host at the fixture's settings file, and the working directory
        // is the temporary one. Anything the host writes relative to its working directory lands
        // there.
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEPRA_SETTINGS"), dir_->filePath(QStringLiteral("etiquetas.ini")));
        host.setProcessEnvironment(env);
        host.setWorkingDirectory(dir_->path());
        const QString exe = QDir(qEnvironmentVariable("ZEPRA_BUILD_DIR")).filePath(QStringLiteral("bin/zepra-host"));
        // The fixed options come first and the test's options, such as --language N, are appended
        // after them. "-platform offscreen" lets the host run with no display.
        host.start(exe, QStringList{QStringLiteral("--database"), dir_->filePath(QStringLiteral("demo.db")),
                                    QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                    QStringLiteral("--script"), scriptPath} +
                            options);
        // A host that is still running after 120000 ms (two minutes) fails this expectation.
        EXPECT_TRUE(host.waitForFinished(120000));
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromUtf8(host.readAllStandardError())};
    }

    static ztest::TempDir* dir_;
};

ztest::TempDir* HostScriptTest::dir_ = nullptr;

// Exit code 0 means every expect held and quit closed the screen normally.
TEST_F(HostScriptTest, AScriptThatHoldsEndsNormally) {
    const HostRun r = run(QStringLiteral("expect EdEmpresa 1\n"
                                         "expect lblNomeEmpresa Frigorífico Zepra Matriz Ltda\n"
                                         "quit\n"));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
}

TEST_F(HostScriptTest, AWrongExpectationFailsWithItsLineNumber) {
    const HostRun r = run(QStringLiteral("# the company of the session\n"
                                         "expect EdEmpresa 1\n"
                                         "expect EdEmpresa 2\n"
                                         "quit\n"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains(QStringLiteral("script:3: expect EdEmpresa: shows \"1\", expected \"2\"")))
        << r.errors.toStdString();
}

// The invoice lookup finds the supplier "Química Limpeza São Paulo Ltda" by an accented word in every
// case mode, and without the accents when told to ignore them; the one row found is the one chosen.
TEST_F(HostScriptTest, LookupSearchesFindAccentedWords) {
    // One lookup round. %1 is an optional step that picks the case mode before the search, and %2
    // is the word typed into Word_Search. Escape closes the lookup, so the next round can open it
    // again with b_NotaEntrada.
    const QString oneSearch = QStringLiteral(
        "click b_NotaEntrada\n"
        "%1"
        "set Word_Search %2\n"
        "key Word_Search Return\n"
        "select DBGrid1 Química Limpeza São Paulo Ltda\n"
        "expect DBGrid1 Química Limpeza São Paulo Ltda\n"
        "key DBGrid1 Ctrl+Home\n"
        "expect DBGrid1 1002\n"  // the first row found is that supplier's invoice
        "key DBGrid1 Escape\n");
    // Five rounds. The first types a lower-case word in the default mode, the second an upper-case
    // word after RadioMinuscula, and the third the exact case after RadioIdentico. The fourth
    // types "quimica" once chIgnorarAcentos is ticked, and the fifth an unaccented phrase in exact
    // case. A last round searches without setting a word and takes the current row with Return;
    // its invoice must then fill EdNotaEntrada.
    const HostRun r = run(oneSearch.arg(QString(), QStringLiteral("quím")) +  // Maiúsculas, the default
                          oneSearch.arg(QStringLiteral("click RadioMinuscula\n"), QStringLiteral("QUÍM")) +
                          oneSearch.arg(QStringLiteral("click RadioIdentico\n"), QStringLiteral("Quím")) +
                          oneSearch.arg(QStringLiteral("click RadioMaiuscula\ncheck chIgnorarAcentos\n"),
                                        QStringLiteral("quimica")) +
                          oneSearch.arg(QStringLiteral("click RadioIdentico\n"), QStringLiteral("Quimica Limpeza Sao")) +
                          // The row found is the invoice chosen.
                          QStringLiteral("click b_NotaEntrada\n"
                                         "key Word_Search Return\n"
                                         "key DBGrid1 Return\n"
                                         "expect EdNotaEntrada 1002\n"
                                         "expect lblNomeFornecedor Química Limpeza São Paulo Ltda\n"
                                         "quit\n"));
    EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
}

// The confirmation's standard buttons follow the session's language (Qt's own translations).
TEST_F(HostScriptTest, StandardButtonsSpeakTheSessionsLanguage) {
    // Each language number passed with --language is paired with the button captions the
    // confirmation should show. They are joined by " | " from left to right, as the runner's
    // expect reports a button box, and & marks each mnemonic.
    const struct {
        const char* language;
        const char* buttons;
    } cases[] = {{"1", "&Sim | &Não"}, {"2", "&Sí | &No"}, {"3", "&Yes | &No"}};
    // Each language is a separate host process, because the language is fixed by a command-line
    // option.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // A selection that resolves (an invoice), so that "&Etiquetas" asks for its confirmation.
        const HostRun r = run(QStringLiteral("set EdNotaEntrada 1001\n"
                                             "key EdNotaEntrada Tab\n"
                                             "click b_executa\n"
                                             "expect qt_msgbox_label \"Confirma a emissão de etiquetas?\\r\\rQuantidade: 3 "
                                             "etiquetas\\rNota Entrada: 1001 - Embalagens Paraná Ltda\\rPorta: "
                                             "etiquetas_demo.prn\"\n"
                                             "expect qt_msgbox_buttonbox %1\n"
                                             "answer No\n"
                                             "expect lblStatus -\n"
                                             "quit\n")
                                  .arg(QString::fromUtf8(c.buttons)),
                              {QStringLiteral("--language"), QString::fromLatin1(c.language)});
        // The C++ literal writes \\r, so the script receives \r inside a quoted TEXT, and the
        // runner turns it into the carriage returns that end each line of the message.
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// First run: each refusal says what is wrong and what to do, and leaves no file behind.

struct Started {
    // out keeps standard output for the help test. exitCode is -1 on an abnormal exit, as in
    // HostRun.
    int exitCode = -1;
    QString out;
    QString errors;
};

// Runs a program with the environment changed by `set` (an empty value removes the variable).
Started start(const QString& program, const QStringList& args, const QList<QPair<QString, QString>>& set,
              const QString& workDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty value removes the variable instead of setting it to empty. For example {"DISPLAY",
    // ""} leaves DISPLAY unset, so the program reports "DISPLAY is not set" rather than trying an
    // empty display name.
    for (const auto& [name, value] : set) {
        if (value.isEmpty()) {
            env.remove(name);
        } else {
            env.insert(name, value);
        }
    }
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    // With standard input closed, a program that reads it gets end of file at once instead of
    // waiting out the 120000 ms limit.
    p.closeWriteChannel();  // nothing on standard input
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Same path the fixture's run builds inline: bin/zepra-host under ZEPRA_BUILD_DIR.
QString hostExe() { return QDir(qEnvironmentVariable("ZEPRA_BUILD_DIR")).filePath(QStringLiteral("bin/zepra-host")); }

// The ASSERT_ macros return only from this helper, not from the calling test.
void writeSettings(const QString& path, const QByteArray& text, QFileDevice::Permissions permissions) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // The permissions are set after the file is written and closed, so the final mode is exactly
    // the one the case gives, such as kPrivate | WriteGroup for the group-writable case.
    ASSERT_TRUE(f.setPermissions(permissions));
}

// chmod 600: read and write for the owner only.
constexpr QFileDevice::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;

// Each case is a first run with unusable settings. Every case must exit with 2, and each expected
// fragment must appear in standard error once %S is replaced by the settings path. The database's
// folder must not exist afterwards.
TEST(HostFirstRun, ARefusedStartSaysWhyAndWhatToDoAndCreatesNothing) {
    const struct {
        const char* name;
        // Left null, the case writes no file, so the host finds none at ZEPRA_SETTINGS.
        const char* settings;  // nullptr: no settings file
        QFileDevice::Permissions permissions;
        QStringList expected;  // %S is the settings file
    } cases[] = {
        {"no settings file", nullptr, kPrivate,
         {"zepra-host: no library settings: %S does not exist. Create it with", "role_password=",
          "(chmod 600 %S)", "or run scripts/demo", "Nothing was created."}},
        {"settings writable by the group", "[database]\nrole_password=Zepra1\n", kPrivate | QFile::WriteGroup,
         {"zepra: settings file %S is writable by other users; it is not used (make it private: chmod 600 %S)",
          "zepra-host: cannot start without usable library settings", "Nothing was created."}},
        {"no role password", "[database]\nserver_name=x.db\n", kPrivate,
         {"zepra-host: the settings file %S has no role password. Add to it", "role_password=",
          "Nothing was created."}},
        {"a role password SET ROLE cannot take", "[database]\nrole_password=9 x\n", kPrivate,
         {"zepra-host: the role password in %S ([database] role_password) must be 1 to 30 letters and digits, a "
          "letter first; change it there",
          "Nothing was created."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ztest::TempDir dir;
        const QString settings = dir.filePath(QStringLiteral("etiquetas.ini"));
        if (c.settings) {
            writeSettings(settings, c.settings, c.permissions);
        }
        // The database sits in a "dados" folder that does not exist yet. A host that got past the
        // refusal and made its database would create that folder, which the check at the end of
        // the loop catches.
        const QString database = dir.filePath(QStringLiteral("dados/demo.db"));
        // /dev/null is an empty script. Any refusal must therefore come from start-up, not from a
        // step.
        const Started r = start(hostExe(),
                                {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--database"),
                                 database, QStringLiteral("--script"), QStringLiteral("/dev/null")},
                                {{QStringLiteral("ZEPRA_SETTINGS"), settings}}, dir.path());
        EXPECT_EQ(r.exitCode, 2);
        // Each fragment is taken as a copy, so replacing %S does not change the case table.
        for (QString line : c.expected) {
            line.replace(QStringLiteral("%S"), settings);
            EXPECT_TRUE(r.errors.contains(line)) << line.toStdString() << "\n" << r.errors.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dados")))) << "the database's folder was made";
    }
}

// A role password that is not the database's names the settings file it came from.
TEST(HostFirstRun, AWrongRolePasswordNamesTheSettingsFile) {
    // zepra-sql --init makes the database with the password in made.ini. The host is then started
    // with a different password in another file.
    ztest::TempDir dir;
    const QString database = dir.filePath(QStringLiteral("demo.db"));
    const QString made = dir.filePath(QStringLiteral("made.ini"));
    writeSettings(made, "[database]\nrole_password=Certa1\n", kPrivate);
    const QString zepraSql = QDir(qEnvironmentVariable("ZEPRA_BUILD_DIR")).filePath(QStringLiteral("bin/zepra-sql"));
    const Started init = start(zepraSql, {database, QStringLiteral("--init")}, {{QStringLiteral("ZEPRA_SETTINGS"), made}},
                               dir.path());
    ASSERT_EQ(init.exitCode, 0) << init.errors.toStdString();

    const QString settings = dir.filePath(QStringLiteral("etiquetas.ini"));
    writeSettings(settings, "[database]\nrole_password=Errada1\n", kPrivate);
    const QFileInfo before(database);
    const Started r = start(hostExe(),
                            {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--database"),
                             database, QStringLiteral("--script"), QStringLiteral("/dev/null")},
                            {{QStringLiteral("ZEPRA_SETTINGS"), settings}}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    // The message must name both the settings path and the database path, so the user knows which
    // file to edit.
    EXPECT_TRUE(r.errors.contains(QStringLiteral("zepra-host: the role password in %1 does not open the database %2 "
                                                 "(ORA-01979: missing or invalid password for role 'ZEPRA_USER'). "
                                                 "Put there the role password the database was made with")
                                      .arg(settings, database)))
        << r.errors.toStdString();
    // The wrong password must never be echoed to standard error.
    EXPECT_FALSE(r.errors.contains(QStringLiteral("Errada1"))) << "the password was shown";
}

// Help is text: it needs no display, wherever it is asked for.
TEST(HostFirstRun, HelpWorksWithoutADisplay) {
    // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are all removed. Help must still exit with 0,
    // print the usage on standard output, and write nothing to standard error.
    ztest::TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Started r = start(hostExe(), {QString::fromLatin1(option)},
                                {{QStringLiteral("DISPLAY"), QString()},
                                 {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                 {QStringLiteral("QT_QPA_PLATFORM"), QString()}},
                                dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: zepra-host [options]"))) << r.out.toStdString();
        for (const char* word : {"--database <DB>", "--script <FILE>", "--language <N>", "-platform offscreen"}) {
            EXPECT_TRUE(r.out.contains(QString::fromLatin1(word))) << word;
        }
        EXPECT_EQ(r.errors, QString());
    }
}

// Without a display the host says so, and how to run headless, before Qt's window system aborts;
// it touches no settings and no database.
TEST(HostFirstRun, NoDisplayIsSaidPlainly) {
    // A null display turns into an empty QString, which start treats as removing DISPLAY. ":65531"
    // is set but cannot be connected to. Both must exit with 2 before touching settings or a
    // database.
    const struct {
        const char* display;
        const char* problem;
    } cases[] = {
        {nullptr, "zepra-host: no display: DISPLAY is not set."},
        {":65531", "zepra-host: no display: cannot connect to the X display :65531."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        ztest::TempDir dir;
        const QString database = dir.filePath(QStringLiteral("demo.db"));
        const Started r = start(hostExe(), {QStringLiteral("--database"), database},
                                {{QStringLiteral("DISPLAY"), QString::fromLatin1(c.display)},
                                 {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                                 {QStringLiteral("QT_QPA_PLATFORM"), QString()},
                                 {QStringLiteral("ZEPRA_SETTINGS"), dir.filePath(QStringLiteral("etiquetas.ini"))}},
                                dir.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.startsWith(QString::fromLatin1(c.problem))) << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QStringLiteral("zepra-host -platform offscreen --script FILE")));
        // The directory must stay empty: no settings file and no database was made.
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

// The demo script checks for a display before it builds or makes its settings and database.
TEST(HostFirstRun, TheDemoScriptWithoutADisplayStopsFirst) {
    // The demo script runs with no display. It must exit with 2, print nothing on standard output,
    // and leave the settings and database paths it was given uncreated.
    ztest::TempDir dir;
    const QString demo = QDir(qEnvironmentVariable("ZEPRA_SOURCE_DIR")).filePath(QStringLiteral("scripts/demo"));
    const Started r = start(demo, {},
                            {{QStringLiteral("DISPLAY"), QString()},
                             {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                             {QStringLiteral("QT_QPA_PLATFORM"), QString()},
                             {QStringLiteral("ZEPRA_SETTINGS"), dir.filePath(QStringLiteral("etiquetas.ini"))},
                             {QStringLiteral("ZEPRA_DEMO_DB"), dir.filePath(QStringLiteral("demo.db"))}},
                            dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.startsWith(QStringLiteral("scripts/demo: no display (DISPLAY is not set)."))) << r.errors.toStdString();
    EXPECT_TRUE(r.errors.contains(QStringLiteral("scripts/demo -platform offscreen --script")));
    EXPECT_EQ(r.out, QString()) << "it built or made something";
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

}  // namespace

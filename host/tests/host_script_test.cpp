// The demo host as CI runs it: the real plug-in loaded with dlopen, the real screen on the
// offscreen platform, driven by a script; a wrong expectation stops the run with its line number.

#include "testing/helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct HostRun {
    int exitCode = -1;
    QString errors;
};

class HostScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ztest::TempDir();
        QFile settings(dir_->filePath(QStringLiteral("etiquetas.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[database]\nrole_password=ZHOSTTEST0123456789ABCDEFGHIJ\n");
        settings.close();
        settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs the host on the demo database (made on first use) with the script's text.
    HostRun run(const QString& script) {
        const QString scriptPath = dir_->filePath(QStringLiteral("steps.txt"));
        QFile f(scriptPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(script.toUtf8());
        f.close();

        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEPRA_SETTINGS"), dir_->filePath(QStringLiteral("etiquetas.ini")));
        host.setProcessEnvironment(env);
        host.setWorkingDirectory(dir_->path());
        const QString exe = QDir(qEnvironmentVariable("ZEPRA_BUILD_DIR")).filePath(QStringLiteral("bin/zepra-host"));
        host.start(exe, {QStringLiteral("--database"), dir_->filePath(QStringLiteral("demo.db")),
                         QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--script"), scriptPath});
        EXPECT_TRUE(host.waitForFinished(120000));
        return {host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1,
                QString::fromUtf8(host.readAllStandardError())};
    }

    static ztest::TempDir* dir_;
};

ztest::TempDir* HostScriptTest::dir_ = nullptr;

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

}  // namespace

// The library settings file: values, defaults and the permission check.

#include "data/settings.h"
#include "testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using zepra::Settings;

// The file name is always etiquetas.ini, so calls in the same dir overwrite one file. The
// permissions are set after writing, so fromFile checks the mode the test asks for.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text, QFileDevice::Permissions perms)
{
    const QString path = dir.filePath(QStringLiteral("etiquetas.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    EXPECT_TRUE(QFile::setPermissions(path, perms));
    return path;
}

// The file covers a ';' comment line, blanks around '=', a quoted value whose ';' and ',' survive
// with the quotes removed, a lowercase port key, and a blank line between sections.
const QByteArray kFile =
    "; library settings\n"
    "[database]\n"
    "role_password = ABC123XYZ\n"
    "server_name=/srv/zepra/zepra.db\n"
    "user_name=ZEPRA\n"
    "password=\"s3;cr,et\"\n"
    "\n"
    "[ports]\n"
    "LPT1=/dev/usb/lp0\n"
    "com5=/dev/ttyUSB0\n"
    "[sound]\n"
    "error_file=/opt/zepra/erro.wav\n"
    "[text]\n"
    "code_page=ISO-8859-15\n";

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

TEST(Settings, OwnerOnlyFileIsRead)
{
    QTemporaryDir dir;
    const Settings s = Settings::fromFile(writeFile(dir, kFile, kOwnerOnly));
    EXPECT_TRUE(s.loaded());
    EXPECT_EQ(s.rolePassword(), QStringLiteral("ABC123XYZ"));
    EXPECT_EQ(s.serverName(), QStringLiteral("/srv/zepra/zepra.db"));
    EXPECT_EQ(s.userName(), QStringLiteral("ZEPRA"));
    EXPECT_EQ(s.password(), QStringLiteral("s3;cr,et"));
    EXPECT_EQ(s.errorSoundFile(), QStringLiteral("/opt/zepra/erro.wav"));
    EXPECT_EQ(s.codePage(), QStringLiteral("ISO-8859-15"));
}

TEST(Settings, PortNamesMapToDevices)
{
    QTemporaryDir dir;
    const Settings file = Settings::fromFile(writeFile(dir, kFile, kOwnerOnly));
    const Settings defaults;
    struct Case {
        const Settings& settings;
        const char* name;
        const char* device;
    } cases[] = {
        {defaults, "LPT1", "/dev/lp0"},   {defaults, "lpt2", "/dev/lp1"},      {defaults, "PRN", "/dev/lp0"},
        {defaults, "COM1", "/dev/ttyS0"}, {defaults, "com4:", "/dev/ttyS3"},   {defaults, "COM5", "/dev/ttyS4"},
        {defaults, "lpt3:", "/dev/lp2"},  {defaults, "COM9", "/dev/ttyS8"},    {defaults, "COM10", "COM10"},
        {defaults, "COM0", "COM0"},       {defaults, "LPTX", "LPTX"},
        {defaults, "/tmp/x", "/tmp/x"},   {file, "LPT1", "/dev/usb/lp0"},      {file, "COM5", "/dev/ttyUSB0"},
        {file, "LPT2", "/dev/lp1"},       {defaults, "\\\\server\\zebra", "\\\\server\\zebra"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.settings.portDevice(QString::fromUtf8(c.name)), QString::fromUtf8(c.device)) << c.name;
}

TEST(Settings, PrinterLimitsFromTheFileOrTheirDefaults)
{
    QTemporaryDir dir;
    const Settings defaults;
    const zepra::PrinterTimeouts d = defaults.printerTimeouts();
    EXPECT_EQ(d.connectMs, 5000);
    EXPECT_EQ(d.writeMs, 15000);
    EXPECT_EQ(d.statusMs, 2000);
    EXPECT_EQ(d.statusIntervalMs, 5000);
    EXPECT_EQ(d.jobStartMs, 60000);
    // Values that are not positive numbers keep their defaults.
    const Settings s = Settings::fromFile(writeFile(dir,
                                                    "[printer]\nconnect_timeout_ms=750\nwrite_timeout_ms = 1200\n"
                                                    "status_timeout_ms=0\nstatus_interval_ms=abc\njob_start_timeout_ms=-5\n",
                                                    kOwnerOnly));
    const zepra::PrinterTimeouts t = s.printerTimeouts();
    EXPECT_EQ(t.connectMs, 750);
    EXPECT_EQ(t.writeMs, 1200);
    EXPECT_EQ(t.statusMs, d.statusMs);
    EXPECT_EQ(t.statusIntervalMs, d.statusIntervalMs);
    EXPECT_EQ(t.jobStartMs, d.jobStartMs);
}

TEST(Settings, DefaultsWithoutFile)
{
    QTemporaryDir dir;
    // A missing file is not an error; the defaults below, including the non-empty sound file and
    // code page, stay in place.
    const Settings s = Settings::fromFile(dir.filePath(QStringLiteral("missing.ini")));
    EXPECT_FALSE(s.loaded());
    EXPECT_EQ(s.rolePassword(), QString());
    EXPECT_EQ(s.serverName(), QString());
    EXPECT_EQ(s.errorSoundFile(), QStringLiteral("/work/Erro.wav"));
    EXPECT_EQ(s.codePage(), QStringLiteral("windows-1252"));
}

TEST(Settings, FileReadableByOthersIsReportedAndNotUsed)
{
    QTemporaryDir dir;
    for (auto extra : {QFileDevice::ReadGroup, QFileDevice::ReadOther}) {
        const QString path = writeFile(dir, kFile, kOwnerOnly | extra);
        testing::internal::CaptureStderr();
        const Settings s = Settings::fromFile(path);
        // The report goes to stderr as exactly one line. It names the file but never the role
        // password, and the ports still map to their defaults.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.loaded());
        EXPECT_EQ(s.rolePassword(), QString());
        EXPECT_EQ(s.password(), QString());
        EXPECT_EQ(s.portDevice(QStringLiteral("LPT1")), QStringLiteral("/dev/lp0"));
        EXPECT_NE(err.find(path.toStdString()), std::string::npos) << err;
        EXPECT_EQ(err.find("ABC123XYZ"), std::string::npos);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    }
}

// Anyone who may write the file may change the role password and the server: such a file is refused
// as one that others may read, with what to do.
TEST(Settings, FileWritableByOthersIsRefusedWithWhatToDo)
{
    QTemporaryDir dir;
    const struct {
        QFileDevice::Permissions extra;
        const char* problem;
    } cases[] = {
        {QFileDevice::WriteGroup, "is writable by other users"},
        {QFileDevice::WriteOther, "is writable by other users"},
        {QFileDevice::ReadOther | QFileDevice::WriteOther, "is readable and writable by other users"},
        {QFileDevice::ReadGroup, "is readable by other users"},
    };
    // A file that others may write is refused like a readable one. When others may both read and
    // write it, a single combined phrase is used. The same text is kept in problem() and printed
    // to stderr after "zepra: ".
    for (const auto& c : cases) {
        const QString path = writeFile(dir, kFile, kOwnerOnly | c.extra);
        testing::internal::CaptureStderr();
        const Settings s = Settings::fromFile(path);
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.problem);
        EXPECT_FALSE(s.loaded());
        EXPECT_EQ(s.rolePassword(), QString());
        EXPECT_EQ(s.serverName(), QString());
        const std::string expected = "settings file " + path.toStdString() + " " + c.problem +
                                     "; it is not used (make it private: chmod 600 " + path.toStdString() + ")";
        EXPECT_EQ(s.problem().toStdString(), expected);
        EXPECT_EQ(err, "zepra: " + expected + "\n");
    }
}

// A file of another user is refused even when its mode is private: that user may rewrite it.
TEST(Settings, FileOfAnotherUserIsRefused)
{
    // chown to another user needs root, so the test is skipped when not running as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing a file's owner needs root";
    QTemporaryDir dir;
    const QString path = writeFile(dir, kFile, kOwnerOnly);
    // Some other uid and gid, so that the mode stays owner-only but the file no longer belongs to
    // the test's user.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    testing::internal::CaptureStderr();
    const Settings s = Settings::fromFile(path);
    // stderr is captured only to keep the report out of the test output; the check is on
    // problem().
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(s.loaded());
    EXPECT_EQ(s.rolePassword(), QString());
    const QString problem = s.problem();
    EXPECT_TRUE(problem.startsWith(QStringLiteral("settings file ") + path + QStringLiteral(" belongs to another user")))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("chown "))) << problem.toStdString();
}

TEST(Settings, PathFromEnvironment)
{
    // ZEPRA_SETTINGS takes precedence, and with it unset the path falls back to the user's home
    // config. The variable is cleared again so it does not leak into later tests.
    qputenv("ZEPRA_SETTINGS", "/etc/zepra/test.ini");
    EXPECT_EQ(Settings::defaultPath(), QStringLiteral("/etc/zepra/test.ini"));
    qunsetenv("ZEPRA_SETTINGS");
    EXPECT_TRUE(Settings::defaultPath().endsWith(QStringLiteral("/.config/zepra/etiquetas.ini")));
}

}  // namespace

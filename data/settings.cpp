/*
 * Builds the program's settings from an INI file laid over built-in defaults: DOS port names
 * mapped to device files, an error-sound path, a code page and printer timeouts. fromFile opens
 * the file once and checks the open descriptor with privateFileProblem before reading it. A
 * refused file leaves every default in place and records the problem. instance() reads the default
 * path once per process, and portDevice later turns a port name into a device path.
 */
#include "data/settings.h"

#include "platform/core/private_file.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zepra {

namespace {

using IniData = QHash<QString, QHash<QString, QString>>;  // section -> key -> value (lower-case names)

// Section and key names are lower-cased while values keep their case. Lines before any header go
// under the empty section name, and a repeated key replaces the earlier value.
IniData parseIni(const QByteArray& bytes)
{
    IniData out;
    QString section;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        out[section].insert(line.left(eq).trimmed().toLower(), value);
    }
    return out;
}

}  // namespace

Settings::Settings()
    : ports_{{QStringLiteral("LPT1"), QStringLiteral("/dev/lp0")},
             {QStringLiteral("LPT2"), QStringLiteral("/dev/lp1")},
             {QStringLiteral("PRN"), QStringLiteral("/dev/lp0")},
             {QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
             {QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1")},
             {QStringLiteral("COM3"), QStringLiteral("/dev/ttyS2")},
             {QStringLiteral("COM4"), QStringLiteral("/dev/ttyS3")}},
      // The original played "c:\work\Erro.wav"; drive C is the root here.
      errorSoundFile_(QStringLiteral("/work/Erro.wav")),
      codePage_(QStringLiteral("windows-1252"))
{
}

QString Settings::defaultPath()
{
    // A non-empty ZEPRA_SETTINGS replaces the home-folder path.
    const QString env = qEnvironmentVariable("ZEPRA_SETTINGS");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.config/zepra/etiquetas.ini");
}

Settings Settings::fromFile(const QString& path)
{
    Settings s;
    s.path_ = path;
    // refuse records the problem, prints it and returns the defaults with only path_ and problem_
    // set; loaded_ stays false.
    auto refuse = [&s](const QString& problem) {
        s.problem_ = problem;
        std::fprintf(stderr, "zepra: %s\n", problem.toLocal8Bit().constData());
        return s;
    };
    // The checks and the reading go through one descriptor: the file judged is the file read.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not treated as a problem: the defaults come back without any message.
        if (errno == ENOENT)
            return s;
        return refuse(QStringLiteral("settings file %1 cannot be read (%2); it is not used")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile f;
    // With AutoCloseHandle, f closes fd when it is destroyed, which covers every return below.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("settings file %1 cannot be read; it is not used").arg(path));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(QStringLiteral("settings file %1 cannot be read; it is not used").arg(path));
    // Any non-empty text from privateFileProblem refuses the file and is used as the message
    // unchanged.
    if (const std::string problem = rtl::privateFileProblem(info, name.toStdString()); !problem.empty())
        return refuse(QString::fromLocal8Bit(problem.c_str()));
    const IniData ini = parseIni(f.readAll());
    const auto database = ini.value(QStringLiteral("database"));
    s.rolePassword_ = database.value(QStringLiteral("role_password"));
    s.serverName_ = database.value(QStringLiteral("server_name"));
    s.userName_ = database.value(QStringLiteral("user_name"));
    s.password_ = database.value(QStringLiteral("password"));
    const auto ports = ini.value(QStringLiteral("ports"));
    // Keys are upper-cased and inserted over the defaults, so lpt1=/dev/usb/lp0 replaces the LPT1
    // entry and a new name adds an entry.
    for (auto it = ports.begin(); it != ports.end(); ++it)
        s.ports_.insert(it.key().toUpper(), it.value());
    // A value that is not a positive number keeps its default.
    const auto printer = ini.value(QStringLiteral("printer"));
    auto limit = [&printer](const char* key, int& value) {
        bool ok = false;
        const int v = printer.value(QString::fromLatin1(key)).toInt(&ok);
        // For example, "2500" sets 2500, while "0", "-5", "1.5" and an absent key leave the field
        // as it was.
        if (ok && v > 0) value = v;
    };
    limit("connect_timeout_ms", s.printerTimeouts_.connectMs);
    limit("write_timeout_ms", s.printerTimeouts_.writeMs);
    limit("status_timeout_ms", s.printerTimeouts_.statusMs);
    limit("status_interval_ms", s.printerTimeouts_.statusIntervalMs);
    limit("job_start_timeout_ms", s.printerTimeouts_.jobStartMs);
    const QString sound = ini.value(QStringLiteral("sound")).value(QStringLiteral("error_file"));
    if (!sound.isEmpty())
        s.errorSoundFile_ = sound;
    const QString codePage = ini.value(QStringLiteral("text")).value(QStringLiteral("code_page"));
    if (!codePage.isEmpty())
        s.codePage_ = codePage;
    // Set only after the file passed every check and was parsed; refused and missing files leave
    // it false.
    s.loaded_ = true;
    return s;
}

bool Settings::validRolePassword(const QString& password)
{
    // Only ASCII letters count, so an accented letter such as É is refused.
    auto letter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    // "zepra1" passes, while "1zepra", an empty string and a 31-character string fail here.
    if (password.isEmpty() || password.size() > 30 || !letter(password.front()))
        return false;
    for (QChar c : password)
        if (!letter(c) && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

const Settings& Settings::instance()
{
    // Read once on first call; later changes to the file are not seen by this process.
    static const Settings s = fromFile(defaultPath());
    return s;
}

QString Settings::portDevice(const QString& name) const
{
    // Trimmed, upper-cased and stripped of one trailing colon, so " lpt1: " looks up LPT1.
    QString key = name.trimmed().toUpper();
    if (key.endsWith(u':'))
        key.chop(1);
    auto it = ports_.find(key);
    if (it != ports_.end())
        return it.value();
    // A DOS port name the settings do not list is still a device, never a file of that name in the
    // working folder (a label "printed" there would be lost and reported as sent).
    if (key.size() == 4 && key[3] >= u'1' && key[3] <= u'9') {
        // An unlisted COM5 gives /dev/ttyS4 and LPT3 gives /dev/lp2. A name of another length,
        // such as COM10, falls through.
        const int n = key[3].digitValue() - 1;
        if (key.startsWith(QStringLiteral("LPT")))
            return QStringLiteral("/dev/lp%1").arg(n);
        if (key.startsWith(QStringLiteral("COM")))
            return QStringLiteral("/dev/ttyS%1").arg(n);
    }
    // The name is returned untrimmed and unchanged, so a path typed as the port is used as given.
    return name;
}

}  // namespace zepra

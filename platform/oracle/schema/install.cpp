/*
 * Creates and checks the ZEPRA database on an open connection, builds whole database files, and
 * reads the role password from the settings file. isSchemaInstalled and isDemoInstalled probe a
 * table, then count its rows. installSchema and installDemo run their checks and scripts inside
 * connection.transaction; installSchema writes the ZEPRA.VERSAO_BANCO row last, after the role and
 * every schema script. createDatabase takes an exclusive lock on a hidden ".NAME.creating" file
 * beside the target and builds the database in it. It then syncs that file and links it to the
 * target name only when that name is still free. rolePasswordFromSettings judges and reads the INI
 * file through one descriptor before parsing it.
 */
#include "platform/oracle/schema/install.h"

#include "platform/core/private_file.h"
#include "platform/oracle/engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace schema {

namespace {

// One row in ZEPRA.VERSAO_BANCO marks a complete installation; it is written last.
constexpr int kSchemaVersion = 1;

// A missing table is detected by running a query that reads no rows (WHERE 1 = 0) and seeing
// whether it fails. Any oracle::Error counts as "absent", whatever its cause.
bool tableExists(oracle::Connection& connection, std::string_view table)
{
    try {
        auto cursor = connection.prepare("SELECT COUNT(1) FROM " + std::string(table) + " WHERE 1 = 0");
        cursor->execute();
        return true;
    } catch (const oracle::Error&) {
        return false;
    }
}

// Returns the first column of the first row as an integer, or 0 when the query gives no row.
long long countRows(oracle::Connection& connection, const std::string& query)
{
    auto cursor = connection.prepare(query);
    cursor->execute();
    if (!cursor->fetch())
        return 0;
    return cursor->column(0).asInteger();
}

// Scripts run in vector order, and the first failure stops the loop. Its message is prefixed with
// the script's name, for example "10_zepra.sql: ORA-...". Whatever earlier scripts did is left to
// the caller's transaction.
void runScripts(oracle::Connection& connection, const std::vector<Script>& scripts)
{
    for (const Script& script : scripts) {
        try {
            connection.executeScript(script.text);
        } catch (const oracle::Error& e) {
            throw InstallError(std::string(script.name) + ": " + e.what());
        }
    }
}

// The password is placed in the statement text, so only a plain identifier-like value is taken.
void checkRolePassword(const std::string& password)
{
    // The password goes into the CREATE ROLE text unquoted, so it is limited here. For example,
    // "ABC; DROP TABLE X" is refused at the loop below, and a 31-character value is refused here.
    if (password.empty() || password.size() > 30)
        throw InstallError("role password must have 1 to 30 characters");
    // Bytes above 127 are refused before isalnum is asked, so a multi-byte character is refused
    // whatever the current locale considers a letter.
    for (unsigned char c : password)
        if (c > 127 || !std::isalnum(c))
            throw InstallError("role password may hold only letters and digits");
    if (!std::isalpha(static_cast<unsigned char>(password.front())))
        throw InstallError("role password must begin with a letter");
}

}  // namespace

// Both conditions are needed. The version table can exist with no row in it, and that still counts
// as not installed.
bool isSchemaInstalled(oracle::Connection& connection)
{
    return tableExists(connection, "ZEPRA.VERSAO_BANCO")
        && countRows(connection, "SELECT COUNT(1) FROM ZEPRA.VERSAO_BANCO") > 0;
}

bool isDemoInstalled(oracle::Connection& connection)
{
    return tableExists(connection, "ZEPRA_FIS.EMPRESA")
        && countRows(connection, "SELECT COUNT(1) FROM ZEPRA_FIS.EMPRESA") > 0;
}

void installSchema(oracle::Connection& connection, const std::string& rolePassword)
{
    // The refusal checks run inside the same transaction call as the writes, so the state they see
    // is the state the scripts then change.
    connection.transaction([&] {
        if (isSchemaInstalled(connection))
            throw InstallError("database already initialised");
        // ZEPRA_SESSION present without a version row means the schema scripts ran but the final
        // version insert did not.
        if (tableExists(connection, "ZEPRA.ZEPRA_SESSION"))
            throw InstallError("database partly initialised by an earlier failed run; start from a new file");
        // The password is checked only after the two state checks. An already initialised database
        // therefore reports that, whatever password is given.
        checkRolePassword(rolePassword);

        try {
            auto role = connection.prepare("CREATE ROLE ZEPRA_USER IDENTIFIED BY " + rolePassword);
            role->execute();
        } catch (const oracle::Error& e) {
            // The engine may quote the statement; the password must not reach the message.
            std::string text = e.what();
            // Each occurrence is replaced, and the search resumes at the replacement. "***" holds
            // no letter or digit, so it can never match the password again, and the loop ends. For
            // example, with password ABC1, the text "...BY ABC1" becomes "...BY ***".
            for (auto at = text.find(rolePassword); at != std::string::npos; at = text.find(rolePassword, at))
                text.replace(at, rolePassword.size(), "***");
            throw InstallError("role ZEPRA_USER: " + text);
        }
        // Scripts run only after the role exists, in the order schemaScripts lists them.
        runScripts(connection, schemaScripts());

        // This row is the completion mark that isSchemaInstalled looks for, so it is written after
        // everything else has succeeded.
        try {
            auto version = connection.prepare(
                "INSERT INTO ZEPRA.VERSAO_BANCO (VERSAO, DATA_INSTALACAO) VALUES (:versao, SYSDATE)");
            version->bind("versao", oracle::Value(kSchemaVersion));
            version->execute();
        } catch (const oracle::Error& e) {
            throw InstallError(std::string("ZEPRA.VERSAO_BANCO: ") + e.what());
        }
    });
}

// Order matters: the schema must be present, and ZEPRA_FIS.EMPRESA must still be empty; otherwise
// nothing is run.
void installDemo(oracle::Connection& connection)
{
    connection.transaction([&] {
        if (!isSchemaInstalled(connection))
            throw InstallError("database not initialised: run --init first");
        if (isDemoInstalled(connection))
            throw InstallError("demo data already present");
        runScripts(connection, demoScripts());
    });
}

namespace {

// errno is read when this is called, so it must be called straight after the failing system call,
// before anything else can change errno.
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// ".NAME.creating" beside the database: the file a creation builds the database in, and the lock
// that lets one creation at a time work in it. A creation killed on the way leaves it unlocked.
class CreationFile {
public:
    // Opens or creates the file and blocks in flock until no other process holds it. It then
    // checks that the locked descriptor is still the file at the path, by comparing inode and
    // device. If another creation moved or removed the file while this one waited, the loop opens
    // the path again and locks the new file. The kernel drops a flock when its descriptor closes,
    // including when the process is killed.
    explicit CreationFile(std::filesystem::path path) : path_(std::move(path))
    {
        for (;;) {
            // the permissions SQLite gives the files it creates
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd_ < 0)
                throw InstallError(systemError("cannot create " + path_.string()));
            if (::flock(fd_, LOCK_EX) != 0)
                throw InstallError(systemError("cannot lock " + path_.string()));
            struct stat locked {}, named {};
            if (::fstat(fd_, &locked) == 0 && ::stat(path_.c_str(), &named) == 0 && locked.st_ino == named.st_ino &&
                locked.st_dev == named.st_dev)
                return;
            ::close(fd_);  // moved into place or removed while this process waited: lock the file there now
        }
    }
    // Closing the descriptor releases the lock.
    ~CreationFile() { ::close(fd_); }
    // The object owns one descriptor and its lock, so copies are not allowed.
    CreationFile(const CreationFile&) = delete;
    CreationFile& operator=(const CreationFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Removes what SQLite keeps beside the file (a killed creation's journal must never be replayed).
    void removeJournals() const
    {
        // The error_code overload makes a missing journal file a no-op instead of an exception.
        std::error_code ec;
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            std::filesystem::remove(path_.string() + suffix, ec);
    }
    // The lock stays held until the destructor, so another creation cannot start on this name
    // while it is being removed.
    void remove() const
    {
        removeJournals();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Syncing the directory makes the new directory entry durable, not only the file's contents.
void syncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw InstallError(systemError("cannot sync " + folder.string()));
    }
    ::close(fd);
}

// Moves from into place at to unless something is there already (false then).
bool moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // RENAME_NOREPLACE makes the check and the move one atomic step: EEXIST means another file
    // already holds the name, and nothing is replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // EINVAL and ENOSYS are the results when the file system or kernel does not support the flag.
    // Only then is the link fallback tried.
    if (errno != EINVAL && errno != ENOSYS)
        throw InstallError(systemError("cannot move the new database to " + to.string()));
    // a file system without RENAME_NOREPLACE: a new link fails the same way when the name is taken
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        throw InstallError(systemError("cannot move the new database to " + to.string()));
    }
    ::unlink(from.c_str());
    // Between link and unlink, both names point to the same finished file, so the target never
    // shows partial content.
    return true;
}

}  // namespace

// The password is checked before any file is touched, so a bad password leaves the folder
// unchanged.
bool createDatabase(const std::string& path, const CreateOptions& options)
{
    namespace fs = std::filesystem;
    checkRolePassword(options.rolePassword);
    const fs::path target(path);
    if (fs::exists(target))
        return false;
    // For "data/zepra.db", the folder is "data" and the work file is "data/.zepra.db.creating".
    // For a bare "zepra.db", the folder is ".".
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = ".";
    name += target.filename().string();
    name += ".creating";
    CreationFile file(folder / name);
    // This is checked again after the lock is won. Trace: process A holds the lock and moves its
    // file into place; B wakes up, sees a different inode, creates and locks a new empty work
    // file, then finds the target present here.
    if (fs::exists(target)) {
        // The work file removed here is the empty one this call has just created.
        file.remove();  // made by the creation this one waited for
        return false;
    }
    // left by a creation that was killed: start afresh
    file.removeJournals();
    if (::ftruncate(file.fd(), 0) != 0)
        throw InstallError(systemError("cannot empty " + file.path().string()));
    try {
        {
            oracle::OpenOptions open;
            open.create = true;
            // The connection lives in an inner block, so it is closed before the checks below.
            auto connection = oracle::Connection::open(file.path().string(), open);
            installSchema(*connection, options.rolePassword);
            if (options.demo)
                installDemo(*connection);
        }
        // the last connection closed: the write-ahead log is back in the file
        if (fs::exists(file.path().string() + "-wal"))
            throw InstallError("the new database " + file.path().string() + " could not be completed");
        // The file's contents are made durable before its name appears at the target.
        if (::fsync(file.fd()) != 0)
            throw InstallError(systemError("cannot sync " + file.path().string()));
        // False means the target name was taken after the check above. This call's file is
        // discarded and the existing database is kept.
        if (!moveIntoPlace(file.path(), target)) {
            file.remove();
            return false;
        }
        // The folder is synced only after a successful move, so the target name itself survives a
        // crash.
        syncFolder(folder);
        return true;
    } catch (const oracle::Error& e) {
        file.remove();
        throw InstallError(e.what());
    } catch (...) {
        file.remove();
        throw;
    }
}

namespace {

// Strips spaces, tabs and carriage returns, so CRLF lines parse like LF lines. A line of blanks
// only becomes "".
std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Each char is cast to unsigned char before tolower, because tolower is undefined for negative
// values other than EOF.
std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

// A set but empty ZEPRA_SETTINGS is ignored. With HOME unset, the path becomes
// "/.config/zepra/etiquetas.ini".
std::string settingsPath()
{
    if (const char* env = std::getenv("ZEPRA_SETTINGS"); env && *env)
        return env;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/zepra/etiquetas.ini";
}

// Same reading rules as the library's settings (data/settings.cpp), without Qt.
std::string rolePasswordFromSettings(const std::string& iniPath)
{
    // Judged and read through one descriptor: the file checked is the file read.
    const int fd = ::open(iniPath.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is not an error and yields an empty password. Any other open failure raises.
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        throw InstallError("settings file " + iniPath + " cannot be read");
    }
    struct stat info {};
    std::string text;
    // The permission judgement uses fstat on the open descriptor. A non-empty string is the
    // refusal message, and the file is then never read.
    std::string problem = ::fstat(fd, &info) == 0 ? rtl::privateFileProblem(info, iniPath)
                                                   : "settings file " + iniPath + " cannot be read";
    if (problem.empty()) {
        char buffer[4096];
        // Reads until read returns 0 at end of file. An EINTR interruption is retried, and any
        // other failure becomes a read problem.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                problem = "settings file " + iniPath + " cannot be read";
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // The descriptor is closed on every path before this throw.
    if (!problem.empty())
        throw InstallError(problem);
    std::istringstream in(text);
    std::string line, section, password;
    // Comment lines start with ';' or '#'. Section and key names are compared lowercased, so
    // "[Database]" with "Role_Password" matches. Keys before any section are skipped because the
    // section is still empty. A later role_password overrides an earlier one: FIRST then LAST
    // gives LAST.
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lowered(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        // A line such as "=x" (eq at 0) has no key and is skipped.
        if (eq == std::string::npos || eq == 0 || section != "database")
            continue;
        if (lowered(trimmed(line.substr(0, eq))) != "role_password")
            continue;
        std::string value = trimmed(line.substr(eq + 1));
        // One pair of surrounding double quotes is stripped. A lone '"' is kept, because it is
        // shorter than 2.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        password = value;
    }
    return password;
}

// Reads the file that settingsPath chooses.
std::string rolePasswordFromSettings()
{
    return rolePasswordFromSettings(settingsPath());
}

}  // namespace schema

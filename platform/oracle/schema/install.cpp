#include "platform/oracle/schema/install.h"

#include "platform/core/private_file.h"
#include "platform/oracle/engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace schema {

namespace {

// One row in ZEPRA.VERSAO_BANCO marks a complete installation; it is written last.
constexpr int kSchemaVersion = 1;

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

long long countRows(oracle::Connection& connection, const std::string& query)
{
    auto cursor = connection.prepare(query);
    cursor->execute();
    if (!cursor->fetch())
        return 0;
    return cursor->column(0).asInteger();
}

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
    if (password.empty() || password.size() > 30)
        throw InstallError("role password must have 1 to 30 characters");
    for (unsigned char c : password)
        if (c > 127 || !std::isalnum(c))
            throw InstallError("role password may hold only letters and digits");
    if (!std::isalpha(static_cast<unsigned char>(password.front())))
        throw InstallError("role password must begin with a letter");
}

}  // namespace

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
    if (isSchemaInstalled(connection))
        throw InstallError("database already initialised");
    if (tableExists(connection, "ZEPRA.ZEPRA_SESSION"))
        throw InstallError("database partly initialised by an earlier failed run; start from a new file");
    checkRolePassword(rolePassword);

    try {
        auto role = connection.prepare("CREATE ROLE ZEPRA_USER IDENTIFIED BY " + rolePassword);
        role->execute();
    } catch (const oracle::Error& e) {
        // The engine may quote the statement; the password must not reach the message.
        std::string text = e.what();
        for (auto at = text.find(rolePassword); at != std::string::npos; at = text.find(rolePassword, at))
            text.replace(at, rolePassword.size(), "***");
        throw InstallError("role ZEPRA_USER: " + text);
    }
    runScripts(connection, schemaScripts());

    try {
        auto version = connection.prepare(
            "INSERT INTO ZEPRA.VERSAO_BANCO (VERSAO, DATA_INSTALACAO) VALUES (:versao, SYSDATE)");
        version->bind("versao", oracle::Value(kSchemaVersion));
        version->execute();
    } catch (const oracle::Error& e) {
        throw InstallError(std::string("ZEPRA.VERSAO_BANCO: ") + e.what());
    }
}

void installDemo(oracle::Connection& connection)
{
    if (!isSchemaInstalled(connection))
        throw InstallError("database not initialised: run --init first");
    if (isDemoInstalled(connection))
        throw InstallError("demo data already present");
    runScripts(connection, demoScripts());
}

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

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
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        throw InstallError("settings file " + iniPath + " cannot be read");
    }
    struct stat info {};
    std::string text;
    std::string problem = ::fstat(fd, &info) == 0 ? rtl::privateFileProblem(info, iniPath)
                                                   : "settings file " + iniPath + " cannot be read";
    if (problem.empty()) {
        char buffer[4096];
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
    if (!problem.empty())
        throw InstallError(problem);
    std::istringstream in(text);
    std::string line, section, password;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lowered(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || section != "database")
            continue;
        if (lowered(trimmed(line.substr(0, eq))) != "role_password")
            continue;
        std::string value = trimmed(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        password = value;
    }
    return password;
}

std::string rolePasswordFromSettings()
{
    return rolePasswordFromSettings(settingsPath());
}

}  // namespace schema

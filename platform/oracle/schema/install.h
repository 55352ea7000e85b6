#pragma once
// Installation of the ZEPRA database on the embedded engine: schemas, sequences, stored objects,
// the application role and, separately, the demo data set. The SQL scripts are compiled into the
// library, so nothing is read from disk at run time.
//
// Thread contract: call on one thread while nothing else uses the connection.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oracle {
class Connection;
}

namespace schema {

// Refusals and failures of an installation step; what() is the message for the user.
class InstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Script {
    std::string_view name;  // file name, e.g. "50_zepra_pcp.sql"
    std::string_view text;
};

// Scripts in the order they run.
const std::vector<Script>& schemaScripts();
const std::vector<Script>& demoScripts();

// Creates everything on an empty database. rolePassword (letters and digits, at most 30) becomes
// the password of role ZEPRA_USER; it is never written anywhere in clear.
// Refuses with "database already initialised" when the schema is there.
void installSchema(oracle::Connection& connection, const std::string& rolePassword);

// Adds the demo data. Refuses when the schema is missing or the demo data is already there.
void installDemo(oracle::Connection& connection);

bool isSchemaInstalled(oracle::Connection& connection);
bool isDemoInstalled(oracle::Connection& connection);

// The role password of the library's settings: key role_password of section [database] in the INI
// file $ZEPRA_SETTINGS, else ~/.config/zepra/etiquetas.ini. Empty when there is none; raises
// InstallError when the file can be read by other users (it holds secrets) or cannot be read.
std::string rolePasswordFromSettings();
std::string rolePasswordFromSettings(const std::string& iniPath);
std::string settingsPath();

}  // namespace schema

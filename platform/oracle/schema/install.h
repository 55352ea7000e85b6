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

// Creates everything on an empty database, in one transaction: all of it or nothing. rolePassword
// (letters and digits, at most 30) becomes the password of role ZEPRA_USER; it is never written
// anywhere in clear. Refuses with "database already initialised" when the schema is there.
void installSchema(oracle::Connection& connection, const std::string& rolePassword);

// Adds the demo data, in one transaction: all of it or nothing. Refuses when the schema is missing
// or the demo data is already there.
void installDemo(oracle::Connection& connection);

struct CreateOptions {
    std::string rolePassword;  // of role ZEPRA_USER, as installSchema takes it
    bool demo = false;         // the demo data too
};

// Creates the ZEPRA database file at path whole or not at all. It is built in a temporary file in
// the same folder, made durable and only then moved into place without replacing anything, so no
// process ever opens a half-made database; a process killed on the way leaves only its temporary
// file, which the next creation in that folder removes. Returns false, changing nothing, when path
// exists (another process may have just made it). Raises InstallError.
bool createDatabase(const std::string& path, const CreateOptions& options);

bool isSchemaInstalled(oracle::Connection& connection);
bool isDemoInstalled(oracle::Connection& connection);

// The role password of the library's settings: key role_password of section [database] in the INI
// file $ZEPRA_SETTINGS, else ~/.config/zepra/etiquetas.ini. Empty when there is none; raises
// InstallError when the file can be read by other users (it holds secrets) or cannot be read.
std::string rolePasswordFromSettings();
std::string rolePasswordFromSettings(const std::string& iniPath);
std::string settingsPath();

}  // namespace schema

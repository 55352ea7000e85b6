// zepra-sql DB: runs Oracle SQL and PL/SQL from standard input on the embedded engine.
// A line holding only "/" ends a PL/SQL block; ";" ends a SQL statement. Query rows print
// tab-separated under a header line of column names. Errors go to standard error; the exit status
// is non-zero when any statement failed.

#include "platform/oracle/engine.h"
#include "platform/oracle/schema/install.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

int usage() {
    std::cerr << "usage: zepra-sql DB [--user U] [--password-file F] [--init [--role-password-file F]] [--demo]\n"
                 "  statements come from standard input; the password may also come from ZEPRA_DB_PASSWORD,\n"
                 "  the role password of --init from ZEPRA_ROLE_PASSWORD, else from the library settings\n";
    return 2;
}

// First line of a file, without its line break; secrets never come from the command line.
bool readSecret(const std::string& file, std::string& out) {
    std::ifstream in(file);
    if (!in) return false;
    std::getline(in, out);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
}

std::string cell(const oracle::Value& v) {
    std::string s = v.toString();
    // keep one row on one line
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db, passwordFile, rolePasswordFile;
    oracle::OpenOptions opts;
    bool init = false, demo = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--user") {
            if (!value(opts.user)) return usage();
        } else if (a == "--password-file") {
            if (!value(passwordFile)) return usage();
        } else if (a == "--role-password-file") {
            if (!value(rolePasswordFile)) return usage();
        } else if (a == "--init") {
            init = true;
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (db.empty()) {
            db = a;
        } else {
            return usage();
        }
    }
    if (db.empty()) return usage();
    if (!passwordFile.empty()) {
        if (!readSecret(passwordFile, opts.password)) {
            std::cerr << "zepra-sql: cannot read the password file\n";
            return 2;
        }
    } else if (const char* p = std::getenv("ZEPRA_DB_PASSWORD")) {
        opts.password = p;
    }
    if (!init && !std::filesystem::exists(db)) {
        std::cerr << "zepra-sql: database file " << db << " does not exist; create it with --init (--demo adds the demo data)\n";
        return 1;
    }
    // the role password of --init is read before anything is created
    std::string rolePassword;
    if (init) {
        if (!rolePasswordFile.empty()) {
            if (!readSecret(rolePasswordFile, rolePassword)) {
                std::cerr << "zepra-sql: cannot read the role password file\n";
                return 2;
            }
        } else if (const char* p = std::getenv("ZEPRA_ROLE_PASSWORD")) {
            rolePassword = p;
        } else {
            // The same setting the library reads.
            try {
                rolePassword = schema::rolePasswordFromSettings();
            } catch (const std::exception& e) {
                std::cerr << "zepra-sql: " << e.what() << "\n";
                return 2;
            }
        }
        if (rolePassword.empty()) {
            std::cerr << "zepra-sql: --init needs the role password: --role-password-file F, ZEPRA_ROLE_PASSWORD or "
                         "role_password in the library settings\n";
            return 2;
        }
    }

    // a new file is made whole (with its demo data when asked) or not at all
    bool created = false;
    if (init && !std::filesystem::exists(db)) {
        try {
            schema::CreateOptions create;
            create.rolePassword = rolePassword;
            create.demo = demo;
            created = schema::createDatabase(db, create);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }

    std::shared_ptr<oracle::Connection> conn;
    try {
        conn = oracle::Connection::open(db, opts);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }

    if ((init || demo) && !created) {
        try {
            if (init) schema::installSchema(*conn, rolePassword);
            if (demo) schema::installDemo(*conn);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }

    std::string script((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    int status = 0;
    std::vector<std::string> statements;
    try {
        statements = oracle::splitScript(script);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const std::string& text : statements) {
        try {
            auto c = conn->prepare(text);
            c->execute();
            if (!c->isQuery()) continue;
            std::string line;
            for (int i = 0; i < c->columnCount(); ++i) line += (i ? "\t" : "") + c->columnName(i);
            std::cout << line << "\n";
            while (c->fetch()) {
                line.clear();
                for (int i = 0; i < c->columnCount(); ++i) {
                    if (i) line += '\t';
                    line += cell(c->column(i));
                }
                std::cout << line << "\n";
            }
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            status = 1;
        }
    }
    std::cout.flush();
    return status;
}

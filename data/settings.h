#pragma once
// The library's settings: one INI file read once at first use.
//
//   [database] role_password, server_name (the database file), user_name, password
//   [ports]    DOS device names to device paths (LPT1=/dev/lp0 ...)
//   [sound]    error_file
//   [text]     code_page
//   [printer]  connect_timeout_ms, write_timeout_ms, status_timeout_ms, status_interval_ms,
//              job_start_timeout_ms
//
// The file is $ZEPRA_SETTINGS, else ~/.config/zepra/etiquetas.ini. It holds secrets: a file that
// group or others may read or write, or that belongs to another user, is reported on stderr (its
// name and what to do) and not used. Secret values are never printed, logged or shown; this class
// offers no way to dump them.
//
// Thread contract: instance() is read once and then read-only; any thread may read it.

#include <QMap>
#include <QString>

namespace zepra {

// Limits of the printer output, in milliseconds.
struct PrinterTimeouts {
    int connectMs = 5000;          // to connect to a network printer
    int writeMs = 15000;           // a port or printer that takes no byte for this long has stalled
    int statusMs = 2000;           // for a network printer's answer to a status query
    int statusIntervalMs = 5000;   // between status queries during a run
    int jobStartMs = 60000;        // for a spooler job to start printing
};

class Settings {
public:
    Settings();  // defaults only

    // Reads the file. A missing file, or one refused (see above), leaves the defaults.
    static Settings fromFile(const QString& path);
    static QString defaultPath();
    static const Settings& instance();  // fromFile(defaultPath()), read once

    QString path() const { return path_; }   // the file fromFile was given
    bool loaded() const { return loaded_; }  // the file was read and used
    // Why an existing file was not used, naming it and what to do; empty when it was used or is missing.
    QString problem() const { return problem_; }

    QString rolePassword() const { return rolePassword_; }  // empty when not set
    // SET ROLE takes no bind: the password is spliced into the statement, so only what the installer
    // accepts for the role passes: 1 to 30 ASCII letters and digits, a letter first.
    static bool validRolePassword(const QString& password);
    QString serverName() const { return serverName_; }
    QString userName() const { return userName_; }
    QString password() const { return password_; }

    // Device path for a DOS device name (case-insensitive, a trailing ':' ignored: "lpt1:" is LPT1).
    // LPT1-9 and COM1-9 not listed get /dev/lpN and /dev/ttySN (never a file); other names come back
    // unchanged.
    QString portDevice(const QString& name) const;
    const QMap<QString, QString>& ports() const { return ports_; }  // upper-case DOS name -> path

    const PrinterTimeouts& printerTimeouts() const { return printerTimeouts_; }

    QString errorSoundFile() const { return errorSoundFile_; }
    QString codePage() const { return codePage_; }

private:
    QString path_;
    QString problem_;
    bool loaded_ = false;
    QString rolePassword_;
    QString serverName_;
    QString userName_;
    QString password_;
    QMap<QString, QString> ports_;
    PrinterTimeouts printerTimeouts_;
    QString errorSoundFile_;
    QString codePage_;
};

}  // namespace zepra

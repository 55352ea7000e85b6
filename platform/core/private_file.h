#pragma once
// A file that holds secrets (the library's settings: role password, database login) is trusted only
// when it is a regular file of the effective user that no one else may read or write: anyone who can
// write it can change the passwords and the server it names. Plain C++ (POSIX), so that the engine's
// tools apply the same rule without Qt.
//
// Thread contract: pure functions; any thread.

#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

// Empty when the file described by `info` (fstat of the opened file) may be trusted; otherwise one
// sentence: "settings file PATH <what is wrong>; it is not used (<what to do>)".
inline std::string privateFileProblem(const struct stat& info, const std::string& path) {
    const std::string head = "settings file " + path + " ";
    const std::string tail = "; it is not used";
    if (!S_ISREG(info.st_mode)) {
        return head + "is not a regular file" + tail;
    }
    if (info.st_uid != ::geteuid()) {
        const struct passwd* me = ::getpwuid(::geteuid());
        const std::string user = me && me->pw_name ? me->pw_name : std::to_string(::geteuid());
        return head + "belongs to another user" + tail + " (it must be yours: chown " + user + " " + path +
               ", then chmod 600 " + path + ")";
    }
    const bool readable = info.st_mode & (S_IRGRP | S_IROTH);
    const bool writable = info.st_mode & (S_IWGRP | S_IWOTH);
    if (!readable && !writable) {
        return {};
    }
    const std::string what = readable && writable ? "readable and writable" : readable ? "readable" : "writable";
    return head + "is " + what + " by other users" + tail + " (make it private: chmod 600 " + path + ")";
}

}  // namespace rtl

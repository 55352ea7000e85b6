/*
 * Runs a helper program with posix_spawn: its standard output goes to a pipe this process reads,
 * and its standard error to a temporary file that tests show on failure. readLine keeps what it
 * has read in a buffer and hands it back one line at a time. wait polls with WNOHANG and stores
 * the status, after which kill and the destructor leave the process alone. The destructor kills
 * and reaps a child not yet awaited, closes the pipe and removes the file.
 */
#include "platform/oracle/tests/process_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace oracle::testing {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int pipeFds[2];
    // Both ends close on exec; the child keeps the write end only as its standard output, through
    // the dup2 below.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    char errTemplate[] = "/tmp/zepra-child-err-XXXXXX";
    int errFd = mkstemp(errTemplate);
    if (errFd < 0) throw std::runtime_error("mkstemp failed");
    errPath_ = errTemplate;

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const std::string& kv : env) {
        // The name keeps its '=', so "LANG=C" removes only entries starting "LANG=", leaving
        // LANGUAGE alone; the override then goes at the end.
        const std::string name = kv.substr(0, kv.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
        envStrings.push_back(kv);
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envp points into envStrings and args into argv, and both outlive posix_spawn.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    // The child reads /dev/null instead of the test's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 once the child exits, instead of blocking
    // forever.
    close(pipeFds[1]);
    close(errFd);
    out_ = pipeFds[0];
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot run " + argv[0]);
    }
}

Child::~Child() {
    // status_ ≥ 0 means wait already reaped the child, and its pid may now belong to another
    // process.
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (!errPath_.empty()) unlink(errPath_.c_str());
}

std::string Child::readLine(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Extra text stays buffered: reading "locked\nmore" returns "locked" and keeps "more" for
        // the next call.
        auto nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // A timeout, a poll failure, end of file or a read error all return "", the same as a
        // blank line.
        if (left.count() <= 0) return {};
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char buf[512];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        buffered_.append(buf, static_cast<std::size_t>(n));
    }
}

int Child::wait(std::chrono::milliseconds timeout) {
    if (status_ >= 0) return status_;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // A child killed by SIGTERM (15) gives 128 + 15 = 143, the value the locking test
            // expects.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return status_;
        }
        // status_ stays -1, so wait can be called again later.
        if (std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Child::kill(int signal) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

std::string Child::errors() const {
    std::ifstream in(errPath_);
    // Reads the whole file again on each call.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string testProgram(const std::string& name) {
    // The directory of the running test program, taken from the Linux link /proc/self/exe.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string buildProgram(const std::string& name) {
    const char* build = std::getenv("ZEPRA_BUILD_DIR");
    // Uses ZEPRA_BUILD_DIR, or the current directory when it is unset, then appends "/bin/" and
    // the name.
    return std::string(build ? build : ".") + "/bin/" + name;
}

}  // namespace oracle::testing

#pragma once
// Tests with real processes: a program run as a child, its standard output read line by line, its
// end awaited or forced.

#include <chrono>
#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace oracle::testing {

class Child {
public:
    // argv[0] is the program's path; env holds NAME=VALUE pairs set on top of this process's own.
    explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Child();  // kills and reaps a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of its standard output, without the line break; "" at its end or after timeout.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Its exit status, or 128 + the signal that ended it; -1 when it did not end in time.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void kill(int signal = SIGKILL);
    // Everything it wrote to standard error (read once it has ended).
    std::string errors() const;

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
    std::string errPath_;
    int status_ = -1;
};

// A program built beside the test programs (build/tests) or in build/bin.
std::string testProgram(const std::string& name);
std::string buildProgram(const std::string& name);

}  // namespace oracle::testing

// A headless window server in a scratch device root, started from the
// programs beside the benchmark and stopped with everything in the root at
// the end of a benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/unit.h"

extern char** environ;

namespace bench {

// A headless window server in a scratch root, for the length of a benchmark.
class ScratchUnit {
public:
    ScratchUnit() {
        char pattern[] = "/tmp/korvelin-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        platform::SetUnitRoot(root_);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        std::string program = self + "/windowserver";
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        std::string fd = std::to_string(ready[1]);
        std::string flag = "--ready-fd";
        std::string headless = "--headless";
        char* argv[] = {program.data(), flag.data(), fd.data(), headless.data(), nullptr};
        posix_spawn(&server_, program.c_str(), nullptr, nullptr, argv, environ);
        close(ready[1]);
        char byte;
        pollfd wait{ready[0], POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1 || read(ready[0], &byte, 1) != 1) {
            server_ = -1;
        }
        close(ready[0]);
    }
    // The folder of the programs (the benchmark's own).
    static std::string ProgramFolder() {
        return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    }
    const std::string& root() const { return root_; }
    ~ScratchUnit() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    bool ok() const { return server_ > 0; }

private:
    std::string root_;
    pid_t server_ = -1;
};

}  // namespace bench

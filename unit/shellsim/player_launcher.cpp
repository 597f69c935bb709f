#include "unit/shellsim/player_launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

bool SpawnPlayerLauncher::Launch(int launchMode) {
    std::string program = program_.string();
    std::string mode = std::to_string(launchMode);
    char* argv[] = {program.data(), mode.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

std::filesystem::path PlayerBesideThisProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder =
        error ? std::filesystem::current_path() : self.parent_path();
    return folder / "korvelin";
}

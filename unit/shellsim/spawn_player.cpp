#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "unit/shellsim/player_launcher.h"

// Starts the player with posix_spawn, giving it the launch mode as its only argument and the
// current environment, and reaps it on a detached thread.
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

/*
 * Spawns the window server as a child, waits for it to report ready over a pipe, and only then
 * connects this process to it as a client. The server's pid is the only state: -1 marks a server
 * that never started or was killed, and every stop path reaps the child. Peers are forked children
 * with their own connection, collected by polling waitpid.
 */
#include "tests/support/unit_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/client.h"
#include "platform/window/socket_link.h"

extern char** environ;

namespace testsupport {

namespace {

std::string ServerProgram() {
    // Without KORVELIN_BIN_DIR, the server is looked for in the current directory.
    const char* bin = std::getenv("KORVELIN_BIN_DIR");
    return std::string(bin != nullptr ? bin : ".") + "/windowserver";
}

}  // namespace

UnitServer::UnitServer() {
    int ready[2];
    if (pipe(ready) != 0) {
        return;
    }
    std::string fd = std::to_string(ready[1]);
    std::string program = ServerProgram();
    std::string readyFlag = "--ready-fd";
    std::string headless = "--headless";
    char* argv[] = {program.data(), readyFlag.data(), fd.data(), headless.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps only the write end, whose number is passed on its command line.
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    const int error = posix_spawn(&server_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read see end-of-file if the server exits without
    // writing.
    close(ready[1]);
    if (error != 0) {
        server_ = -1;
        close(ready[0]);
        return;
    }
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    // The server gets ten seconds to write one byte; a timeout, end-of-file or error kills and
    // reaps it.
    if (poll(&wait, 1, 10000) != 1 || read(ready[0], &byte, 1) != 1) {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
    close(ready[0]);
    if (server_ > 0) {
        platform::window::Client::Install(platform::window::SocketLink::Connect("test"));
    }
}

UnitServer::~UnitServer() {
    // The connection is dropped before the server is signalled. The TempUnit member is destroyed
    // after this body, so the root outlives the server.
    platform::window::Client::Install(nullptr);
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

void UnitServer::KillServer() {
    if (server_ > 0) {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
}

pid_t UnitServer::StartPeer(std::function<int()> body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A connection of its own: the parent's socket is not ours to read.
        platform::window::Client::Install(platform::window::SocketLink::Connect("peer"));
        // _exit skips static destructors and atexit handlers copied from the parent.
        _exit(body());
    }
    return pid;
}

int UnitServer::WaitPeer(pid_t pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // A death by signal maps to 128 plus its number, so SIGKILL gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        platform::window::Client::Get().PumpEvents(5);
    }
    return true;
}

}  // namespace testsupport

// A real window server for one test: started headless in a throw-away
// device root, with this test process connected to it as a client, and a
// way to run other client processes beside it.
#pragma once

#include <sys/types.h>

#include <functional>

#include "tests/support/temp_unit.h"

namespace testsupport {

class UnitServer {
public:
    UnitServer();
    ~UnitServer();
    UnitServer(const UnitServer&) = delete;
    UnitServer& operator=(const UnitServer&) = delete;

    bool running() const { return server_ > 0; }
    pid_t serverPid() const { return server_; }
    const std::filesystem::path& root() const { return unit_.root(); }

    // Ends the window server now, as a crash would.
    void KillServer();
    // Runs `body` in a child process connected to the server as a client
    // of its own; returns the child's pid.
    pid_t StartPeer(std::function<int()> body);
    // Waits for a peer's exit status (-1 when it did not end within `ms`).
    int WaitPeer(pid_t pid, int ms = 10000);

private:
    TempUnit unit_;
    pid_t server_ = -1;
};

// Pumps this process's messages until `done` holds or `ms` real
// milliseconds passed; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000);

}  // namespace testsupport

// The raw reference of the benchmarks that cross processes: a child process
// that echoes four bytes over a Unix socket pair, so that one round trip is
// two hops between processes and nothing else.
#pragma once

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace bench {

class SocketEcho {
public:
    SocketEcho() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
            return;
        }
        echo_ = fork();
        if (echo_ == 0) {
            close(pair[0]);
            std::uint32_t value;
            while (read(pair[1], &value, 4) == 4) {
                ++value;
                if (write(pair[1], &value, 4) != 4) {
                    break;
                }
            }
            _exit(0);
        }
        close(pair[1]);
        fd_ = pair[0];
    }
    ~SocketEcho() {
        close(fd_);
        if (echo_ > 0) {
            waitpid(echo_, nullptr, 0);
        }
    }
    SocketEcho(const SocketEcho&) = delete;
    SocketEcho& operator=(const SocketEcho&) = delete;

    void RoundTrip() {
        (void)!write(fd_, &value_, 4);
        (void)!read(fd_, &value_, 4);
    }

private:
    int fd_ = -1;
    pid_t echo_ = -1;
    std::uint32_t value_ = 0;
};

}  // namespace bench

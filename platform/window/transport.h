// Frames over a Unix stream socket, with file descriptors passed alongside
// (SCM_RIGHTS). Clients write blocking; the server queues its writes and
// flushes them when the socket takes more, so a client that stops reading
// can never stall the server.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/protocol.h"

namespace platform::transport {

class Channel {
public:
    explicit Channel(int fd);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int fd() const { return fd_; }

    // Blocking write of a whole frame (safe from any thread). The fd, if
    // given, is passed along and stays owned by the caller.
    bool Send(const std::vector<std::uint8_t>& frame, int passFd = -1);

    // Non-blocking variant for the server: queues what the socket does not
    // take now.
    enum class Queued { kOk, kOverLimit, kBroken };
    Queued Queue(std::vector<std::uint8_t> frame, std::size_t limit);
    // Writes queued bytes; false on a broken socket.
    bool Flush();
    bool HasQueued() const { return !outgoing_.empty(); }

    // Reads what is there without blocking. False on end of stream or error.
    bool ReadAvailable();
    // Waits up to `timeoutMs` real milliseconds (-1: for ever) for input.
    // Returns false on time-out.
    bool WaitReadable(int timeoutMs);

    // The next complete frame, if one is buffered. Sets `malformed` when the
    // stream cannot be a valid frame sequence (too long a frame, a frame that
    // claims a descriptor that never came).
    std::optional<protocol::RawFrame> NextFrame(bool& malformed);
    // Descriptors received that no frame can still claim: every frame takes
    // at most one, with its first bytes, so once the complete frames are
    // taken only an unfinished one may still have its descriptor waiting.
    bool HoldsStrayDescriptors() const;

private:
    int fd_;
    std::mutex writeMutex_;
    std::vector<std::uint8_t> input_;
    // What one read takes, never cleared: zeroing 64 KB for every read cost
    // more than most messages.
    std::unique_ptr<std::uint8_t[]> chunk_;
    std::size_t inputStart_ = 0;
    std::deque<int> fds_;
    std::deque<std::vector<std::uint8_t>> outgoing_;
    std::size_t outgoingOffset_ = 0;
    std::size_t outgoingBytes_ = 0;
};

// The window server's socket of the current unit: <root>/run/windowserver.sock.
std::string ServerSocketPath();
// Connects to it; -1 when no server listens.
int ConnectToServer();

}  // namespace platform::transport

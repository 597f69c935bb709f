/*
 * Moves length-prefixed frames and passed descriptors over a Unix stream socket. Clients write
 * with Send, which blocks until the whole frame is out; the server uses Queue and Flush, which
 * keep what the socket refuses in outgoing_. Reading is split in two steps: ReadAvailable drains
 * the socket into input_ and collects received descriptors in fds_, then NextFrame cuts complete
 * frames out of input_ and gives each frame that asks for one the oldest waiting descriptor.
 */
#include "platform/window/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel/unit.h"

namespace platform::transport {

namespace {
// A read that fills the whole chunk may have left more waiting, so ReadAvailable reads again.
constexpr std::size_t kReadChunk = 64 * 1024;
// The control buffer of each recvmsg has room for this many descriptors.
constexpr int kMaxFdsPerRead = 8;
}  // namespace

Channel::Channel(int fd) : fd_(fd) {}

// Descriptors that were received but never claimed by a frame are closed together with the socket.
Channel::~Channel() {
    for (const int fd : fds_) {
        close(fd);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Channel::Send(const std::vector<std::uint8_t>& frame, int passFd) {
    // Holding the lock for the whole frame keeps frames sent from different threads from
    // interleaving their bytes.
    std::lock_guard lock(writeMutex_);
    std::size_t done = 0;
    while (done < frame.size()) {
        iovec iov{const_cast<std::uint8_t*>(frame.data()) + done, frame.size() - done};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        // The descriptor goes only with the first sendmsg, so it travels with the frame's first
        // bytes; HoldsStrayDescriptors relies on this.
        if (passFd >= 0 && done == 0) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
            cmsg->cmsg_level = SOL_SOCKET;
            cmsg->cmsg_type = SCM_RIGHTS;
            cmsg->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(cmsg), &passFd, sizeof(int));
        }
        // With MSG_NOSIGNAL, a closed peer shows up as an error here instead of raising SIGPIPE.
        const ssize_t n = sendmsg(fd_, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                pollfd p{fd_, POLLOUT, 0};
                // Waits up to a second for room in the socket, then tries again; the loop ends
                // only when the frame is sent or a hard error occurs.
                poll(&p, 1, 1000);
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The frame stays queued even when the pending bytes exceed the limit. For example, 1.2 MB pending
// against a 1 MB limit gives kOverLimit.
Channel::Queued Channel::Queue(std::vector<std::uint8_t> frame, std::size_t limit) {
    outgoingBytes_ += frame.size();
    outgoing_.push_back(std::move(frame));
    if (!Flush()) {
        return Queued::kBroken;
    }
    return outgoingBytes_ <= limit ? Queued::kOk : Queued::kOverLimit;
}

// outgoingOffset_ counts the bytes of the front frame already sent; outgoingBytes_ counts the
// unsent bytes across the whole queue. A full socket (EAGAIN) is not a failure: the rest stays
// queued.
bool Channel::Flush() {
    while (!outgoing_.empty()) {
        const auto& front = outgoing_.front();
        const ssize_t n = send(fd_, front.data() + outgoingOffset_, front.size() - outgoingOffset_,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        outgoingOffset_ += static_cast<std::size_t>(n);
        outgoingBytes_ -= static_cast<std::size_t>(n);
        if (outgoingOffset_ == front.size()) {
            outgoing_.pop_front();
            outgoingOffset_ = 0;
        }
    }
    return true;
}

bool Channel::ReadAvailable() {
    for (;;) {
        // Once every buffered byte is consumed, the buffer is emptied so that it does not keep
        // growing.
        if (inputStart_ > 0 && inputStart_ == input_.size()) {
            input_.clear();
            inputStart_ = 0;
        }
        if (!chunk_) {
            chunk_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadChunk);
        }
        iovec iov{chunk_.get(), kReadChunk};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerRead)];
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        // A zero-length read means end of stream, which gives false; running out of data (EAGAIN)
        // gives true.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        input_.insert(input_.end(), chunk_.get(), chunk_.get() + n);
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                // The count comes from the payload length: three descriptors are 12 bytes, 12 / 4
                // = 3. They are kept in arrival order, which is the order frames claim them.
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                    fds_.push_back(fd);
                }
            }
        }
        if (static_cast<std::size_t>(n) < kReadChunk) {
            return true;
        }
    }
}

bool Channel::WaitReadable(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        // EINTR retries with the full timeout. poll also reports hangup and error as ready, so
        // true can mean the peer is gone.
        const int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        return r > 0;
    }
}

std::optional<protocol::RawFrame> Channel::NextFrame(bool& malformed) {
    malformed = false;
    const std::size_t available = input_.size() - inputStart_;
    if (available < 4) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    // The length is read in native byte order and counts everything after itself: id (2 bytes),
    // flags (2 bytes), seq (4 bytes), then the body. A length of 8 gives an empty body and
    // consumes 12 bytes.
    std::memcpy(&length, input_.data() + inputStart_, 4);
    if (length < protocol::kHeaderSize - 4 || length > protocol::kMaxFrame) {
        malformed = true;
        return std::nullopt;
    }
    if (available < 4 + static_cast<std::size_t>(length)) {
        return std::nullopt;
    }
    const std::uint8_t* p = input_.data() + inputStart_ + 4;
    protocol::RawFrame frame;
    std::memcpy(&frame.id, p, 2);
    std::memcpy(&frame.flags, p + 2, 2);
    std::memcpy(&frame.seq, p + 4, 4);
    frame.body.assign(p + 8, p + length);
    inputStart_ += 4 + length;
    if ((frame.flags & protocol::kFlagHasFd) != 0) {
        // A frame that claims a descriptor when none has arrived makes the stream malformed.
        if (fds_.empty()) {
            malformed = true;
            return std::nullopt;
        }
        frame.fd = fds_.front();
        fds_.pop_front();
    }
    return frame;
}

bool Channel::HoldsStrayDescriptors() const {
    const bool unfinished = input_.size() > inputStart_;
    // Two waiting descriptors with a partial frame buffered means one of them is stray.
    return fds_.size() > (unfinished ? 1u : 0u);
}

std::string ServerSocketPath() {
    return (UnitRunDir() / "windowserver.sock").string();
}

int ConnectToServer() {
    const std::string path = ServerSocketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path, otherwise the result is -1.
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace platform::transport

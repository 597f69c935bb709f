/*
 * Keeps one client connection to the window server: Connect opens the socket and exchanges a
 * hello, then Call, CallAll and Notify write frames, while Await and Pump read them. Each frame
 * read goes through HandleBuffered and Handle, which park replies in replies_ by sequence number
 * and pass events to the sink, so sink callbacks can run in the middle of a Call. A reply whose
 * wait timed out is listed in abandoned_ and dropped when it arrives. A failed send or read, or a
 * malformed stream, clears connected_; after that Call and CallAll return empty results without
 * sending.
 */
#include "platform/window/socket_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/kernel/clock.h"

namespace platform::window {

namespace {

using Steady = std::chrono::steady_clock;

// A negative timeout means "wait for ever" and stays -1 for poll. Otherwise the unit duration goes
// through the current clock to a real duration, whose count is divided by a million and rounded
// up: a count of 1,500,000 gives 2, not 1, so a fraction never shrinks to no wait at all.
int RealMs(int unitMs) {
    if (unitMs < 0) {
        return -1;
    }
    const auto real = CurrentClock().RealDuration(static_cast<std::uint32_t>(unitMs));
    return static_cast<int>(std::ceil(static_cast<double>(real.count()) / 1e6));
}

// Only these four ids are events handed to the sink; every other id is taken as a reply and
// matched by its seq.
bool IsEvent(std::uint16_t id) {
    return id == protocol::MessageId<protocol::PostedEvent>::value ||
           id == protocol::MessageId<protocol::SendEvent>::value ||
           id == protocol::MessageId<protocol::ExposeEvent>::value ||
           id == protocol::MessageId<protocol::LogEvent>::value;
}

}  // namespace

std::unique_ptr<SocketLink> SocketLink::Connect(const std::string& processName) {
    const int fd = transport::ConnectToServer();
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<SocketLink> link(new SocketLink(fd));
    protocol::Hello hello;
    hello.pid = static_cast<std::uint32_t>(getpid());
    hello.process = processName;
    // The hello uses seq 1 and waits up to 5000 unit milliseconds. A missing reply, an undecodable
    // one or a version mismatch drops the link, and with it the socket and the wake descriptor.
    constexpr std::uint32_t kHelloSeq = 1;
    auto reply = link->Call(protocol::Encode(hello, kHelloSeq), kHelloSeq, -1, 5000);
    protocol::HelloReply welcome;
    if (!reply || !protocol::Decode(*reply, welcome) || welcome.version != protocol::kVersion) {
        return nullptr;
    }
    return link;
}

// The wake eventfd is non-blocking, so Wake never blocks and Pump's drain read never blocks.
SocketLink::SocketLink(int fd) : channel_(fd), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketLink::~SocketLink() {
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

void SocketLink::Notify(const std::vector<std::uint8_t>& frame, int passFd) {
    // Fire and forget: after the first failure, every later Notify is skipped.
    if (connected_ && !channel_.Send(frame, passFd)) {
        connected_ = false;
    }
}

std::optional<protocol::RawFrame> SocketLink::Call(const std::vector<std::uint8_t>& frame,
                                                   std::uint32_t seq, int passFd, int timeoutMs) {
    if (!connected_ || !channel_.Send(frame, passFd)) {
        connected_ = false;
        return std::nullopt;
    }
    return Await(seq, timeoutMs);
}

// Every request is written before any wait, so the server can answer them back to back. Replies
// that arrive out of order are parked in replies_ and collected in request order, each with no
// time limit. Once the link drops, the remaining entries stay empty.
std::vector<std::optional<protocol::RawFrame>> SocketLink::CallAll(
    const std::vector<Request>& requests) {
    for (const auto& [frame, seq] : requests) {
        if (connected_ && !channel_.Send(frame, -1)) {
            connected_ = false;
        }
    }
    std::vector<std::optional<protocol::RawFrame>> replies;
    for (const auto& [frame, seq] : requests) {
        replies.push_back(connected_ ? Await(seq, -1) : std::nullopt);
    }
    return replies;
}

std::optional<protocol::RawFrame> SocketLink::Await(std::uint32_t seq, int timeoutMs) {
    const int realTimeout = RealMs(timeoutMs);
    // With no limit (-1) this deadline is never read, because wait stays -1.
    const auto deadline = Steady::now() + std::chrono::milliseconds(std::max(realTimeout, 0));
    for (;;) {
        HandleBuffered();
        // The reply may already be parked, either from an earlier read or by a CallAll wait that
        // read past it.
        if (const auto it = replies_.find(seq); it != replies_.end()) {
            protocol::RawFrame reply = std::move(it->second);
            replies_.erase(it);
            return reply;
        }
        if (!connected_) {
            return std::nullopt;
        }
        int wait = -1;
        if (realTimeout >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            if (left.count() <= 0) {
                // Marks the seq so that a late reply is thrown away in Handle and does not pile up
                // in replies_.
                abandoned_.insert(seq);
                return std::nullopt;
            }
            wait = static_cast<int>(left.count());
        }
        // A time-out from WaitReadable just loops back to the deadline check above.
        if (channel_.WaitReadable(wait) && !ReadAndHandle()) {
            connected_ = false;
        }
    }
}

bool SocketLink::ReadAndHandle() {
    if (!channel_.ReadAvailable()) {
        // Complete frames that arrived before the end of the stream are still handled.
        HandleBuffered();
        return false;
    }
    HandleBuffered();
    return true;
}

bool SocketLink::HandleBuffered() {
    bool handled = false;
    for (;;) {
        bool malformed = false;
        auto frame = channel_.NextFrame(malformed);
        // Frames behind the bad one are never read.
        if (malformed) {
            connected_ = false;
            return handled;
        }
        if (!frame) {
            return handled;
        }
        // Only events count toward the result; replies do not.
        handled = handled || IsEvent(frame->id);
        Handle(std::move(*frame));
    }
}

void SocketLink::Handle(protocol::RawFrame frame) {
    if (frame.fd >= 0) {
        close(frame.fd);  // the server never passes descriptors to clients
        frame.fd = -1;
    }
    if (!IsEvent(frame.id)) {
        // A reply for an abandoned seq is consumed here. A second reply with the same seq
        // overwrites the one already parked.
        if (abandoned_.erase(frame.seq) == 0) {
            replies_[frame.seq] = std::move(frame);
        }
        return;
    }
    // With no sink, events are read and dropped.
    if (sink_ == nullptr) {
        return;
    }
    // The decoders are tried in this order and the first that succeeds is delivered. A frame that
    // none of them decodes is dropped.
    if (protocol::PostedEvent posted; protocol::Decode(frame, posted)) {
        sink_->OnPosted(posted);
    } else if (protocol::SendEvent sent; protocol::Decode(frame, sent)) {
        sink_->OnSent(sent);
    } else if (protocol::ExposeEvent exposed; protocol::Decode(frame, exposed)) {
        sink_->OnExposed(exposed);
    } else if (protocol::LogEvent log; protocol::Decode(frame, log)) {
        sink_->OnLog(log);
    }
}

bool SocketLink::Pump(int timeoutMs) {
    // Events that are already buffered are delivered at once, without polling.
    if (HandleBuffered()) {
        return true;
    }
    if (!connected_) {
        return false;
    }
    pollfd fds[2] = {{channel_.fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r;
    do {
        // RealMs is recomputed on each retry, so an interrupted poll starts the full timeout
        // again.
        r = poll(fds, 2, RealMs(timeoutMs));
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
        return false;
    }
    if ((fds[1].revents & POLLIN) != 0) {
        // Reading an eventfd returns its counter and resets it to zero, so several Wake calls give
        // a single wake-up.
        std::uint64_t count;
        (void)!read(wakeFd_, &count, sizeof count);
    }
    bool handled = false;
    // Hangup and error also lead to a read. That read sees the end of the stream and marks the
    // link disconnected, yet the frames buffered before it are still handled.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (!channel_.ReadAvailable()) {
            connected_ = false;
        }
        handled = HandleBuffered();
    }
    // Also true when the call was only woken, with no event handled.
    return handled || (fds[1].revents & POLLIN) != 0;
}

// If the eventfd counter would overflow, the write fails and is ignored. Any counter value still
// pending makes the next Pump return.
void SocketLink::Wake() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

}  // namespace platform::window

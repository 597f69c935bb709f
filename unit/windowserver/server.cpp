/*
 * Runs the window server, a single-threaded epoll loop over a Unix socket that takes clients of
 * the same user. Listen must succeed before Run. Run calls Start once, then Step until running_ is
 * cleared by a signal, a Quit input, a Shutdown request or an epoll error. Each Connection wraps a
 * transport Channel. Its first frame must be a Hello; every later frame goes to dispatcher_, which
 * calls back into Server methods such as Log, WaitFrame and AttachSurface. Those methods drive the
 * window manager, compositor, mixer, log and trace that the Server owns. Each Step waits for the
 * nearest deadline, serves ready descriptors, drops clients marked broken, aborts hung sends, and
 * finally composes, presents and answers frame waiters.
 */
#include "unit/windowserver/server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/kernel/clock.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/window/client.h"
#include "unit/windowserver/process_name.h"

namespace windowserver {

using platform::window::PeerId;
namespace protocol = platform::protocol;

namespace {

// A client that lets this much pile up unread is not listening: dropped.
constexpr std::size_t kMaxQueuedBytes = 32 * 1024 * 1024;
constexpr int kListenBacklog = 32;
// The most log entries one ReadLog returns. A request for 0 also gets this many.
constexpr std::uint32_t kMaxLogBatch = 5000;

// The nearer of two epoll time-outs, -1 meaning none.
int SoonerTimeout(int a, int b) {
    // For example, (-1, 50) gives 50, (30, 50) gives 30 and (30, -1) gives 30.
    if (a < 0) {
        return b;
    }
    return b < 0 ? a : std::min(a, b);
}
// Ready descriptors beyond this many stay ready, since the watches are level-triggered, and are
// reported by the next Step.
constexpr int kMaxEvents = 64;
// The server's own descriptor limit, whatever it inherited. Every client
// holds one (its socket) and at most one more (a descriptor passed with a
// frame not yet complete), and one read takes at most eight passed ones
// before a client that has no use for them is dropped.
constexpr rlim_t kDescriptorLimit = 4096;
// Descriptors kept free of clients: the server's own files, those passed
// with one read, and what the sanitizers open to report a fault.
constexpr rlim_t kReservedDescriptors = 64;
// Out of descriptors all the same (another limit of the system), the
// listener is left alone this long: accepting again at once would only fail
// again, as fast as the loop can turn.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Frame waits one client may have pending; more are answered at once, so a
// client cannot make the server keep an unbounded list.
constexpr std::size_t kMaxFrameWaitsPerClient = 16;
// The name under which the server's own lines (peer 0) enter the system log.
const char kServerName[] = "windowserver";

}  // namespace

// The manager delivers events to a client through these Peer callbacks. Each is encoded with
// sequence 0, since it answers no request, and queued for writing.
class Server::Connection final : public platform::window::Peer {
public:
    Connection(Server& server, int fd) : server_(server), channel_(fd) {}

    void Posted(const protocol::PostedEvent& event) override { Queue(protocol::Encode(event, 0)); }
    void Sent(const protocol::SendEvent& event) override { Queue(protocol::Encode(event, 0)); }
    void Exposed(const protocol::ExposeEvent& event) override { Queue(protocol::Encode(event, 0)); }

    // Neither an overflowing queue nor a broken channel is dropped here. The connection is only
    // marked; Step drops marked clients once the ready descriptors are served, and further frames
    // are discarded until then.
    void Queue(std::vector<std::uint8_t> frame) {
        if (broken) {
            return;
        }
        switch (channel_.Queue(std::move(frame), kMaxQueuedBytes)) {
            case platform::transport::Channel::Queued::kOk:
                break;
            case platform::transport::Channel::Queued::kOverLimit:
                broken = true;
                brokenReason = "not reading its messages";
                break;
            case platform::transport::Channel::Queued::kBroken:
                broken = true;
                brokenReason = "connection lost";
                break;
        }
        server_.WantWrite(*this);
    }

    platform::transport::Channel& channel() { return channel_; }

    // Zero until a valid Hello is accepted; ServeConnection treats 0 as "the greeting is still
    // due".
    PeerId peer = 0;
    std::uint32_t pid = 0;
    std::string name = "?";
    // Set by a ReadLog with follow. Every later log entry is then pushed to this client.
    bool followLog = false;
    bool broken = false;
    std::string brokenReason;
    // Mirrors whether EPOLLOUT is in this socket's epoll mask, so WantWrite calls epoll_ctl only
    // when that changes.
    bool writeWatched = false;

private:
    Server& server_;
    platform::transport::Channel channel_;
};

// The trace is given the server's pid and options from the environment. The manager reports window
// events to this Server and routing to the trace.
Server::Server(std::unique_ptr<Display> display, std::unique_ptr<AudioSink> audio)
    : display_(std::move(display)),
      mixer_(std::move(audio)),
      dispatcher_(manager_, *this),
      log_(platform::UnitRoot() / "system.log"),
      sound_(mixer_),
      trace_(manager_, platform::UnitRoot() / "trace.log", static_cast<std::uint32_t>(getpid()),
             unittrace::Recorder::OptionsFromEnvironment()) {
    manager_.SetObserver(this);
    manager_.SetRouteObserver(&trace_);
}

// The socket path is unlinked only once listenFd_ exists. A Listen that failed at the lock or the
// probe therefore leaves the running server's socket alone.
Server::~Server() {
    connections_.clear();
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(socketPath_.c_str());
    }
    if (epollFd_ >= 0) {
        close(epollFd_);
    }
    if (signalFd_ >= 0) {
        close(signalFd_);
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

bool Server::Listen() {
    socketPath_ = platform::transport::ServerSocketPath();
    // One server a root: the lock is held for the server's life, so two
    // started together cannot both find no server and both bind.
    const std::string lockPath = (platform::UnitRunDir() / "windowserver.lock").string();
    // O_NOFOLLOW refuses to open the lock through a symbolic link.
    lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        std::fprintf(stderr, "windowserver: cannot open %s: %s\n", lockPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "windowserver: a window server already runs for %s\n",
                     platform::UnitRoot().c_str());
        return false;
    }
    // Even with the lock free, a server that answers on the socket counts as running, and this one
    // stops.
    if (const int probe = platform::transport::ConnectToServer(); probe >= 0) {
        close(probe);
        std::fprintf(stderr, "windowserver: a window server already runs for %s\n",
                     platform::UnitRoot().c_str());
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence >=.
    if (socketPath_.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "windowserver: the socket path %s is too long for a Unix socket\n",
                     socketPath_.c_str());
        return false;
    }
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    unlink(socketPath_.c_str());  // a stale socket of a server that died
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // chmod to 0600 happens before listen, so no other user's connect can be queued. Accept also
    // checks the peer's uid.
    if (listenFd_ < 0 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(socketPath_.c_str(), 0600) != 0 || listen(listenFd_, kListenBacklog) != 0) {
        std::fprintf(stderr, "windowserver: cannot listen on %s: %s\n", socketPath_.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// The argument is handed to Start; once running_ is cleared, this returns 0.
int Server::Run(int readyFd) {
    Start(readyFd);
    while (running_) {
        Step(-1);
    }
    ServerLog("windowserver: down\n");
    return 0;
}

// The signals are blocked so they arrive only through signalFd_. Ignoring SIGPIPE makes a write to
// a closed client fail with an error instead of ending the server.
void Server::Start(int readyFd) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);

    LimitDescriptors();
    // Level-triggered EPOLLIN, keyed by the descriptor itself; Step dispatches on event.data.fd.
    auto watch = [&](int fd) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
    };
    watch(listenFd_);
    watch(signalFd_);
    if (display_->InputFd() >= 0) {
        watch(display_->InputFd());
    }
    mixer_.Start();
    ServerLog("windowserver: up, display " + std::string(display_->name()) + ", audio " +
              mixer_.outputName() + "\n");
    ComposeAndPresent();
    if (readyFd >= 0) {
        // One byte, the display's kind: whoever started the server can tell
        // a headless fallback from the window it asked for.
        const char ready = display_->name()[0];
        (void)!write(readyFd, &ready, 1);
        close(readyFd);
    }
}

// maxWaitMs of -1 adds no bound of its own to the wait.
void Server::Step(int maxWaitMs) {
    epoll_event events[kMaxEvents];
    // The nearest of all deadlines wins. For example, a hung check in 200 ms, no trace deadline
    // (-1), accept resuming in 100 ms and maxWaitMs -1 give 100.
    const int timeout = SoonerTimeout(
        SoonerTimeout(SoonerTimeout(MsUntilHungCheck(), trace_.Publish()), MsUntilAcceptResumes()),
        maxWaitMs);
    const int count = epoll_wait(epollFd_, events, kMaxEvents, timeout);
    if (count < 0) {
        // An interrupted wait just ends this Step; any other failure ends the loop.
        if (errno != EINTR) {
            running_ = false;
        }
        return;
    }
    ResumeAcceptingWhenDue();
    // Once running_ is cleared, for example by a Shutdown request, the remaining events are not
    // served.
    for (int i = 0; i < count && running_; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listenFd_) {
            Accept();
        } else if (fd == signalFd_) {
            signalfd_siginfo info;
            (void)!read(signalFd_, &info, sizeof info);
            running_ = false;
        } else if (fd == display_->InputFd()) {
            HandleInput();
        } else if (connections_.count(fd) != 0) {
            // Writable: flush what is queued, then WantWrite takes EPOLLOUT off the mask once
            // nothing remains.
            if ((events[i].events & EPOLLOUT) != 0) {
                Connection& connection = *connections_[fd];
                if (!connection.channel().Flush()) {
                    connection.broken = true;
                    connection.brokenReason = "connection lost";
                }
                WantWrite(connection);
            }
            // Hang-up and error also go to ServeConnection, whose read finds the end and drops the
            // client.
            if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) {
                ServeConnection(fd);
            }
        }
    }
    // Clients that broke while others were served go now.
    std::vector<std::pair<int, std::string>> broken;
    // The fds are collected first, because Drop erases from connections_ and would break this
    // iteration.
    for (auto& [fd, connection] : connections_) {
        if (connection->broken) {
            broken.emplace_back(fd, connection->brokenReason);
        }
    }
    for (auto& [fd, reason] : broken) {
        Drop(fd, reason);
    }
    // Gives up on sends whose hung deadline has passed. MsUntilHungCheck is what makes epoll wake
    // for that deadline.
    manager_.AbortHungSends();
    ComposeAndPresent();
}

// Real milliseconds until a waiting send may have to give up on a hung
// process (-1: none waits so).
int Server::MsUntilHungCheck() {
    // The deadline is in the unit clock. The remaining unit time is clamped to int32, converted to
    // real time and rounded up, so the wake is never early. For example, due 1500 and now 1000
    // leave 500 unit ms; a real duration of 250.3 ms becomes 251.
    const auto due = manager_.NextHungCheck();
    if (!due) {
        return -1;
    }
    const std::uint64_t now = platform::CurrentClock().NowMs();
    const auto unitMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        *due > now ? *due - now : 0, std::numeric_limits<std::int32_t>::max()));
    const auto real = platform::CurrentClock().RealDuration(unitMs);
    return static_cast<int>(
        std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(real).count(),
                               std::numeric_limits<std::int32_t>::max()));
}

// Sets the soft limit to 4096, or to the hard limit if that is lower; if setting fails, the
// current limit is read back. maxClients_ is the limit minus 64 when above 128, otherwise half of
// it: 4096 gives 4032, and 100 gives 50.
void Server::LimitDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kDescriptorLimit
                                                     : std::min(kDescriptorLimit, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    maxClients_ = limit.rlim_cur > 2 * kReservedDescriptors
                      ? static_cast<std::size_t>(limit.rlim_cur - kReservedDescriptors)
                      : static_cast<std::size_t>(limit.rlim_cur / 2);
}

// A pause until time_point::max has no timer and waits for Drop. A deadline already past gives 0,
// so epoll returns at once.
int Server::MsUntilAcceptResumes() const {
    if (!acceptPaused_ || acceptResumes_ == std::chrono::steady_clock::time_point::max()) {
        return -1;
    }
    const auto left = acceptResumes_ - std::chrono::steady_clock::now();
    return static_cast<int>(
        std::clamp<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0,
                                 std::numeric_limits<std::int32_t>::max()));
}

// With a max deadline, now is always earlier, so only Drop, which lowers the deadline to now, ends
// that pause.
void Server::ResumeAcceptingWhenDue() {
    if (!acceptPaused_ || std::chrono::steady_clock::now() < acceptResumes_) {
        return;
    }
    acceptPaused_ = false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event);
}

// The listener leaves epoll only on the first pause, and a run of pauses logs once. The next
// successful accept re-arms the log line.
void Server::PauseAccepting(std::chrono::steady_clock::time_point until, const char* why) {
    if (!acceptPaused_) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    }
    acceptPaused_ = true;
    acceptResumes_ = until;
    if (!acceptPauseLogged_) {
        acceptPauseLogged_ = true;
        ServerLog("windowserver: " + std::string(why) + " (" + std::to_string(connections_.size()) +
                  " clients): new clients wait\n");
    }
}

// Accepts until the non-blocking accept fails, normally because none are pending, or until the
// client limit is reached. Only resource errors pause the listener.
void Server::Accept() {
    for (;;) {
        if (connections_.size() >= maxClients_) {
            // Until a client goes (Drop).
            PauseAccepting(std::chrono::steady_clock::time_point::max(), "at its limit of clients");
            return;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                PauseAccepting(std::chrono::steady_clock::now() + kAcceptPause,
                               "out of descriptors");
            }
            return;
        }
        acceptPauseLogged_ = false;
        // Only processes of this user may join the unit.
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
            credentials.uid != getuid()) {
            ServerLog("windowserver: refused a connection of another user\n");
            close(fd);
            // A refused peer does not stop the loop; the next pending connection is tried.
            continue;
        }
        auto connection = std::make_unique<Connection>(*this, fd);
        connection->pid = static_cast<std::uint32_t>(credentials.pid);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event);
        connections_[fd] = std::move(connection);
    }
}

// For example, a non-empty queue that is not watched is switched to IN|OUT, and an empty queue
// that is watched goes back to IN only.
void Server::WantWrite(Connection& connection) {
    const bool want = connection.channel().HasQueued();
    if (want == connection.writeWatched) {
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN | (want ? EPOLLOUT : 0u);
    event.data.fd = connection.channel().fd();
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, connection.channel().fd(), &event);
    connection.writeWatched = want;
}

// Reads everything available first; open is false once the peer has closed. Then it handles every
// complete frame. A handler may drop this client or stop the server, so both are checked before
// connection is used again.
void Server::ServeConnection(int fd) {
    Connection* connection = connections_[fd].get();
    const bool open = connection->channel().ReadAvailable();
    for (;;) {
        bool malformed = false;
        auto frame = connection->channel().NextFrame(malformed);
        if (malformed) {
            Drop(fd, "malformed frame");
            return;
        }
        if (!frame) {
            break;
        }
        // The first frame must be a Hello; any descriptor passed with it is closed.
        if (connection->peer == 0) {
            if (frame->fd >= 0) {
                close(frame->fd);  // a greeting takes no descriptor
            }
            protocol::Hello hello;
            if (!protocol::Decode(*frame, hello) || hello.version != protocol::kVersion) {
                Drop(fd, "no greeting of this protocol version");
                return;
            }
            // The name is cleaned before the manager, the log or the trace sees it.
            connection->name = CleanProcessName(hello.process);
            connection->peer = manager_.AddPeer(connection, connection->pid, connection->name);
            protocol::HelloReply reply;
            reply.serverPid = static_cast<std::uint32_t>(getpid());
            reply.screenWidth = Compositor::kWidth;
            reply.screenHeight = Compositor::kHeight;
            // The reply carries the Hello's sequence number, so the client can match it to its
            // request.
            connection->Queue(protocol::Encode(reply, frame->seq));
            continue;
        }
        const std::uint16_t id = frame->id;
        const PeerId peer = connection->peer;
        const bool valid =
            dispatcher_.Handle(peer, *frame, [this, peer](std::vector<std::uint8_t> reply) {
                if (Connection* target = ByPeer(peer)) {
                    target->Queue(std::move(reply));
                }
            });
        if (!valid) {
            Drop(fd, std::string("invalid ") + protocol::MessageName(id) + " request");
            return;
        }
        if (!running_) {
            return;
        }
        if (connections_.count(fd) == 0) {
            return;
        }
    }
    // Descriptors that arrived but that no frame took: the client is dropped rather than holding
    // them.
    if (connection->channel().HoldsStrayDescriptors()) {
        Drop(fd, "passed descriptors it has no use for");
        return;
    }
    if (!open) {
        // An empty reason drops the client without a log line, as for an ordinary disconnect.
        Drop(fd, "");
    }
}

// The map entry is removed first, and the Connection lives until this returns. Ending a pause here
// lets ResumeAcceptingWhenDue restore the listener on the next Step, including a pause held until
// max. Everything held for the peer goes: frame waits, overlay, audio streams, manager state,
// trace.
void Server::Drop(int fd, const std::string& reason) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) {
        return;
    }
    std::unique_ptr<Connection> connection = std::move(it->second);
    connections_.erase(it);
    if (acceptPaused_) {
        acceptResumes_ = std::min(acceptResumes_, std::chrono::steady_clock::now());
    }
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    if (!reason.empty()) {
        ServerLog("windowserver: dropped " + connection->name + "[" +
                  std::to_string(connection->pid) + "]: " + reason + "\n");
    }
    if (connection->peer != 0) {
        std::erase_if(frameWaiters_, [peer = connection->peer](const FrameWaiter& waiter) {
            return waiter.peer == peer;
        });
        compositor_.DropOverlayOf(connection->peer);
        mixer_.DropStreamsOf(connection->peer);
        manager_.RemovePeer(connection->peer);
        trace_.PeerGone(connection->peer);
    }
}

// A linear scan over all clients.
Server::Connection* Server::ByPeer(PeerId peer) {
    for (auto& [fd, connection] : connections_) {
        if (connection->peer == peer) {
            return connection.get();
        }
    }
    return nullptr;
}

// TakeInput empties both the display's queue and its wake-up count, so one call handles every
// pending event.
void Server::HandleInput() {
    for (const InputEvent& input : display_->TakeInput()) {
        switch (input.kind) {
            case InputEvent::Kind::PointerDown:
            case InputEvent::Kind::PointerUp:
                manager_.Pointer(input.kind == InputEvent::Kind::PointerDown, input.x, input.y);
                break;
            case InputEvent::Kind::KeyDown:
            case InputEvent::Kind::KeyUp:
                manager_.Key(input.virtualKey, input.kind == InputEvent::Kind::KeyDown);
                break;
            case InputEvent::Kind::Quit:
                running_ = false;
                break;
        }
    }
}

// Does nothing without damage. A new frame can satisfy frame waits, so those are answered right
// after presenting.
void Server::ComposeAndPresent() {
    if (!compositor_.HasDamage()) {
        return;
    }
    const auto changed = compositor_.Compose(manager_);
    display_->Present(compositor_.frame(), changed);
    AnswerFrameWaiters();
}

// A wait is due once a frame after its number exists: after = 5 with 6 frames composed is due. Due
// waits leave the list before any callback runs.
void Server::AnswerFrameWaiters() {
    const std::uint64_t frames = compositor_.framesComposed();
    std::vector<FrameWaiter> due;
    std::erase_if(frameWaiters_, [&](FrameWaiter& waiter) {
        if (waiter.request.after >= frames) {
            return false;
        }
        due.push_back(std::move(waiter));
        return true;
    });
    for (FrameWaiter& waiter : due) {
        waiter.done(AreaOfFrame(waiter.request.area));
    }
}

// The area is clipped to the screen; if nothing is left, only the frame number is returned. Pixels
// are copied row by row at 2 bytes each. For example, {-10, 0, 20, 2} clips to {0, 0, 20, 2},
// giving 40 bytes a row and 80 in all.
protocol::ComposedArea Server::AreaOfFrame(const RECT& area) const {
    protocol::ComposedArea answer;
    answer.frame = compositor_.framesComposed();
    const RECT clipped{std::max(area.left, 0), std::max(area.top, 0),
                       std::min(area.right, Compositor::kWidth),
                       std::min(area.bottom, Compositor::kHeight)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) {
        return answer;
    }
    answer.area = clipped;
    const std::size_t rowBytes = static_cast<std::size_t>(clipped.right - clipped.left) * 2;
    answer.pixels.reserve(rowBytes * static_cast<std::size_t>(clipped.bottom - clipped.top));
    for (int y = clipped.top; y < clipped.bottom; ++y) {
        const auto* row = compositor_.frame() + static_cast<std::size_t>(y) * Compositor::kWidth;
        answer.pixels.append(reinterpret_cast<const char*>(row + clipped.left), rowBytes);
    }
    return answer;
}

// Goes to stderr and to the system log as peer 0, which reaches following clients too.
void Server::ServerLog(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    Log(0, platform::FromUtf8(text));
}

bool Server::AttachSurface(PeerId, std::uint32_t hwnd, int fd) {
    return compositor_.AttachSurface(hwnd, fd);
}

// The rectangle is relative to the window; it is shifted to screen coordinates. A window at (100,
// 50) turns {0, 0, 10, 10} into {100, 50, 110, 60}. Unknown or hidden windows add no damage.
void Server::SurfaceDamaged(PeerId, std::uint32_t hwnd, const RECT& rect) {
    if (const auto* window = manager_.Find(hwnd); window != nullptr && window->visible) {
        compositor_.Damage(RECT{rect.left + window->rect.left, rect.top + window->rect.top,
                                rect.right + window->rect.left, rect.bottom + window->rect.top});
    }
}

bool Server::AttachOverlay(PeerId peer, int fd) {
    // An owner that died but whose connection's end is not yet read gives
    // the overlay up now: a restarted middleware must not lose its video.
    const PeerId owner = compositor_.overlayOwner();
    if (owner != 0 && owner != peer) {
        const Connection* holder = ByPeer(owner);
        if (holder == nullptr ||
            (kill(static_cast<pid_t>(holder->pid), 0) != 0 && errno == ESRCH)) {
            compositor_.DropOverlayOf(owner);
        }
    }
    return compositor_.AttachOverlay(peer, fd);
}

void Server::SetOverlay(PeerId peer, const protocol::OverlaySet& overlay) {
    compositor_.SetOverlay(peer, overlay);
}

void Server::OverlayDamaged(PeerId peer, const RECT& rect) {
    compositor_.OverlayDamaged(peer, rect);
}

// Peer 0 is the server itself. Every following client gets the entry, encoded with sequence 0.
void Server::Log(PeerId peer, const std::u16string& text) {
    const bool own = peer == 0;
    const std::uint32_t pid = own ? static_cast<std::uint32_t>(getpid()) : manager_.PeerPid(peer);
    const std::string name = own ? kServerName : manager_.PeerName(peer);
    const protocol::LogEntry& entry = log_.Append(pid, name, text);
    for (auto& [fd, connection] : connections_) {
        if (connection->followLog) {
            connection->Queue(protocol::Encode(protocol::LogEvent{entry}, 0));
        }
    }
}

protocol::Ack Server::PlaySound(PeerId, const protocol::PlaySound& request) {
    const DWORD error = sound_.Play(request.path, request.flags);
    return protocol::Ack{error == ERROR_SUCCESS, error};
}

// Pending damage is composed first, so the picture is current. The whole screen is copied at 2
// bytes a pixel.
protocol::Frame Server::Screenshot() {
    ComposeAndPresent();
    protocol::Frame frame;
    frame.width = Compositor::kWidth;
    frame.height = Compositor::kHeight;
    frame.pixels.assign(reinterpret_cast<const char*>(compositor_.frame()),
                        static_cast<std::size_t>(frame.width) * frame.height * 2);
    return frame;
}

protocol::LogBatch Server::ReadLog(PeerId peer, const protocol::ReadLog& request) {
    if (request.follow) {
        if (Connection* connection = ByPeer(peer)) {
            connection->followLog = true;
        }
    }
    // For example, a request for 10000 entries, or for 0, returns at most 5000.
    const std::uint32_t max = request.max == 0 ? kMaxLogBatch : std::min(request.max, kMaxLogBatch);
    return log_.Read(request.after, max);
}

protocol::Ack Server::Shutdown() {
    running_ = false;
    return protocol::Ack{true, 0};
}

protocol::StatusReply Server::Status() {
    protocol::StatusReply status;
    status.clients = static_cast<std::uint32_t>(manager_.PeerCount());
    status.windows = static_cast<std::uint32_t>(manager_.List().size());
    status.soundsPlayed = sound_.played();
    status.lastSound = sound_.last();
    status.framesComposed = compositor_.framesComposed();
    status.audioStreams = mixer_.streams();
    status.audioUnderruns = mixer_.underruns();
    status.waveVolume = mixer_.masterVolume();
    return status;
}

// Answered at once if a frame after request.after already exists, or if this client already has 16
// waits pending. Otherwise the wait is kept until AnswerFrameWaiters or Drop removes it.
void Server::WaitFrame(PeerId peer, const protocol::WaitFrame& request,
                       std::function<void(const protocol::ComposedArea&)> done) {
    const auto pending = std::count_if(frameWaiters_.begin(), frameWaiters_.end(),
                                       [peer](const FrameWaiter& w) { return w.peer == peer; });
    if (compositor_.framesComposed() > request.after ||
        static_cast<std::size_t>(pending) >= kMaxFrameWaitsPerClient) {
        done(AreaOfFrame(request.area));
        return;
    }
    frameWaiters_.push_back(FrameWaiter{peer, request, std::move(done)});
}

std::uint32_t Server::AttachAudio(PeerId peer, int fd) {
    // The mixer is given the client's pid along with the stream's descriptor.
    return mixer_.AttachStream(peer, manager_.PeerPid(peer), fd);
}

void Server::DetachAudio(PeerId peer, std::uint32_t stream) {
    mixer_.DetachStream(peer, stream);
}

protocol::Ack Server::SetWaveVolume(std::uint32_t volume) {
    mixer_.SetMasterVolume(volume);
    return protocol::Ack{true, 0};
}

std::uint32_t Server::WaveVolume() {
    return mixer_.masterVolume();
}

protocol::AudioBlock Server::ReadAudio(const protocol::ReadAudio& request) {
    return mixer_.Read(request.after, request.maxFrames);
}

void Server::ReadTrace(PeerId peer, const protocol::ReadTrace& request,
                       std::function<void(const protocol::TraceBatch&)> done) {
    trace_.Read(peer, request, std::move(done));
}

protocol::Ack Server::RecordTrace(const protocol::RecordTrace& request) {
    trace_.SetRecording(request.on);
    return protocol::Ack{true, 0};
}

void Server::NameMessages(PeerId peer, const protocol::TraceNames& names) {
    trace_.NameMessages(peer, names);
}

void Server::NoteSend(PeerId peer, const protocol::TraceNote& note) {
    trace_.NoteSend(peer, note);
}

// Screen coordinates, unlike SurfaceDamaged's window-relative rectangles.
void Server::ScreenDamaged(const RECT& area) {
    compositor_.Damage(area);
}

void Server::WindowGone(std::uint32_t hwnd) {
    compositor_.DetachSurface(hwnd);
}

}  // namespace windowserver

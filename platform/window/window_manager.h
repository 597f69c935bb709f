// The unit's window manager: top-level windows, z-order, activation,
// registered messages, message routing between processes, hot keys, pointer
// capture and input delivery.
//
// It knows processes only as Peers that receive events; the window server
// puts a socket behind each Peer, and the in-process test double puts the
// test's own process and fake processes behind them. Everything here runs on
// one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types.h"
#include "platform/window/protocol.h"
#include "platform/window/queue_limit.h"

namespace platform::window {

using PeerId = std::uint32_t;

// A process counts as hung once something has waited for it (a send it has
// not answered, a post it has not taken) while it took nothing for this
// long: the platform's "has not called GetMessage or a similar function
// within five seconds". A process waiting for input with nothing queued is
// never hung.
constexpr std::uint64_t kHungAppTimeoutMs = 5000;

// Sends one process may have waiting for answers at a time. A thread waits
// for one send at a time, so a process needs a handful; what piles up beyond
// are sends its time-out gave up on that the target has still to take (they
// stay until it does). The player's middleware link has one request out at
// a time and gives up at once on a hung middleware, so it never comes near
// this; the limit bounds what one process can make the server keep and walk.
// A send beyond it fails with ERROR_NOT_ENOUGH_QUOTA, as a post to a full
// queue does.
constexpr std::size_t kPendingSendLimit = 1000;

// Shell hook codes (wParam of the "SHELLHOOK" message).
constexpr std::uint32_t kShellWindowCreated = 1;    // HSHELL_WINDOWCREATED
constexpr std::uint32_t kShellWindowDestroyed = 2;  // HSHELL_WINDOWDESTROYED

class Peer {
public:
    virtual ~Peer() = default;
    virtual void Posted(const protocol::PostedEvent& event) = 0;
    // The peer answers with WindowManager::SendDone, now or later.
    virtual void Sent(const protocol::SendEvent& event) = 0;
    virtual void Exposed(const protocol::ExposeEvent& event) = 0;
};

// What the display needs to know of the manager's changes.
class ScreenObserver {
public:
    virtual ~ScreenObserver() = default;
    // An area of the screen (screen coordinates) must be composed again.
    virtual void ScreenDamaged(const RECT& area) = 0;
    // A window is gone; drop what was kept for it.
    virtual void WindowGone(std::uint32_t hwnd) { (void)hwnd; }
};

struct Window {
    std::uint32_t hwnd = 0;
    PeerId owner = 0;
    std::u16string className;
    std::u16string title;
    RECT rect{};
    bool visible = false;
    bool topmost = false;
};

// Told of what the manager routes and of every change of a window's place,
// for the unit's message trace; every call comes after the fact. `from` is
// the process that asked, 0 for the manager itself (input, activation).
class RouteObserver {
public:
    virtual ~RouteObserver() = default;
    // kind: kPost, kInput or kHotKey; outcome: kDone, kNoWindow or kRefused.
    // `broadcast`: one window of a post to HWND_BROADCAST.
    virtual void Posted(PeerId from, protocol::TraceKind kind, const protocol::PostedEvent& post,
                        protocol::TraceOutcome outcome, bool broadcast) = 0;
    // A send handed to the target's process; SendEnded follows with its id.
    virtual void SendStarted(PeerId from, const protocol::SendEvent& send, bool broadcast) = 0;
    // outcome: kDone (answered with `result`) or kReceiverGone.
    virtual void SendEnded(std::uint32_t sendId, protocol::TraceOutcome outcome,
                           std::int64_t result) = 0;
    // A send to a window that does not exist.
    virtual void SendNotDelivered(PeerId from, const protocol::Send& request) = 0;
    // kind: kCreate to kActivate. For kActivate `other` is the window that
    // lost the activation (0 if none); for kDestroy the window still exists.
    virtual void WindowChanged(protocol::TraceKind kind, const Window& window,
                               std::uint32_t other) = 0;
};

class WindowManager {
public:
    // ok with the answer, or ERROR_INVALID_WINDOW_HANDLE (no such window, or
    // its process went) or ERROR_TIMEOUT (given up on a hung process).
    using SendCallback = std::function<void(const protocol::SendOutcome&)>;

    explicit WindowManager(int screenWidth = 800, int screenHeight = 480);

    void SetObserver(ScreenObserver* observer) { observer_ = observer; }
    // nullptr: nobody is told.
    void SetRouteObserver(RouteObserver* observer) { route_ = observer; }

    PeerId AddPeer(Peer* peer, std::uint32_t pid, std::string process);
    // A process went away: its windows, hot keys, capture and pending sends go.
    void RemovePeer(PeerId peer);
    std::uint32_t PeerPid(PeerId peer) const;
    std::string PeerName(PeerId peer) const;

    // 0 when the table is full or the name is empty or too long: names live
    // as long as the server, so their length is bounded, as on the platform.
    static constexpr std::size_t kMaxRegisteredNameLength = 255;
    std::uint32_t RegisterMessage(std::u16string_view name);
    // The name a registered message number stands for (empty if none).
    std::u16string_view RegisteredName(std::uint32_t message) const;

    std::uint32_t CreateWindow(PeerId peer, const protocol::CreateWindow& request);
    protocol::Ack DestroyWindow(PeerId peer, std::uint32_t hwnd);
    protocol::Ack SetWindowText(std::uint32_t hwnd, const std::u16string& text);
    protocol::WindowInfo GetWindowInfo(std::uint32_t hwnd) const;
    protocol::ShowReply ShowWindow(std::uint32_t hwnd, int command);
    protocol::Ack SetWindowPos(const protocol::SetWindowPos& request);
    std::uint32_t FindWindow(const protocol::FindWindow& request) const;
    std::uint32_t Foreground() const { return foreground_; }
    protocol::Ack SetForeground(std::uint32_t hwnd);

    // A post to a window whose owner's queue holds kPostedMessageLimit
    // messages fails with ERROR_NOT_ENOUGH_QUOTA; so does a send of a
    // process with kPendingSendLimit sends waiting.
    protocol::Ack Post(const protocol::Post& request, PeerId from = 0);
    // The peer took `count` delivered posts out of its queue.
    void PostsTaken(PeerId peer, std::uint32_t count);
    // Posts delivered to the peer that it has not yet reported taken.
    std::size_t QueuedPosts(PeerId peer) const;
    // Sends waiting for an answer: all of them, and those a process started.
    std::size_t PendingSends() const { return pending_.size(); }
    std::size_t PendingSendsOf(std::uint32_t pid) const;
    // Routes a send; `done` runs when the target answered, is gone or died,
    // or (abortIfHung, SMTO_ABORTIFHUNG) when its process is or becomes
    // hung: then the send is not delivered, or is left to the target to
    // answer late without anyone waiting for it. The platform's reference
    // says only that such a send returns without waiting for its time-out
    // when the receiver appears hung; whether that is judged once, at the
    // call, it leaves open. It is judged for the whole wait here: a sender
    // that asked not to wait on a hung receiver should not wait out its
    // time-out on one that hung just after the call.
    void Send(PeerId from, const protocol::Send& request, SendCallback done,
              bool abortIfHung = false);
    void SendDone(PeerId peer, std::uint32_t sendId, std::int64_t result);
    // IsHungAppWindow: the window's process is hung (kHungAppTimeoutMs).
    bool IsHung(std::uint32_t hwnd) const;
    // Ends the sends that give up on a hung process and whose target has
    // become so; the owner of the manager calls it at NextHungCheck.
    void AbortHungSends();
    // The unit time at which a waiting send's target becomes hung, if any
    // send waits that would give up then.
    std::optional<std::uint64_t> NextHungCheck() const;

    // RegisterShellHookWindow / DeregisterShellHookWindow: the window's owner
    // registers it to be posted "SHELLHOOK" when a top-level window is
    // created or destroyed.
    protocol::Ack ShellHook(PeerId peer, const protocol::ShellHook& request);

    protocol::Ack RegisterHotKey(PeerId peer, const protocol::RegisterHotKey& request);
    protocol::Ack UnregisterHotKey(PeerId peer, const protocol::UnregisterHotKey& request);
    std::uint32_t SetCapture(PeerId peer, std::uint32_t hwnd);
    protocol::Ack ReleaseCapture(PeerId peer);
    std::uint32_t Capture() const { return capture_; }

    void Pointer(bool down, int x, int y);
    void Key(std::uint32_t virtualKey, bool down);

    // Bottom to top, visible or not.
    std::vector<const Window*> WindowsBottomUp() const;
    const Window* Find(std::uint32_t hwnd) const;
    std::vector<protocol::WindowEntry> List() const;
    std::size_t PeerCount() const { return peers_.size(); }

private:
    struct PeerInfo {
        Peer* peer = nullptr;
        std::uint32_t pid = 0;
        std::string process;
        std::size_t queuedPosts = 0;           // delivered, not yet reported taken
        std::uint64_t postsQueuedSince = 0;    // when queuedPosts last left 0
        std::uint64_t lastTook = 0;            // last answer or report of taken posts
        std::set<std::uint32_t> sendsWaiting;  // ids of sends to it, oldest first
        std::size_t abortableSends = 0;        // of them, those that give up when it hangs
    };
    struct PendingSend {
        PeerId target = 0;
        // Empty for messages the manager sends itself and for sends given up
        // on, which stay until answered: the target has still to take them.
        SendCallback done;
        std::uint64_t since = 0;
        bool abortIfHung = false;
        std::uint32_t senderPid = 0;  // 0 for the manager's own sends
    };
    struct HotKey {
        std::uint32_t hwnd = 0;
        int id = 0;
        std::uint32_t modifiers = 0;
        std::uint32_t virtualKey = 0;
    };

    Window* FindMutable(std::uint32_t hwnd);
    Peer* PeerOf(std::uint32_t hwnd) const;
    void Raise(std::uint32_t hwnd);
    void NormaliseBands();
    void Activate(std::uint32_t hwnd, WORD state);
    void ActivateNextAfter(std::uint32_t leaving);
    void SystemSend(std::uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Since when the peer has had something waiting for it with nothing
    // taken; none while nothing waits.
    std::optional<std::uint64_t> WaitingSince(PeerId peer) const;
    // Every pending send goes in and out through these, which keep the
    // per-process counts that make the hung checks cheap.
    void AddPending(std::uint32_t id, PendingSend send);
    PendingSend RemovePending(std::map<std::uint32_t, PendingSend>::iterator it);
    bool IsHungPeer(PeerId peer) const;
    void NoteTaking(PeerId peer);
    void NotifyShellHooks(std::uint32_t code, std::uint32_t hwnd);
    // Input from the screen and the keys is not held to the posted-message
    // limit (the platform queues it apart), but it is counted: the client
    // reports it taken like any post.
    enum class QueueLimit { kApply, kIgnore };
    bool PostTo(std::uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                QueueLimit limit = QueueLimit::kIgnore, PeerId from = 0,
                protocol::TraceKind kind = protocol::TraceKind::kInput, bool broadcast = false);
    void Changed(protocol::TraceKind kind, std::uint32_t hwnd, std::uint32_t other = 0);
    void Damage(const RECT& area);
    void ExposeBelow(std::uint32_t hwnd, const RECT& area);
    void Expose(std::uint32_t hwnd, const RECT& screenArea);
    void Forget(std::uint32_t hwnd);
    void SendNextBroadcast(std::shared_ptr<std::vector<std::uint32_t>> targets, std::size_t index,
                           protocol::Send request, PeerId from, SendCallback done,
                           bool abortIfHung);

    int screenWidth_;
    int screenHeight_;
    ScreenObserver* observer_ = nullptr;
    RouteObserver* route_ = nullptr;
    PeerId nextPeer_ = 1;
    std::map<PeerId, PeerInfo> peers_;
    std::uint32_t nextHwnd_;
    std::unordered_map<std::uint32_t, Window> windows_;
    std::vector<std::uint32_t> order_;  // top first; topmost band before the rest
    std::uint32_t foreground_ = 0;
    std::uint32_t capture_ = 0;
    std::vector<std::u16string> registered_;  // index + 0xC000 is the number
    std::uint32_t nextSendId_ = 1;
    std::map<std::uint32_t, PendingSend> pending_;
    std::unordered_map<std::uint32_t, std::size_t> sendsByPid_;
    std::vector<HotKey> hotKeys_;
    std::vector<std::uint32_t> shellHooks_;
    std::uint32_t shellHookMessage_ = 0;
    bool broadcasting_ = false;  // a broadcast send hands its message on
};

}  // namespace platform::window

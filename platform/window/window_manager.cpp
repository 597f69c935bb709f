/*
 * Keeps the window system's shared state for every connected client process: windows and their
 * owners, a top-first stacking list, the foreground window, mouse capture, hot keys, shell hooks
 * and registered message names. Peer requests create, move, show and destroy windows. Each change
 * is traced through route_, reports the screen area it affects to observer_, and asks the windows
 * it uncovers to repaint through Peer::Exposed. Messages reach peers either as posts, counted
 * against a per-peer queue quota, or as sends, kept in pending_ until SendDone answers them.
 * Queued posts, waiting sends and each peer's last sign of taking messages decide whether it is
 * hung; AbortHungSends gives up sends that asked for that, and NextHungCheck reports when that may
 * next become due.
 */
#include "platform/window/window_manager.h"

#include <algorithm>

#include "platform/kernel/clock.h"
#include "platform/window/winuser.h"

namespace platform::window {

namespace {

// Window texts and registered names compare without regard to case. Folding
// covers ASCII and Latin-1 letters; Hangul has no case.
char16_t Fold(char16_t c) {
    // Adds 0x20 to A–Z and to the Latin-1 capitals 0xC0–0xDE, skipping 0xD7, the one non-letter in
    // that range. 0xDF has no capital here and is left alone.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<char16_t>(c + 0x20);
    }
    return c;
}

// Lengths must match exactly, because folding never changes length; then each pair of code units
// is compared after folding, so u"Notepad" equals u"NOTEPAD".
bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Zero and negative widths or heights both count as empty, so a rect whose right edge equals its
// left edge covers nothing.
bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Clients may ask for any coordinates; kept within this distance of the
// screen's origin, every width, offset and sum of two of them stays inside
// LONG. No screen comes near it.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 24;

// Works in 64 bits so any requested value, however large, can be clamped before narrowing;
// 10'000'000'000 becomes 16'777'216.
LONG ClampCoordinate(std::int64_t value) {
    return static_cast<LONG>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

RECT ClampRect(const RECT& r) {
    return RECT{ClampCoordinate(r.left), ClampCoordinate(r.top), ClampCoordinate(r.right),
                ClampCoordinate(r.bottom)};
}

// Any empty overlap is returned as all zeros, so callers need only test Empty and never see a
// reversed rect.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (Empty(r)) {
        return RECT{0, 0, 0, 0};
    }
    return r;
}

// Half-open on both axes: the right and bottom edges are outside the rect.
bool Contains(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

protocol::Ack Ok() {
    return protocol::Ack{true, ERROR_SUCCESS};
}
protocol::Ack Fail(DWORD error) {
    return protocol::Ack{false, error};
}

// New handles start at kFirstHwnd and advance by kHwndStep; a target of kBroadcast in Post and
// Send addresses every window instead of one.
constexpr std::uint32_t kFirstHwnd = 0x00010010;
constexpr std::uint32_t kHwndStep = 4;
constexpr std::uint32_t kBroadcast = 0xFFFF;
constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;
constexpr std::int64_t kKeyDownLParam = 0x00000001;
constexpr std::int64_t kKeyUpLParam = 0xC0000001;
constexpr WPARAM kLeftButton = 0x0001;
constexpr char16_t kShellHookName[] = u"SHELLHOOK";

std::uint64_t Now() {
    return CurrentClock().NowMs();
}

// Send outcomes: Answered carries the receiver's result, NotDelivered means no window or peer was
// there, and GivenUp means the wait was abandoned.
protocol::SendOutcome Answered(std::int64_t result) {
    return protocol::SendOutcome{true, ERROR_SUCCESS, result};
}
protocol::SendOutcome NotDelivered() {
    return protocol::SendOutcome{false, ERROR_INVALID_WINDOW_HANDLE, 0};
}
protocol::SendOutcome GivenUp() {
    return protocol::SendOutcome{false, ERROR_TIMEOUT, 0};
}

}  // namespace

WindowManager::WindowManager(int screenWidth, int screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight), nextHwnd_(kFirstHwnd) {}

// Peer ids are never reused. lastTook starts at connection time, so a new peer is judged from that
// moment and not as if it had stopped taking messages long ago.
PeerId WindowManager::AddPeer(Peer* peer, std::uint32_t pid, std::string process) {
    const PeerId id = nextPeer_++;
    PeerInfo info{peer, pid, std::move(process)};
    info.lastTook = Now();
    peers_[id] = std::move(info);
    return id;
}

// Erasing the peer first means that destroying its windows below finds no peer for them.
// SystemSend and Expose aimed at those windows then do nothing, while others still get activation
// and exposure.
void WindowManager::RemovePeer(PeerId peer) {
    if (peers_.erase(peer) == 0) {
        return;
    }
    // Handles are gathered first because DestroyWindow erases from windows_ while the loop would
    // still be walking it.
    std::vector<std::uint32_t> owned;
    for (const auto& [hwnd, window] : windows_) {
        if (window.owner == peer) {
            owned.push_back(hwnd);
        }
    }
    for (const std::uint32_t hwnd : owned) {
        DestroyWindow(peer, hwnd);
    }
    // Sends waiting on this process end now, with nothing delivered.
    std::vector<SendCallback> orphaned;
    // next is taken before RemovePending erases the entry. Callbacks are held until the loop ends,
    // because one may start new sends and change pending_ while it is being walked.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second.target != peer) {
            ++it;
            continue;
        }
        if (route_ != nullptr) {
            route_->SendEnded(it->first, protocol::TraceOutcome::kReceiverGone, 0);
        }
        const auto next = std::next(it);
        PendingSend send = RemovePending(it);
        if (send.done) {
            orphaned.push_back(std::move(send.done));
        }
        it = next;
    }
    for (auto& done : orphaned) {
        done(NotDelivered());
    }
}

// Each pending send is indexed three ways, and RemovePending must undo all three: in the target's
// sendsWaiting, in its abortableSends count when it can still be given up, and in sendsByPid_ for
// the sender's quota. A senderPid of 0 marks system sends, which use no quota.
void WindowManager::AddPending(std::uint32_t id, PendingSend send) {
    if (const auto it = peers_.find(send.target); it != peers_.end()) {
        it->second.sendsWaiting.insert(id);
        if (send.abortIfHung && send.done) {
            ++it->second.abortableSends;
        }
    }
    if (send.senderPid != 0) {
        ++sendsByPid_[send.senderPid];
    }
    pending_[id] = std::move(send);
}

WindowManager::PendingSend WindowManager::RemovePending(
    std::map<std::uint32_t, PendingSend>::iterator it) {
    // The send is moved out before the lookups, and the id is read from the iterator, which stays
    // valid until the erase at the end.
    PendingSend send = std::move(it->second);
    if (const auto peer = peers_.find(send.target); peer != peers_.end()) {
        peer->second.sendsWaiting.erase(it->first);
        if (send.abortIfHung && send.done) {
            --peer->second.abortableSends;
        }
    }
    if (send.senderPid != 0) {
        // An entry exists here, because AddPending counted every send with a nonzero senderPid.
        // The count is dropped from the map when it reaches zero, so PendingSendsOf then reads 0
        // from the missing key.
        if (const auto count = sendsByPid_.find(send.senderPid); --count->second == 0) {
            sendsByPid_.erase(count);
        }
    }
    pending_.erase(it);
    return send;
}

std::size_t WindowManager::PendingSendsOf(std::uint32_t pid) const {
    const auto it = sendsByPid_.find(pid);
    return it == sendsByPid_.end() ? 0 : it->second;
}

std::uint32_t WindowManager::PeerPid(PeerId peer) const {
    const auto it = peers_.find(peer);
    return it == peers_.end() ? 0 : it->second.pid;
}

std::string WindowManager::PeerName(PeerId peer) const {
    const auto it = peers_.find(peer);
    return it == peers_.end() ? std::string() : it->second.process;
}

// Registered ids map to indices: id WM_REGISTERED_FIRST + i names registered_[i]. The first test
// keeps the unsigned subtraction from wrapping; ids out of range give an empty view.
std::u16string_view WindowManager::RegisteredName(std::uint32_t message) const {
    if (message < WM_REGISTERED_FIRST || message - WM_REGISTERED_FIRST >= registered_.size()) {
        return {};
    }
    return registered_[message - WM_REGISTERED_FIRST];
}

// Returns 0 for an empty name, a too-long name or a full id range. A name already registered, in
// any case, gets its old id back, so registering u"ShellHook" after u"SHELLHOOK" yields the same
// number.
std::uint32_t WindowManager::RegisterMessage(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxRegisteredNameLength) {
        return 0;
    }
    for (std::size_t i = 0; i < registered_.size(); ++i) {
        if (SameText(registered_[i], name)) {
            return static_cast<std::uint32_t>(WM_REGISTERED_FIRST + i);
        }
    }
    // The new name would take id WM_REGISTERED_FIRST + size, and no id may exceed 0xFFFF.
    if (WM_REGISTERED_FIRST + registered_.size() > 0xFFFF) {
        return 0;
    }
    registered_.emplace_back(name);
    return static_cast<std::uint32_t>(WM_REGISTERED_FIRST + registered_.size() - 1);
}

Window* WindowManager::FindMutable(std::uint32_t hwnd) {
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

const Window* WindowManager::Find(std::uint32_t hwnd) const {
    const auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

// Null when the handle is unknown or its owner has already been removed, as during RemovePeer.
Peer* WindowManager::PeerOf(std::uint32_t hwnd) const {
    const Window* window = Find(hwnd);
    if (window == nullptr) {
        return nullptr;
    }
    const auto it = peers_.find(window->owner);
    return it == peers_.end() ? nullptr : it->second.peer;
}

// Returns 0 when the caller is not a connected peer. Otherwise the returned value is the new
// window's handle.
std::uint32_t WindowManager::CreateWindow(PeerId peer, const protocol::CreateWindow& request) {
    if (peers_.count(peer) == 0) {
        return 0;
    }
    Window window;
    window.hwnd = nextHwnd_;
    nextHwnd_ += kHwndStep;
    if (nextHwnd_ == kBroadcast || nextHwnd_ >= 0xFFFF0000) {
        nextHwnd_ = kFirstHwnd;  // some ten million windows later
    }
    window.owner = peer;
    window.className = request.className;
    window.title = request.title;
    window.rect = ClampRect(request.rect);
    window.topmost = request.topmost;
    window.visible = request.visible;
    windows_[window.hwnd] = window;
    // New windows go to the front; NormaliseBands then moves topmost windows back ahead, so a new
    // ordinary window lands just below the topmost band.
    order_.insert(order_.begin(), window.hwnd);
    NormaliseBands();
    Changed(protocol::TraceKind::kCreate, window.hwnd);
    if (window.visible) {
        Damage(window.rect);
        Expose(window.hwnd, window.rect);
        Activate(window.hwnd, WA_ACTIVE);
    }
    NotifyShellHooks(kShellWindowCreated, window.hwnd);
    return window.hwnd;
}

// Only the owning peer may destroy a window. An unknown handle and a foreign one give different
// errors.
protocol::Ack WindowManager::DestroyWindow(PeerId peer, std::uint32_t hwnd) {
    Window* window = FindMutable(hwnd);
    if (window == nullptr || window->owner != peer) {
        return Fail(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
    }
    const bool wasVisible = window->visible;
    const RECT rect = window->rect;
    // ExposeBelow needs the window's place in order_, and Changed needs to find it, so both run
    // before Forget. Damage follows so the repainted area no longer includes the window.
    if (wasVisible) {
        ExposeBelow(hwnd, rect);
    }
    Changed(protocol::TraceKind::kDestroy, hwnd);
    Forget(hwnd);
    if (wasVisible) {
        Damage(rect);
    }
    // foreground_ is cleared first so the next activation sends no WA_INACTIVE to a window that no
    // longer exists; with leaving 0, the first visible window in stacking order takes over.
    if (foreground_ == hwnd) {
        foreground_ = 0;
        ActivateNextAfter(0);
    }
    return Ok();
}

// Clears every reference to the handle: stacking, hot keys, capture and the shell hook list.
// Because the hook list is cleared before the notification, the window is not told of its own
// destruction.
void WindowManager::Forget(std::uint32_t hwnd) {
    windows_.erase(hwnd);
    order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
    hotKeys_.erase(std::remove_if(hotKeys_.begin(), hotKeys_.end(),
                                  [&](const HotKey& k) { return k.hwnd == hwnd; }),
                   hotKeys_.end());
    if (capture_ == hwnd) {
        capture_ = 0;
    }
    std::erase(shellHooks_, hwnd);
    if (observer_ != nullptr) {
        observer_->WindowGone(hwnd);
    }
    NotifyShellHooks(kShellWindowDestroyed, hwnd);
}

// Only the title changes: nothing is traced, damaged or exposed.
protocol::Ack WindowManager::SetWindowText(std::uint32_t hwnd, const std::u16string& text) {
    Window* window = FindMutable(hwnd);
    if (window == nullptr) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    window->title = text;
    return Ok();
}

// Unknown handles give a WindowInfo with exists left false and the other fields untouched.
protocol::WindowInfo WindowManager::GetWindowInfo(std::uint32_t hwnd) const {
    protocol::WindowInfo info;
    if (const Window* window = Find(hwnd)) {
        info.exists = true;
        info.className = window->className;
        info.title = window->title;
        info.rect = window->rect;
        info.visible = window->visible;
        info.topmost = window->topmost;
        info.pid = PeerPid(window->owner);
    }
    return info;
}

// The reply pairs whether the command was handled with the visibility before it. Unhandled
// commands change nothing but still report that earlier state.
protocol::ShowReply WindowManager::ShowWindow(std::uint32_t hwnd, int command) {
    Window* window = FindMutable(hwnd);
    if (window == nullptr) {
        return protocol::ShowReply{false, false};
    }
    const bool wasVisible = window->visible;
    switch (command) {
        case SW_HIDE:
            if (wasVisible) {
                window->visible = false;
                Changed(protocol::TraceKind::kHide, hwnd);
                // ExposeBelow still finds the window in order_, since hiding does not remove it
                // from the stacking order.
                ExposeBelow(hwnd, window->rect);
                Damage(window->rect);
                // ActivateNextAfter skips the hidden window. If no other window is visible it
                // clears the foreground and sends WA_INACTIVE.
                if (foreground_ == hwnd) {
                    ActivateNextAfter(hwnd);
                }
            }
            break;
        case SW_SHOW:
        case SW_SHOWNORMAL:
        case SW_SHOWNA:
        case 4:  // SW_SHOWNOACTIVATE
            if (!wasVisible) {
                window->visible = true;
                Changed(protocol::TraceKind::kShow, hwnd);
                Damage(window->rect);
                Expose(hwnd, window->rect);
            }
            // Only SW_SHOW and SW_SHOWNORMAL activate; the other two show commands leave the
            // foreground as it is. Activating a window already in front sends nothing.
            if (command == SW_SHOW || command == SW_SHOWNORMAL) {
                Activate(hwnd, WA_ACTIVE);
            }
            break;
        default:
            return protocol::ShowReply{false, wasVisible};
    }
    return protocol::ShowReply{true, wasVisible};
}

protocol::Ack WindowManager::SetWindowPos(const protocol::SetWindowPos& request) {
    Window* window = FindMutable(request.hwnd);
    if (window == nullptr) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    const std::uint32_t hwnd = request.hwnd;
    const RECT oldRect = window->rect;
    const bool wasVisible = window->visible;
    const UINT flags = request.flags;
    RECT rect = oldRect;
    // A move keeps the old size: with rect {10,10,110,60} and x 200, y 0, width 100 and height 50
    // give {200,0,300,50}.
    if ((flags & SWP_NOMOVE) == 0) {
        const std::int64_t width = std::int64_t{rect.right} - rect.left;
        const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
        rect.left = ClampCoordinate(request.x);
        rect.top = ClampCoordinate(request.y);
        rect.right = ClampCoordinate(rect.left + width);
        rect.bottom = ClampCoordinate(rect.top + height);
    }
    // Negative sizes become zero: cx -5 makes right equal to left, an empty window that Damage and
    // Expose then pass over.
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = ClampCoordinate(std::int64_t{rect.left} + std::max(0, request.cx));
        rect.bottom = ClampCoordinate(std::int64_t{rect.top} + std::max(0, request.cy));
    }
    window->rect = rect;
    bool restacked = false;
    if ((flags & SWP_NOZORDER) == 0) {
        // order_ is copied so restacked can report whether any case actually moved something.
        const auto before = order_;
        switch (request.insertAfter) {
            case -1:  // HWND_TOPMOST
                window->topmost = true;
                Raise(hwnd);
                break;
            // A window that is not topmost is left where it is; one that was is raised to the top
            // of the ordinary band.
            case -2:  // HWND_NOTOPMOST: behind every topmost window
                if (window->topmost) {
                    window->topmost = false;
                    Raise(hwnd);
                }
                break;
            case 0:  // HWND_TOP
                Raise(hwnd);
                break;
            case 1:  // HWND_BOTTOM
                window->topmost = false;
                order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
                order_.push_back(hwnd);
                break;
            // Any other value names a window to place this one directly below. Unknown handles and
            // the window itself leave the order as it was. NormaliseBands may still move the
            // window into its own band.
            default: {
                const auto after = static_cast<std::uint32_t>(request.insertAfter);
                if (after != hwnd && Find(after) != nullptr) {
                    order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
                    order_.insert(std::find(order_.begin(), order_.end(), after) + 1, hwnd);
                }
                break;
            }
        }
        NormaliseBands();
        restacked = before != order_;
    }
    // These flags set visibility directly without going through ShowWindow; when both are given,
    // showing wins.
    if ((flags & SWP_SHOWWINDOW) != 0) {
        window->visible = true;
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        window->visible = false;
    }
    const bool visible = window->visible;
    const bool geometryChanged = std::memcmp(&rect, &oldRect, sizeof rect) != 0;
    if (geometryChanged) {
        Changed(protocol::TraceKind::kMove, hwnd);
    }
    if (restacked) {
        Changed(protocol::TraceKind::kZOrder, hwnd);
    }
    if (visible != wasVisible) {
        Changed(visible ? protocol::TraceKind::kShow : protocol::TraceKind::kHide, hwnd);
    }
    // The old area is exposed below only if the window left it, either by moving or hiding. Damage
    // also covers a pure restack.
    if (wasVisible && (!visible || geometryChanged)) {
        ExposeBelow(hwnd, oldRect);
    }
    if (wasVisible && (geometryChanged || !visible || restacked)) {
        Damage(oldRect);
    }
    if (visible && (!wasVisible || geometryChanged || restacked)) {
        Damage(rect);
    }
    // The window is asked to paint itself only when newly shown or grown in width or height. A
    // pure move or shrink sends no expose to it.
    if (visible && (!wasVisible || rect.right - rect.left > oldRect.right - oldRect.left ||
                    rect.bottom - rect.top > oldRect.bottom - oldRect.top)) {
        Expose(hwnd, rect);
    }
    // Hiding the foreground window passes activation on. Otherwise a visible window is activated
    // unless SWP_NOACTIVATE is set, even when nothing else changed.
    if (wasVisible && !visible && foreground_ == hwnd) {
        ActivateNextAfter(hwnd);
    } else if (visible && (flags & SWP_NOACTIVATE) == 0) {
        Activate(hwnd, WA_ACTIVE);
    }
    return Ok();
}

// Searches top-first, so the highest matching window wins; matching ignores case. Returns 0 when
// nothing matches.
std::uint32_t WindowManager::FindWindow(const protocol::FindWindow& request) const {
    for (const std::uint32_t hwnd : order_) {
        const Window& window = windows_.at(hwnd);
        if ((request.anyClass || SameText(window.className, request.className)) &&
            (request.anyTitle || SameText(window.title, request.title))) {
            return hwnd;
        }
    }
    return 0;
}

protocol::Ack WindowManager::SetForeground(std::uint32_t hwnd) {
    if (Find(hwnd) == nullptr) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    Activate(hwnd, WA_ACTIVE);
    return Ok();
}

// Raising an ordinary window places it just below the topmost band, not above it.
void WindowManager::Raise(std::uint32_t hwnd) {
    order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
    order_.insert(order_.begin(), hwnd);
    NormaliseBands();
}

// stable_partition keeps the relative order inside each band, so only windows in the wrong band
// move.
void WindowManager::NormaliseBands() {
    std::stable_partition(order_.begin(), order_.end(),
                          [&](std::uint32_t h) { return windows_.at(h).topmost; });
}

// WM_ACTIVATE goes to the window losing activation, then to the one gaining
// it. Both are sent without waiting for the answers: a process that caused
// the activation receives them, in this order, before the reply to its own
// request, which is what makes them synchronous for it.
void WindowManager::Activate(std::uint32_t hwnd, WORD state) {
    // The stacking change comes before the foreground check, so calling this for the current
    // foreground window still brings it to the front and repaints it.
    Window* window = FindMutable(hwnd);
    if (window == nullptr) {
        return;
    }
    // Computed before Raise, since after it the window may be front, or just below the topmost
    // band.
    const bool raised = order_.empty() || order_.front() != hwnd;
    Raise(hwnd);
    if (raised && window->visible) {
        Damage(window->rect);
    }
    if (foreground_ == hwnd) {
        return;
    }
    const std::uint32_t previous = foreground_;
    foreground_ = hwnd;
    Changed(protocol::TraceKind::kActivate, hwnd, previous);
    auto otherFor = [&](std::uint32_t receiver, std::uint32_t other) -> LPARAM {
        const Window* a = Find(receiver);
        const Window* b = Find(other);
        // Across processes the other window is not given, as on the unit.
        return (a != nullptr && b != nullptr && a->owner == b->owner) ? other : 0;
    };
    // previous may already be destroyed, so it is checked before sending it WA_INACTIVE.
    if (previous != 0 && Find(previous) != nullptr) {
        SystemSend(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), otherFor(previous, hwnd));
    }
    SystemSend(hwnd, WM_ACTIVATE, MAKEWPARAM(state, 0), otherFor(hwnd, previous));
}

// leaving is skipped by handle, so 0 picks the first visible window in stacking order. Hidden
// windows are passed over.
void WindowManager::ActivateNextAfter(std::uint32_t leaving) {
    for (const std::uint32_t hwnd : order_) {
        if (hwnd != leaving && windows_.at(hwnd).visible) {
            Activate(hwnd, WA_ACTIVE);
            return;
        }
    }
    // With no other visible window, the one leaving still loses activation and is told so. After
    // this, no window is in the foreground.
    if (leaving != 0 && foreground_ == leaving) {
        foreground_ = 0;
        SystemSend(leaving, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    }
}

// These sends carry no callback and no sender pid: they use no quota and cannot be given up. They
// still count in the target's sendsWaiting until SendDone, so an unanswered WM_ACTIVATE makes its
// peer look hung.
void WindowManager::SystemSend(std::uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* window = Find(hwnd);
    Peer* peer = PeerOf(hwnd);
    if (window == nullptr || peer == nullptr) {
        return;
    }
    const std::uint32_t id = nextSendId_++;
    AddPending(id, PendingSend{window->owner, nullptr, Now(), false, 0});
    protocol::SendEvent event;
    event.sendId = id;
    event.hwnd = hwnd;
    event.message = message;
    event.wParam = wParam;
    event.lParam = lParam;
    if (route_ != nullptr) {
        route_->SendStarted(0, event, false);
    }
    peer->Sent(event);
}

// Changes to handles that are no longer known are not traced, which is why callers trace before
// Forget.
void WindowManager::Changed(protocol::TraceKind kind, std::uint32_t hwnd, std::uint32_t other) {
    if (route_ != nullptr) {
        if (const Window* window = Find(hwnd)) {
            route_->WindowChanged(kind, *window, other);
        }
    }
}

bool WindowManager::PostTo(std::uint32_t hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                           QueueLimit limit, PeerId from, protocol::TraceKind kind,
                           bool broadcast) {
    // The event is built before the lookup so that refusals are traced with the same contents as
    // deliveries.
    const protocol::PostedEvent event{hwnd, message, wParam, lParam, GetTickCount()};
    auto trace = [&](protocol::TraceOutcome outcome) {
        if (route_ != nullptr) {
            route_->Posted(from, kind, event, outcome, broadcast);
        }
    };
    const Window* window = Find(hwnd);
    const auto owner = window != nullptr ? peers_.find(window->owner) : peers_.end();
    if (owner == peers_.end()) {
        trace(protocol::TraceOutcome::kNoWindow);
        return false;
    }
    // Only kApply enforces kPostedMessageLimit. With kIgnore, input and hot keys are counted but
    // never refused.
    if (limit == QueueLimit::kApply && owner->second.queuedPosts >= kPostedMessageLimit) {
        trace(protocol::TraceOutcome::kRefused);
        return false;
    }
    // Counted before the peer hears of it: a peer may take it at once.
    if (owner->second.queuedPosts++ == 0) {
        owner->second.postsQueuedSince = Now();
    }
    owner->second.peer->Posted(event);
    trace(protocol::TraceOutcome::kDone);
    return true;
}

// Any report, even of zero posts, refreshes lastTook and so delays the hang verdict. For example,
// queuedPosts 3 and count 5 leave 0.
void WindowManager::PostsTaken(PeerId peer, std::uint32_t count) {
    const auto it = peers_.find(peer);
    if (it != peers_.end()) {
        // A client cannot report more than it was given back into the quota.
        it->second.queuedPosts -= std::min<std::size_t>(count, it->second.queuedPosts);
        it->second.lastTook = Now();
    }
}

std::size_t WindowManager::QueuedPosts(PeerId peer) const {
    const auto it = peers_.find(peer);
    return it == peers_.end() ? 0 : it->second.queuedPosts;
}

protocol::Ack WindowManager::Post(const protocol::Post& request, PeerId from) {
    if (request.target == kBroadcast) {
        // Every window whose queue has room gets it; one with a full queue
        // is passed over, and the caller learns of it as a post to that
        // window alone would tell it.
        const std::vector<std::uint32_t> targets = order_;
        bool refused = false;
        for (const std::uint32_t hwnd : targets) {
            if (Find(hwnd) != nullptr &&
                !PostTo(hwnd, request.message, request.wParam, request.lParam, QueueLimit::kApply,
                        from, protocol::TraceKind::kPost, true)) {
                refused = true;
            }
        }
        return refused ? Fail(ERROR_NOT_ENOUGH_QUOTA) : Ok();
    }
    // Both failures return false, so the error is chosen by whether the window still exists.
    if (!PostTo(request.target, request.message, request.wParam, request.lParam, QueueLimit::kApply,
                from, protocol::TraceKind::kPost)) {
        return Fail(Find(request.target) == nullptr ? ERROR_INVALID_WINDOW_HANDLE
                                                    : ERROR_NOT_ENOUGH_QUOTA);
    }
    return Ok();
}

void WindowManager::Send(PeerId from, const protocol::Send& request, SendCallback done,
                         bool abortIfHung) {
    // The snapshot is shared by every callback in the chain, so it lives until the last window has
    // been visited.
    if (request.target == kBroadcast) {
        auto targets = std::make_shared<std::vector<std::uint32_t>>(order_);
        SendNextBroadcast(targets, 0, request, from, std::move(done), abortIfHung);
        return;
    }
    const Window* window = Find(request.target);
    Peer* peer = PeerOf(request.target);
    if (window == nullptr || peer == nullptr) {
        if (route_ != nullptr) {
            route_->SendNotDelivered(from, request);
        }
        done(NotDelivered());
        return;
    }
    // A hung target fails at once with ERROR_TIMEOUT, and no pending entry is made.
    if (abortIfHung && IsHungPeer(window->owner)) {
        done(GivenUp());  // not even delivered, as the platform does
        return;
    }
    const std::uint32_t senderPid = PeerPid(from);
    // Each sending process may have at most kPendingSendLimit sends waiting; senders without a pid
    // have no limit.
    if (senderPid != 0 && PendingSendsOf(senderPid) >= kPendingSendLimit) {
        done(protocol::SendOutcome{false, ERROR_NOT_ENOUGH_QUOTA, 0});
        return;
    }
    const std::uint32_t id = nextSendId_++;
    AddPending(id, PendingSend{window->owner, std::move(done), Now(), abortIfHung, senderPid});
    protocol::SendEvent event;
    event.sendId = id;
    event.hwnd = request.target;
    event.message = request.message;
    event.wParam = request.wParam;
    event.lParam = request.lParam;
    event.copyData = request.copyData;
    event.dwData = request.dwData;
    event.data = request.data;
    event.sender = request.sender;
    if (route_ != nullptr) {
        route_->SendStarted(from, event, broadcasting_);
    }
    peer->Sent(event);
}

// A broadcast send visits every window in turn, each answer releasing the next.
void WindowManager::SendNextBroadcast(std::shared_ptr<std::vector<std::uint32_t>> targets,
                                      std::size_t index, protocol::Send request, PeerId from,
                                      SendCallback done, bool abortIfHung) {
    // Windows destroyed since the snapshot are skipped. When none remain, the caller gets a result
    // of 0, whatever the individual answers were.
    while (index < targets->size() && Find((*targets)[index]) == nullptr) {
        ++index;
    }
    if (index >= targets->size()) {
        done(Answered(0));
        return;
    }
    protocol::Send one = request;
    one.target = (*targets)[index];
    // The flag is only true during this call, so the trace of this target's SendStarted is marked
    // as part of a broadcast. Each answer's outcome is ignored; failures also move on to the next
    // window, sometimes before Send returns.
    broadcasting_ = true;
    Send(
        from, one,
        [this, targets, index, request, from, done, abortIfHung](const protocol::SendOutcome&) {
            SendNextBroadcast(targets, index + 1, request, from, done, abortIfHung);
        },
        abortIfHung);
    broadcasting_ = false;
}

void WindowManager::SendDone(PeerId peer, std::uint32_t sendId, std::int64_t result) {
    // The peer is marked as taking messages even when the answer is stale, since answering shows
    // it is running.
    NoteTaking(peer);
    const auto it = pending_.find(sendId);
    if (it == pending_.end() || it->second.target != peer) {
        return;  // stale or not this peer's to answer
    }
    // done may be empty: system sends never have one, and AbortHungSends takes it when it gives
    // up.
    SendCallback done = RemovePending(it).done;
    if (route_ != nullptr) {
        route_->SendEnded(sendId, protocol::TraceOutcome::kDone, result);
    }
    if (done) {
        done(Answered(result));
    }
}

void WindowManager::NoteTaking(PeerId peer) {
    if (const auto it = peers_.find(peer); it != peers_.end()) {
        it->second.lastTook = Now();
    }
}

// Returns the start of the peer's oldest unmet obligation, either the first queued post or the
// oldest waiting send, moved forward to lastTook. Empty when nothing waits. Example: posts queued
// at 1000, send waiting since 1500, last take at 3000 gives 3000.
std::optional<std::uint64_t> WindowManager::WaitingSince(PeerId peer) const {
    const auto info = peers_.find(peer);
    if (info == peers_.end()) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> since;
    if (info->second.queuedPosts > 0) {
        since = info->second.postsQueuedSince;
    }
    // Ids grow with time: the first waiting send is the oldest.
    if (!info->second.sendsWaiting.empty()) {
        const std::uint64_t oldest = pending_.at(*info->second.sendsWaiting.begin()).since;
        if (!since || oldest < *since) {
            since = oldest;
        }
    }
    if (!since) {
        return std::nullopt;
    }
    // Whatever it took since then shows it still takes its messages.
    return std::max(*since, info->second.lastTook);
}

// Hung once the wait has lasted kHungAppTimeoutMs; a peer with nothing waiting is never hung.
bool WindowManager::IsHungPeer(PeerId peer) const {
    const auto since = WaitingSince(peer);
    return since && Now() - *since >= kHungAppTimeoutMs;
}

bool WindowManager::IsHung(std::uint32_t hwnd) const {
    const Window* window = Find(hwnd);
    return window != nullptr && IsHungPeer(window->owner);
}

// abortableSends lets peers with nothing to give up skip the hang check. Each given-up send is
// uncounted here, so RemovePending, seeing done empty, won't uncount it again.
void WindowManager::AbortHungSends() {
    std::vector<SendCallback> givenUp;
    for (auto& [peer, info] : peers_) {
        if (info.abortableSends == 0 || !IsHungPeer(peer)) {
            continue;
        }
        for (const std::uint32_t id : info.sendsWaiting) {
            PendingSend& send = pending_.at(id);
            if (send.abortIfHung && send.done) {
                // The entry stays until the target answers: it still has to
                // take the message, and so still counts as not taking its
                // messages.
                givenUp.push_back(std::move(send.done));
                send.done = nullptr;
                --info.abortableSends;
            }
        }
    }
    // Callbacks run only after the loops, because one may start new sends and change peers_ or
    // pending_.
    for (auto& done : givenUp) {
        done(GivenUp());
    }
}

// Only peers with sends that can still be given up matter; the result is the earliest time any of
// them could become hung.
std::optional<std::uint64_t> WindowManager::NextHungCheck() const {
    std::optional<std::uint64_t> next;
    for (const auto& [peer, info] : peers_) {
        if (info.abortableSends == 0) {
            continue;
        }
        if (const auto since = WaitingSince(peer)) {
            const std::uint64_t due = *since + kHungAppTimeoutMs;
            if (!next || due < *next) {
                next = due;
            }
        }
    }
    return next;
}

// Only the owner may change a window's hook. Removing first keeps the list free of duplicates and
// makes disabling a plain removal.
protocol::Ack WindowManager::ShellHook(PeerId peer, const protocol::ShellHook& request) {
    const Window* window = Find(request.hwnd);
    if (window == nullptr || window->owner != peer) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    std::erase(shellHooks_, request.hwnd);
    if (request.enable) {
        // The shell hook message is registered on first use; later registrations of the name would
        // return the same id anyway.
        if (shellHookMessage_ == 0) {
            shellHookMessage_ = RegisterMessage(kShellHookName);
        }
        shellHooks_.push_back(request.hwnd);
    }
    return Ok();
}

// Posted, as the platform does, and like input never refused for a full
// queue: a window that asked to hear of windows coming and going must not
// miss one.
void WindowManager::NotifyShellHooks(std::uint32_t code, std::uint32_t hwnd) {
    // Copied because each post reaches a peer, and the list may change meanwhile. The window the
    // news is about never gets it.
    const std::vector<std::uint32_t> hooks = shellHooks_;
    for (const std::uint32_t hook : hooks) {
        if (hook != hwnd) {
            PostTo(hook, shellHookMessage_, code, static_cast<LPARAM>(hwnd));
        }
    }
}

// MOD_KEYUP is ignored when comparing combinations, so the same key and modifiers cannot be
// claimed twice, with or without it. Re-registering an existing (hwnd, id) is exempt from the
// clash check and updates that entry in place.
protocol::Ack WindowManager::RegisterHotKey(PeerId peer, const protocol::RegisterHotKey& request) {
    const Window* window = Find(request.hwnd);
    if (window == nullptr || window->owner != peer) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    // Clashes are checked over every entry before anything is changed, so a refused request leaves
    // the table untouched.
    const std::uint32_t combination = request.modifiers & ~MOD_KEYUP;
    for (HotKey& key : hotKeys_) {
        if (key.hwnd == request.hwnd && key.id == request.id) {
            continue;
        }
        if (key.virtualKey == request.virtualKey && (key.modifiers & ~MOD_KEYUP) == combination) {
            return Fail(ERROR_HOTKEY_ALREADY_REGISTERED);
        }
    }
    for (HotKey& key : hotKeys_) {
        if (key.hwnd == request.hwnd && key.id == request.id) {
            key.modifiers = request.modifiers;
            key.virtualKey = request.virtualKey;
            return Ok();
        }
    }
    hotKeys_.push_back(HotKey{request.hwnd, request.id, request.modifiers, request.virtualKey});
    return Ok();
}

protocol::Ack WindowManager::UnregisterHotKey(PeerId peer,
                                              const protocol::UnregisterHotKey& request) {
    const Window* window = Find(request.hwnd);
    if (window == nullptr || window->owner != peer) {
        return Fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    const auto it = std::find_if(hotKeys_.begin(), hotKeys_.end(), [&](const HotKey& k) {
        return k.hwnd == request.hwnd && k.id == request.id;
    });
    if (it == hotKeys_.end()) {
        return Fail(ERROR_HOTKEY_NOT_REGISTERED);
    }
    hotKeys_.erase(it);
    return Ok();
}

// Returns the previous capture window, or 0. A refused request also returns 0 and leaves the
// capture as it was.
std::uint32_t WindowManager::SetCapture(PeerId peer, std::uint32_t hwnd) {
    const Window* window = Find(hwnd);
    if (window == nullptr || window->owner != peer) {
        return 0;
    }
    const std::uint32_t previous = capture_;
    capture_ = hwnd;
    return previous;
}

// Succeeds even when the caller holds no capture; only the owner's capture is cleared.
protocol::Ack WindowManager::ReleaseCapture(PeerId peer) {
    const Window* window = Find(capture_);
    if (window != nullptr && window->owner == peer) {
        capture_ = 0;
    }
    return Ok();
}

// order_ is top-first, so the first visible window containing the point is the one on top.
void WindowManager::Pointer(bool down, int x, int y) {
    std::uint32_t under = 0;
    for (const std::uint32_t hwnd : order_) {
        const Window& window = windows_.at(hwnd);
        if (window.visible && Contains(window.rect, x, y)) {
            under = hwnd;
            break;
        }
    }
    // Capture holds the pointer for the capturing program's own windows, but
    // over another program's window only while the button is down, as the
    // platform has it: a press there goes to that window and ends the
    // capture. A program that keeps its capture after hiding its window
    // (the player does) must not take the taps meant for the shell.
    const Window* captured = Find(capture_);
    if (captured != nullptr && down && under != 0 && windows_.at(under).owner != captured->owner) {
        capture_ = 0;
        captured = nullptr;
    }
    // Without capture, or after it ends, the window under the point receives the event; a point
    // over nothing is dropped.
    const std::uint32_t target = captured != nullptr ? capture_ : under;
    if (target == 0) {
        return;
    }
    // Only presses activate, with WA_CLICKACTIVE, and only a window not already in front.
    if (down && foreground_ != target) {
        Activate(target, WA_CLICKACTIVE);
    }
    const Window* window = Find(target);
    if (window == nullptr) {
        return;
    }
    // Client offsets are cut to 16 signed bits, so a point 3 pixels left of a captured window
    // gives 0xFFFD in the low word.
    const auto cx = static_cast<WORD>(static_cast<std::int16_t>(x - window->rect.left));
    const auto cy = static_cast<WORD>(static_cast<std::int16_t>(y - window->rect.top));
    PostTo(target, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? kLeftButton : 0,
           MAKELPARAM(cx, cy));
}

void WindowManager::Key(std::uint32_t virtualKey, bool down) {
    // The unit's keys carry no modifiers, so only combinations without any
    // match; a hot key claims its key whichever window has the focus.
    for (const HotKey& key : hotKeys_) {
        if (key.virtualKey == virtualKey && (key.modifiers & ~MOD_KEYUP) == 0) {
            if (down) {
                // On press the low word carries the modifiers without MOD_KEYUP; on release the
                // modifiers go as registered, MOD_KEYUP included. The key is in the high word.
                PostTo(key.hwnd, WM_HOTKEY, static_cast<WPARAM>(key.id),
                       MAKELPARAM(static_cast<WORD>(key.modifiers & ~MOD_KEYUP),
                                  static_cast<WORD>(virtualKey)),
                       QueueLimit::kIgnore, 0, protocol::TraceKind::kHotKey);
            } else if ((key.modifiers & MOD_KEYUP) != 0) {
                PostTo(key.hwnd, WM_HOTKEY, static_cast<WPARAM>(key.id),
                       MAKELPARAM(static_cast<WORD>(key.modifiers), static_cast<WORD>(virtualKey)),
                       QueueLimit::kIgnore, 0, protocol::TraceKind::kHotKey);
            }
            return;
        }
    }
    // Keys without a hot key go to the foreground window, and nowhere when there is none.
    if (foreground_ != 0) {
        PostTo(foreground_, down ? WM_KEYDOWN : WM_KEYUP, virtualKey,
               down ? kKeyDownLParam : kKeyUpLParam);
    }
}

// Damage is clipped to the screen, and nothing is reported if it lies wholly off screen.
void WindowManager::Damage(const RECT& area) {
    const RECT screen{0, 0, screenWidth_, screenHeight_};
    const RECT clipped = Intersect(area, screen);
    if (observer_ != nullptr && !Empty(clipped)) {
        observer_->ScreenDamaged(clipped);
    }
}

// Converts the screen area to window-relative coordinates. A window at {100,50,300,250} exposed by
// {0,0,150,100} overlaps at {100,50,150,100} and is asked to paint {0,0,50,50}.
void WindowManager::Expose(std::uint32_t hwnd, const RECT& screenArea) {
    const Window* window = Find(hwnd);
    Peer* peer = PeerOf(hwnd);
    if (window == nullptr || peer == nullptr) {
        return;
    }
    const RECT part = Intersect(screenArea, window->rect);
    if (Empty(part)) {
        return;
    }
    const RECT client{part.left - window->rect.left, part.top - window->rect.top,
                      part.right - window->rect.left, part.bottom - window->rect.top};
    peer->Exposed(protocol::ExposeEvent{hwnd, client});
}

// Windows below `hwnd` that the area uncovers are asked to paint it.
void WindowManager::ExposeBelow(std::uint32_t hwnd, const RECT& area) {
    // Entries after the window in order_ are below it. Each gets the whole area, trimmed to its
    // own rect by Expose, even if windows in between still cover part of it.
    const auto self = std::find(order_.begin(), order_.end(), hwnd);
    if (self == order_.end()) {
        return;
    }
    for (auto it = self + 1; it != order_.end(); ++it) {
        const Window& window = windows_.at(*it);
        if (window.visible && !Empty(Intersect(window.rect, area))) {
            Expose(*it, area);
        }
    }
}

// Reverse of order_, so the first entry is the lowest window and the last the highest.
std::vector<const Window*> WindowManager::WindowsBottomUp() const {
    std::vector<const Window*> list;
    list.reserve(order_.size());
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        list.push_back(&windows_.at(*it));
    }
    return list;
}

// Entries follow stacking order, top first, each with its owner's pid and process name; both are
// empty or zero for an owner no longer connected.
std::vector<protocol::WindowEntry> WindowManager::List() const {
    std::vector<protocol::WindowEntry> list;
    for (const std::uint32_t hwnd : order_) {
        const Window& window = windows_.at(hwnd);
        protocol::WindowEntry entry;
        entry.hwnd = hwnd;
        entry.className = window.className;
        entry.title = window.title;
        entry.rect = window.rect;
        entry.visible = window.visible;
        entry.topmost = window.topmost;
        entry.foreground = hwnd == foreground_;
        entry.pid = PeerPid(window.owner);
        entry.process = PeerName(window.owner);
        list.push_back(entry);
    }
    return list;
}

}  // namespace platform::window

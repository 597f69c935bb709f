/*
 * Connects the process to the window server through a Link and keeps the client side of windowing:
 * window classes, its own windows with their shared pixel surfaces, timers and a queue of posted
 * messages. Calls on the client thread go to the server as requests, or to local window procedures
 * when the window is this process's. Events from the server arrive through OnPosted, OnSent and
 * OnExposed while the link is pumped. NextMessage serves quit, then posts, then paints, then
 * timers. Posts that came from the server are counted, and the number taken is reported back in
 * batches.
 */
#include "platform/window/client.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/memory_pages.h"
#include "platform/window/queue_limit.h"
#include "platform/window/socket_link.h"

namespace platform::window {

namespace {

// Taken posts are reported in batches of this many while the window manager
// has more of them queued here; a drained queue is reported at once.
constexpr std::uint32_t kTakenPostsReportBatch = 64;
// ...and a smaller batch once this much unit time has passed, so that a
// process working slowly through a long queue never looks hung to the
// window manager (which waits five seconds before it says so).
constexpr std::uint64_t kTakenPostsReportIntervalMs = 1000;

std::string& ProcessName() {
    // Starts as the program's short invocation name. SetProcessName replaces it, and
    // EnsureConnected passes it to SocketLink::Connect.
    static std::string name = program_invocation_short_name;
    return name;
}

// Class names compare without regard to case, as window texts do.
std::u16string ClassKey(std::u16string_view name) {
    // Only ASCII A–Z are folded, so "MyWnd" and "MYWND" share the key "mywnd", while non-ASCII
    // letters keep their case.
    std::u16string key(name);
    for (char16_t& c : key) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + 0x20);
        }
    }
    return key;
}

bool EmptyRect(const RECT& r) {
    // Because right and bottom are exclusive, {0,0,0,5} is empty, and so is any rectangle whose
    // edges are reversed.
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Union(const RECT& a, const RECT& b) {
    // Gives the bounding box, including any gap between the two rectangles: {0,0,10,10} and
    // {20,5,30,15} give {0,0,30,15}.
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Sends the process's debug text to the unit's system log and to standard
// error. The log line's process and time are the server's to add.
class WindowServerLogSink final : public LogSink {
public:
    void Write(std::u16string_view text) override {
        standardError_.Write(text);
        Client::Get().Notify(protocol::Log{std::u16string(text)});
    }

private:
    StderrLogSink standardError_;
};

}  // namespace

Surface::Surface() {
    // Failure at any step leaves pixels_ null, and CreateWindow then refuses the window through
    // ok().
    fd_ = memfd_create("kv-window-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The server maps the file for the life of the window: it keeps its size.
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(kSurfaceBytes)) != 0 ||
        fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        return;
    }
    void* map = mmap(nullptr, kSurfaceBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map != MAP_FAILED) {
        pixels_ = static_cast<std::uint16_t*>(map);
    }
}

void Surface::Prepare(int rows) {
    // Only rows not yet prepared are passed on, and preparedRows_ only grows. Prepare(100) then
    // Prepare(300) covers rows 100..299 the second time, and a later Prepare(50) does nothing.
    rows = std::clamp(rows, 0, kSurfaceHeight);
    if (pixels_ == nullptr || rows <= preparedRows_) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(kSurfaceWidth) * sizeof(std::uint16_t);
    PrepareForWriting(reinterpret_cast<std::uint8_t*>(pixels_) + preparedRows_ * rowBytes,
                      static_cast<std::size_t>(rows - preparedRows_) * rowBytes);
    preparedRows_ = rows;
}

Surface::~Surface() {
    if (pixels_ != nullptr) {
        munmap(pixels_, kSurfaceBytes);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

// The constructing thread becomes the client thread until Install names another.
Client::Client() : thread_(std::this_thread::get_id()) {}

Client& Client::Get() {
    static Client* client = new Client();  // lives until the process ends
    return *client;
}

void Client::Install(std::unique_ptr<Link> link) {
    // Resets every table and takes the given link. Setting triedConnect_ keeps EnsureConnected
    // from opening a socket of its own. The posted queue and its counters are cleared under
    // queueMutex_, as every access to them is.
    Client& client = Get();
    client.windows_.clear();
    client.timers_.clear();
    {
        std::lock_guard lock(client.queueMutex_);
        client.posted_.clear();
        client.deliveredQueued_ = 0;
        client.takenUnreported_ = 0;
    }
    client.quit_.reset();
    client.classes_.clear();
    client.link_ = std::move(link);
    client.triedConnect_ = true;
    client.thread_ = std::this_thread::get_id();
    if (client.link_) {
        client.link_->SetSink(&client);
    }
}

void Client::SetProcessName(std::string name) {
    ProcessName() = std::move(name);
}

bool Client::EnsureConnected() {
    // A connection is tried at most once per process. After a failure this answers false without
    // retrying. The log sink is static so that it outlives every use, and it is installed only
    // when a link was made.
    if (!link_ && !triedConnect_) {
        triedConnect_ = true;
        link_ = SocketLink::Connect(ProcessName());
        if (link_) {
            link_->SetSink(this);
            static WindowServerLogSink sink;
            InstallLogSink(&sink);
        }
    }
    return link_ && link_->Connected();
}

bool Client::Connected() {
    return EnsureConnected();
}

bool Client::OnClientThread() const {
    return std::this_thread::get_id() == thread_;
}

Client::LocalWindow* Client::Local(HWND hwnd) {
    const auto it = windows_.find(HwndValue(hwnd));
    return it == windows_.end() ? nullptr : &it->second;
}

bool Client::IsLocal(HWND hwnd) {
    return Local(hwnd) != nullptr;
}

UINT Client::RegisterMessage(std::u16string_view name) {
    // An empty name is refused here, without a round trip. A failed request also yields 0.
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto reply = Call(protocol::RegisterMessage{std::u16string(name)});
    return reply ? reply->value : 0;
}

std::vector<UINT> Client::RegisterMessages(const std::vector<std::u16string_view>& names) {
    // The result lines up with names, and empty names stay 0. asked maps each reply back to its
    // name: for {"a","","b"}, asked is {0,2}, so replies[1] fills numbers[2]. All requests go out
    // together through CallAll.
    std::vector<UINT> numbers(names.size(), 0);
    if (!EnsureConnected()) {
        return numbers;
    }
    std::vector<Link::Request> requests;
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            continue;
        }
        const std::uint32_t seq = NextSeq();
        requests.emplace_back(
            protocol::Encode(protocol::RegisterMessage{std::u16string(names[i])}, seq), seq);
        asked.push_back(i);
    }
    const auto replies = link_->CallAll(requests);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        protocol::RegisterMessage::Reply reply;
        if (replies[i] && protocol::Decode(*replies[i], reply)) {
            numbers[asked[i]] = reply.value;
        }
    }
    return numbers;
}

bool Client::RegisterClass(const WNDCLASSW& windowClass) {
    if (windowClass.lpszClassName == nullptr || windowClass.lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Classes live only in this process. The server is never told of them, and CreateWindow looks
    // them up here.
    const auto key = ClassKey(windowClass.lpszClassName);
    if (classes_.count(key) != 0) {
        SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
        return false;
    }
    classes_[key] = WindowClass{windowClass.lpfnWndProc};
    return true;
}

HWND Client::CreateWindow(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x,
                          int y, int width, int height, LPVOID param) {
    if (className == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto cls = classes_.find(ClassKey(className));
    if (cls == classes_.end()) {
        SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
        return nullptr;
    }
    // The surface is made before the server is asked, because its descriptor travels with the
    // CreateWindow request.
    auto surface = std::make_unique<Surface>();
    if (!surface->ok()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    protocol::CreateWindow request;
    request.className = className;
    request.title = title != nullptr ? title : u"";
    // A negative width or height becomes 0 in the server's rectangle and in the tracked height.
    // WM_CREATE still sees the values as given.
    request.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    request.visible = false;  // shown after WM_CREATE, as the platform does
    request.topmost = (exStyle & WS_EX_TOPMOST) != 0;
    const auto reply = Call(request, surface->fd());
    if (!reply || reply->hwnd == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const HWND hwnd = HwndFromValue(reply->hwnd);
    // The local entry must exist before WM_CREATE, because CallProc finds the procedure through
    // it.
    LocalWindow& window = windows_[reply->hwnd];
    window.hwnd = hwnd;
    window.proc = cls->second.proc;
    window.title = request.title;
    window.height = std::max(0, height);
    window.surface = std::move(surface);

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.style = static_cast<LONG>(style);
    create.lpszName = title;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // A WM_CREATE answer of -1 tears the window down again, WM_DESTROY included.
    if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    // The WM_CREATE handler may already have destroyed the window, so it is looked up again before
    // showing.
    if ((style & WS_VISIBLE) != 0 && Local(hwnd) != nullptr) {
        Show(hwnd, SW_SHOW);
    }
    return hwnd;
}

bool Client::DestroyWindow(HWND hwnd) {
    // Only this process's windows can be destroyed. A window that exists elsewhere gets access
    // denied; an unknown one gets an invalid handle.
    if (Local(hwnd) == nullptr) {
        SetLastError(Exists(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    CallProc(hwnd, WM_DESTROY, 0, 0);
    Call(protocol::DestroyWindow{HwndValue(hwnd)});
    // WM_DESTROY runs while the window is still local, so its procedure can still use it.
    DropWindow(hwnd);
    return true;
}

void Client::DropWindow(HWND hwnd) {
    // Removes the window together with its timers and queued posts. Posts that came from the
    // server move from deliveredQueued_ to takenUnreported_, so the server's count still balances.
    windows_.erase(HwndValue(hwnd));
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd; }),
                  timers_.end());
    {
        std::lock_guard lock(queueMutex_);
        for (const Queued& queued : posted_) {
            if (queued.msg.hwnd == hwnd && queued.delivered) {
                --deliveredQueued_;
                ++takenUnreported_;
            }
        }
        posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                                     [&](const Queued& q) { return q.msg.hwnd == hwnd; }),
                      posted_.end());
    }
    ReportTakenPosts();
}

void Client::ReportTakenPosts() {
    std::uint32_t count = 0;
    {
        std::lock_guard lock(queueMutex_);
        const std::uint64_t now = CurrentClock().NowMs();
        // Reporting is held back only while server posts remain queued, fewer than 64 are
        // unreported and less than a second has passed. With 5 taken, 10 still queued and 200 ms
        // elapsed, it waits; once the queue is empty, those 5 are reported at once.
        if (takenUnreported_ == 0 ||
            (deliveredQueued_ != 0 && takenUnreported_ < kTakenPostsReportBatch &&
             now - lastTakenReport_ < kTakenPostsReportIntervalMs)) {
            return;
        }
        count = std::exchange(takenUnreported_, 0);
        lastTakenReport_ = now;
    }
    // The notification is sent after the lock is released.
    Notify(protocol::PostsTaken{count});
}

bool Client::Exists(HWND hwnd) {
    // Own windows are answered without a round trip, and a null handle never exists.
    if (hwnd == nullptr) {
        return false;
    }
    if (Local(hwnd) != nullptr) {
        return true;
    }
    const auto info = Call(protocol::GetWindowInfo{HwndValue(hwnd)});
    return info && info->exists;
}

bool Client::IsVisible(HWND hwnd) {
    // Visibility always comes from the server, even for this process's own windows.
    const auto info = Call(protocol::GetWindowInfo{HwndValue(hwnd)});
    return info && info->exists && info->visible;
}

WNDPROC Client::Procedure(HWND hwnd) {
    LocalWindow* window = Local(hwnd);
    return window != nullptr ? window->proc : nullptr;
}

std::intptr_t Client::UserData(HWND hwnd) {
    LocalWindow* window = Local(hwnd);
    return window != nullptr ? window->userData : 0;
}

std::intptr_t Client::SetUserData(HWND hwnd, std::intptr_t value) {
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return std::exchange(window->userData, value);
}

HICON Client::Icon(HWND hwnd, bool big) {
    // Icons are only remembered here and never sent to the server.
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        return nullptr;
    }
    return big ? window->bigIcon : window->smallIcon;
}

HICON Client::SetIcon(HWND hwnd, bool big, HICON icon) {
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return std::exchange(big ? window->bigIcon : window->smallIcon, icon);
}

bool Client::SetText(HWND hwnd, std::u16string_view text) {
    // The server is asked first, and the local title changes only if it agrees, so Text stays in
    // step with the server.
    const auto reply = Call(protocol::SetWindowText{HwndValue(hwnd), std::u16string(text)});
    if (!reply || !reply->ok) {
        SetLastError(reply ? reply->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (LocalWindow* window = Local(hwnd)) {
        window->title = text;
    }
    return true;
}

std::optional<std::u16string> Client::Text(HWND hwnd) {
    if (LocalWindow* window = Local(hwnd)) {
        return window->title;
    }
    const auto info = Call(protocol::GetWindowInfo{HwndValue(hwnd)});
    if (!info || !info->exists) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return info->title;
}

bool Client::Show(HWND hwnd, int command) {
    // Before any showing command, the surface rows for the tracked height are prepared.
    if (LocalWindow* window = Local(hwnd); window != nullptr && command != SW_HIDE) {
        window->surface->Prepare(window->height);
    }
    const auto reply = Call(protocol::ShowWindow{HwndValue(hwnd), command});
    if (!reply || !reply->ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // A false result means either a failure, with the last error set, or a window that was hidden
    // before.
    return reply->wasVisible;
}

bool Client::SetPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    protocol::SetWindowPos request;
    request.hwnd = HwndValue(hwnd);
    // The insert-after handle is widened as a signed value, so negative special handles keep their
    // sign.
    request.insertAfter = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(insertAfter));
    request.x = x;
    request.y = y;
    request.cx = cx;
    request.cy = cy;
    request.flags = flags;
    // The local height follows cy unless SWP_NOSIZE is set, and this happens before the server
    // answers.
    if (LocalWindow* window = Local(hwnd)) {
        if ((flags & SWP_NOSIZE) == 0) {
            window->height = std::max(0, cy);
        }
        if ((flags & SWP_SHOWWINDOW) != 0) {
            window->surface->Prepare(window->height);
        }
    }
    const auto reply = Call(request);
    if (!reply || !reply->ok) {
        SetLastError(reply ? reply->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

std::optional<RECT> Client::Rect(HWND hwnd) {
    const auto info = Call(protocol::GetWindowInfo{HwndValue(hwnd)});
    if (!info || !info->exists) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return info->rect;
}

HWND Client::Find(LPCWSTR className, LPCWSTR title) {
    protocol::FindWindow request;
    // A null argument is sent as a flag, so "any" stays distinct from an empty string.
    request.anyClass = className == nullptr;
    request.className = className != nullptr ? className : u"";
    request.anyTitle = title == nullptr;
    request.title = title != nullptr ? title : u"";
    const auto reply = Call(request);
    return reply ? HwndFromValue(reply->hwnd) : nullptr;
}

HWND Client::Foreground() {
    const auto reply = Call(protocol::GetForeground{});
    return reply ? HwndFromValue(reply->hwnd) : nullptr;
}

bool Client::SetForeground(HWND hwnd) {
    const auto reply = Call(protocol::SetForeground{HwndValue(hwnd)});
    return reply && reply->ok;
}

bool Client::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    protocol::Post request{HwndValue(hwnd), message, wParam, static_cast<std::int64_t>(lParam)};
    if (!OnClientThread()) {
        // Other threads neither wait on the link nor read this thread's
        // window table: the post goes through the window manager, unanswered,
        // and comes back as an event if the window is ours. Unanswered means
        // such a post also cannot learn that a full queue refused it.
        Notify(request);
        if (!link_ || !link_->Connected()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // no window manager, so no window
            return false;
        }
        return true;
    }
    // On the client thread, a post to one of this process's own windows goes straight into the
    // local queue. It is not marked delivered, because the server never counted it. The queue is
    // capped at kPostedMessageLimit.
    if (hwnd != HWND_BROADCAST && Local(hwnd) != nullptr) {
        std::lock_guard lock(queueMutex_);
        if (posted_.size() >= kPostedMessageLimit) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return false;
        }
        posted_.push_back(
            Queued{MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}}, false});
        return true;
    }
    // Broadcasts and posts to other processes' windows are answered by the server.
    const auto reply = Call(request);
    if (!reply || !reply->ok) {
        SetLastError(reply ? reply->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool Client::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, UINT flags,
                  LRESULT* result) {
    *result = 0;
    // This process's own windows are called directly, with no round trip.
    if (hwnd != HWND_BROADCAST && Local(hwnd) != nullptr) {
        *result = CallProc(hwnd, message, wParam, lParam);  // own windows ignore the time-out
        return true;
    }
    protocol::Send request;
    request.target = HwndValue(hwnd);
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    if (message == WM_COPYDATA) {
        // The data travels by value; the pointer means nothing elsewhere.
        request.copyData = true;
        request.sender = HwndValue(reinterpret_cast<HWND>(wParam));
        // A null COPYDATASTRUCT sends no data and no dwData. A null lpData sends dwData alone.
        if (const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam)) {
            request.dwData = copy->dwData;
            if (copy->lpData != nullptr) {
                request.data.assign(static_cast<const char*>(copy->lpData), copy->cbData);
            }
        }
        // The pointer is zeroed, so the target never receives an address from this process.
        request.lParam = 0;
    }
    // Only a send that may give up on a hung target needs the window
    // manager's help; the time-out itself is kept here.
    std::optional<protocol::SendOutcome> outcome;
    // Both paths pass timeoutMs to Call, so the wait is bounded here either way.
    if ((flags & SMTO_ABORTIFHUNG) != 0) {
        outcome = Call(protocol::SendTimeout{request, flags}, -1, timeoutMs);
    } else if (const auto reply = Call(request, -1, timeoutMs)) {
        outcome = protocol::SendOutcome{reply->delivered, reply->error, reply->result};
    }
    if (!outcome) {
        // No answer in time, or no window manager any more: with it every
        // window is gone, and the send fails as one to a gone window.
        SetLastError(link_ && link_->Connected() ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!outcome->ok) {
        SetLastError(outcome->error);
        return false;
    }
    *result = static_cast<LRESULT>(outcome->result);
    return true;
}

bool Client::IsHung(HWND hwnd) {
    if (Local(hwnd) != nullptr) {
        return false;  // this thread is running: it is asking
    }
    const auto reply = Call(protocol::IsHungWindow{HwndValue(hwnd)});
    return reply && reply->hung;
}

bool Client::ShellHook(HWND hwnd, bool enable) {
    const auto reply = Call(protocol::ShellHook{HwndValue(hwnd), enable});
    if (!reply || !reply->ok) {
        SetLastError(reply ? reply->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

LRESULT Client::CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A window that is not local, or has no procedure, answers 0.
    LocalWindow* window = Local(hwnd);
    if (window == nullptr || window->proc == nullptr) {
        return 0;
    }
    return window->proc(hwnd, message, wParam, lParam);
}

void Client::OnPosted(const protocol::PostedEvent& event) {
    std::lock_guard lock(queueMutex_);
    // Server posts are queued as delivered and counted. TakePosted and DropWindow undo the count
    // as they remove them.
    posted_.push_back(Queued{MSG{HwndFromValue(event.hwnd),
                                 event.message,
                                 static_cast<WPARAM>(event.wParam),
                                 static_cast<LPARAM>(event.lParam),
                                 event.time,
                                 {0, 0}},
                             true});
    ++deliveredQueued_;
}

void Client::OnSent(const protocol::SendEvent& event) {
    const HWND hwnd = HwndFromValue(event.hwnd);
    LRESULT result = 0;
    // The reply is sent even when the window is not local, with a result of 0.
    if (Local(hwnd) != nullptr) {
        if (event.copyData) {
            // The COPYDATASTRUCT is rebuilt around event.data, which stays valid only while the
            // procedure runs. A sender of 0 gives a wParam of 0.
            COPYDATASTRUCT copy{
                event.dwData, static_cast<DWORD>(event.data.size()),
                event.data.empty() ? nullptr : const_cast<char*>(event.data.data())};
            result = CallProc(hwnd, WM_COPYDATA,
                              HwndFromValue(event.sender) != nullptr
                                  ? reinterpret_cast<WPARAM>(HwndFromValue(event.sender))
                                  : 0,
                              reinterpret_cast<LPARAM>(&copy));
        } else {
            result = CallProc(hwnd, event.message, static_cast<WPARAM>(event.wParam),
                              static_cast<LPARAM>(event.lParam));
        }
    }
    Notify(protocol::SendDone{event.sendId, static_cast<std::int64_t>(result)});
}

void Client::OnExposed(const protocol::ExposeEvent& event) {
    // Exposed areas always ask for an erase.
    Invalidate(HwndFromValue(event.hwnd), &event.rect, true);
}

std::optional<MSG> Client::TakePosted(HWND filter, bool remove) {
    std::lock_guard lock(queueMutex_);
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        // The first match in queue order wins. WM_QUIT passes any filter, so a filtered loop still
        // sees it. With remove false, the message is only peeked at.
        if (filter == nullptr || it->msg.hwnd == filter || it->msg.message == WM_QUIT) {
            MSG msg = it->msg;
            if (remove) {
                if (it->delivered) {
                    --deliveredQueued_;
                    ++takenUnreported_;
                }
                posted_.erase(it);
            }
            return msg;
        }
    }
    return std::nullopt;
}

std::optional<MSG> Client::TakePaint(HWND filter) {
    for (auto& [value, window] : windows_) {
        // The update area is not cleared here. Until TakeUpdate or Validate clears it, every call
        // returns a WM_PAINT for the same window again.
        if (window.update && (filter == nullptr || filter == window.hwnd)) {
            return MSG{window.hwnd, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        }
    }
    return std::nullopt;
}

std::optional<MSG> Client::TakeTimer(HWND filter, bool remove) {
    const std::uint64_t now = CurrentClock().NowMs();
    Timer* due = nullptr;
    for (Timer& timer : timers_) {
        // The earliest due timer wins. Its procedure pointer rides in lParam, for Dispatch to
        // call.
        if (timer.due <= now && (filter == nullptr || filter == timer.hwnd) &&
            (due == nullptr || timer.due < due->due)) {
            due = &timer;
        }
    }
    if (due == nullptr) {
        return std::nullopt;
    }
    MSG msg{
        due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now),
        {0, 0}};
    if (remove) {
        // A due timer is a flag: however late, one message, then a new period.
        due->due = now + due->period;
    }
    return msg;
}

bool Client::NextMessage(MSG* msg, HWND filter, bool wait, bool remove) {
    // Each pass first pumps without waiting, so events already received are queued before the
    // sources are checked.
    for (;;) {
        if (link_) {
            link_->Pump(0);
        }
        // A quit is held back under a filter or while any post is still queued. With remove false
        // it stays pending.
        if (quit_ && (filter == nullptr)) {
            std::lock_guard lock(queueMutex_);
            if (posted_.empty()) {
                *msg =
                    MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*quit_), 0, GetTickCount(), {0, 0}};
                if (remove) {
                    quit_.reset();
                }
                return true;
            }
        }
        if (auto posted = TakePosted(filter, remove)) {
            *msg = *posted;
            ReportTakenPosts();
            return true;
        }
        if (auto paint = TakePaint(filter)) {
            *msg = *paint;
            return true;
        }
        if (auto timer = TakeTimer(filter, remove)) {
            *msg = *timer;
            return true;
        }
        if (!wait) {
            return false;
        }
        // A lost link ends the loop with WM_QUIT (code 0) once nothing is queued.
        if (link_ && !link_->Connected()) {
            // The window server went away, and this process's windows with
            // it: its message loop ends.
            *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {0, 0}};
            return true;
        }
        if (!EnsureConnected()) {
            // Never connected: nothing can ever arrive but the timers.
            const auto due = NextTimerDue();
            if (!due) {
                *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {0, 0}};
                return true;
            }
            const std::uint64_t now = CurrentClock().NowMs();
            CurrentClock().SleepMs(static_cast<std::uint32_t>(*due > now ? *due - now : 0));
            continue;
        }
        int timeout = -1;
        if (const auto due = NextTimerDue()) {
            const std::uint64_t now = CurrentClock().NowMs();
            timeout =
                static_cast<int>(std::min<std::uint64_t>(*due > now ? *due - now : 0, 0x7FFFFFFF));
        }
        link_->Pump(timeout);
    }
}

LRESULT Client::Dispatch(const MSG& msg) {
    // A timer with a procedure calls it with the message time as its last argument, and the window
    // procedure is bypassed.
    if (msg.message == WM_TIMER && msg.lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
        proc(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
        return 0;
    }
    return CallProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void Client::Quit(int code) {
    // The quit is only recorded here. NextMessage delivers it once the queue is empty.
    quit_ = code;
}

std::uintptr_t Client::SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, TIMERPROC proc) {
    // Timers belong to the thread that owns the windows, as on the platform.
    if (!OnClientThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (hwnd != nullptr && Local(hwnd) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Periods below USER_TIMER_MINIMUM are raised to it, and the first firing is one period from
    // now.
    const UINT period = std::max<UINT>(elapse, USER_TIMER_MINIMUM);
    const std::uint64_t due = CurrentClock().NowMs() + period;
    if (hwnd == nullptr) {
        // A timer without a window gets an id of its own.
        static std::uintptr_t nextId = 0x7F00;
        // A timer without a window never reuses the given id, so each such call adds a new timer,
        // numbered from 0x7F01 upward.
        id = ++nextId;
    }
    for (Timer& timer : timers_) {
        if (timer.hwnd == hwnd && timer.id == id) {
            timer.period = period;  // re-arming restarts the period
            timer.due = due;
            timer.proc = proc;
            // A timer with a window answers 1, whether it was new or re-armed.
            return hwnd == nullptr ? id : 1;
        }
    }
    timers_.push_back(Timer{hwnd, id, period, due, proc});
    return hwnd == nullptr ? id : 1;
}

bool Client::KillTimer(HWND hwnd, std::uintptr_t id) {
    // Both the window and the id must match, and this is not limited to the client thread.
    const auto it = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers_.end()) {
        return false;
    }
    timers_.erase(it);
    return true;
}

std::optional<std::uint64_t> Client::NextTimerDue() {
    // Gives the earliest due time of any timer, even one bound to a filtered-out window, or
    // nothing when there are no timers.
    std::optional<std::uint64_t> next;
    for (const Timer& timer : timers_) {
        if (!next || timer.due < *next) {
            next = timer.due;
        }
    }
    return next;
}

bool Client::RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey) {
    // Hot keys and capture are kept by the server; this side only forwards the requests.
    const auto reply = Call(protocol::RegisterHotKey{HwndValue(hwnd), id, modifiers, virtualKey});
    if (!reply || !reply->ok) {
        SetLastError(reply ? reply->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool Client::UnregisterHotKey(HWND hwnd, int id) {
    const auto reply = Call(protocol::UnregisterHotKey{HwndValue(hwnd), id});
    if (!reply || !reply->ok) {
        SetLastError(reply ? reply->error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

HWND Client::SetCapture(HWND hwnd) {
    const auto reply = Call(protocol::SetCapture{HwndValue(hwnd)});
    return reply ? HwndFromValue(reply->hwnd) : nullptr;
}

bool Client::ReleaseCapture() {
    const auto reply = Call(protocol::ReleaseCapture{});
    return reply && reply->ok;
}

HWND Client::Capture() {
    const auto reply = Call(protocol::GetCapture{});
    return reply ? HwndFromValue(reply->hwnd) : nullptr;
}

bool Client::Invalidate(HWND hwnd, const RECT* rect, bool erase) {
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        return false;
    }
    // With no rectangle given, the whole window counts, measured at (0,0) from the server's
    // bounds. If the server cannot answer, the surface size is used instead.
    RECT area = rect != nullptr ? *rect : RECT{0, 0, kSurfaceWidth, kSurfaceHeight};
    if (rect == nullptr) {
        if (const auto bounds = Rect(hwnd)) {
            area = RECT{0, 0, bounds->right - bounds->left, bounds->bottom - bounds->top};
        }
    }
    if (EmptyRect(area)) {
        return true;
    }
    // The update area only grows, by union, and an erase request stays set until it is taken.
    // Invalidating {0,0,10,10}, then {20,0,30,5}, leaves {0,0,30,10}.
    window->update = window->update ? Union(*window->update, area) : area;
    window->erase = window->erase || erase;
    return true;
}

bool Client::Validate(HWND hwnd, const RECT* rect) {
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        return false;
    }
    // The update area is kept as one rectangle: validating part of it keeps
    // the whole, which at worst paints a little more than needed.
    if (rect == nullptr) {
        window->update.reset();
        window->erase = false;
    }
    return true;
}

bool Client::UpdateWindow(HWND hwnd) {
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        return false;
    }
    if (window->update) {
        // The procedure is called directly, ahead of anything queued, and only when an update is
        // pending. The area is not cleared here.
        CallProc(hwnd, WM_PAINT, 0, 0);
    }
    return true;
}

std::optional<RECT> Client::TakeUpdate(HWND hwnd, bool* erase) {
    LocalWindow* window = Local(hwnd);
    if (window == nullptr) {
        return std::nullopt;
    }
    // Taking the update clears both the area and the erase flag, so TakePaint stops offering this
    // window.
    std::optional<RECT> update = std::exchange(window->update, std::nullopt);
    if (erase != nullptr) {
        *erase = window->erase;
    }
    window->erase = false;
    return update;
}

std::uint16_t* Client::SurfacePixels(HWND hwnd) {
    LocalWindow* window = Local(hwnd);
    return window != nullptr ? window->surface->pixels() : nullptr;
}

std::atomic<std::uint64_t>* Client::SurfaceWriteStamp(HWND hwnd) {
    LocalWindow* window = Local(hwnd);
    return window != nullptr ? window->surface->writeStamp() : nullptr;
}

void Client::SurfaceDamaged(HWND hwnd, const RECT& rect) {
    // Empty rectangles and windows of other processes are not reported.
    if (Local(hwnd) != nullptr && !EmptyRect(rect)) {
        Notify(protocol::Damage{HwndValue(hwnd), rect});
    }
}

bool Client::PlaySound(std::u16string_view path, DWORD flags) {
    const auto reply = Call(protocol::PlaySound{std::u16string(path), flags});
    if (!reply || !reply->ok) {
        // When there is no reply, the failure is reported as a missing file.
        SetLastError(reply ? reply->error : ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

bool Client::HasWork() {
    // Checks the same sources as NextMessage, posts, paints and due timers, without waiting. A
    // pending quit is not counted.
    if (link_) {
        link_->Pump(0);
    }
    {
        std::lock_guard lock(queueMutex_);
        if (!posted_.empty()) {
            return true;
        }
    }
    for (const auto& [value, window] : windows_) {
        if (window.update) {
            return true;
        }
    }
    const auto due = NextTimerDue();
    return due && *due <= CurrentClock().NowMs();
}

}  // namespace platform::window

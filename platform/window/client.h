// This process's side of the window system: its windows and their
// procedures, the message queue, timers, painting, and the link to the
// window manager. The winuser.h functions are thin calls into it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/window/link.h"
#include "platform/window/protocol.h"
#include "platform/window/surface_size.h"
#include "platform/window/winuser.h"

namespace platform::window {

// Every window's pixels: a shared memory file of the surface's size
// (surface_size.h).
class Surface {
public:
    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    bool ok() const { return pixels_ != nullptr; }
    int fd() const { return fd_; }
    std::uint16_t* pixels() const { return pixels_; }
    // Makes the pages of the top `rows` rows at once before the window is
    // shown: the server reads them as soon as it composes the window and
    // its owner writes them all when it draws; made one fault at a time,
    // first in the server and again in the owner, they cost a new window
    // some milliseconds before its first picture.
    void Prepare(int rows);
    // Shared by every device context drawing here (SurfaceWriteStamp).
    std::atomic<std::uint64_t>* writeStamp() { return &writeStamp_; }

private:
    int fd_ = -1;
    std::uint16_t* pixels_ = nullptr;
    int preparedRows_ = 0;
    std::atomic<std::uint64_t> writeStamp_{0};
};

class Client final : public EventSink {
public:
    // The client of this process, connected to the unit's window server on
    // first use unless a test installed another link.
    static Client& Get();
    // Replaces the link (tests); drops every window of the old one.
    static void Install(std::unique_ptr<Link> link);
    // Name under which this process appears in lists and the system log.
    static void SetProcessName(std::string name);

    bool Connected();

    // Requests.
    template <typename Request>
    std::optional<typename Request::Reply> Call(const Request& request, int passFd = -1,
                                                int timeoutMs = -1);
    template <typename Notice>
    void Notify(const Notice& notice, int passFd = -1);

    UINT RegisterMessage(std::u16string_view name);
    // RegisterMessage for each name, in order, the requests sent together.
    std::vector<UINT> RegisterMessages(const std::vector<std::u16string_view>& names);
    bool RegisterClass(const WNDCLASSW& windowClass);
    HWND CreateWindow(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                      int width, int height, LPVOID param);
    bool DestroyWindow(HWND hwnd);
    bool IsLocal(HWND hwnd);
    bool Exists(HWND hwnd);
    bool IsVisible(HWND hwnd);
    WNDPROC Procedure(HWND hwnd);
    std::intptr_t UserData(HWND hwnd);
    std::intptr_t SetUserData(HWND hwnd, std::intptr_t value);
    // The window's big or small icon: kept by the window for whoever asks;
    // the unit's screens show no title bars.
    HICON Icon(HWND hwnd, bool big);
    HICON SetIcon(HWND hwnd, bool big, HICON icon);
    bool SetText(HWND hwnd, std::u16string_view text);
    std::optional<std::u16string> Text(HWND hwnd);
    bool Show(HWND hwnd, int command);
    bool SetPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
    std::optional<RECT> Rect(HWND hwnd);
    HWND Find(LPCWSTR className, LPCWSTR title);
    HWND Foreground();
    bool SetForeground(HWND hwnd);

    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Sends and waits up to `timeoutMs` (-1 for ever) for the answer, which
    // goes to `result` (0 on failure). False when there is none; the last
    // error says why: ERROR_TIMEOUT (no answer in time, or given up on a
    // hung target with SMTO_ABORTIFHUNG in `flags`) or
    // ERROR_INVALID_WINDOW_HANDLE (no such window, its process went, or the
    // window manager is gone).
    bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, UINT flags,
              LRESULT* result);
    bool IsHung(HWND hwnd);
    // Registers (or deregisters) a window of this process for the shell
    // hook notices.
    bool ShellHook(HWND hwnd, bool enable);
    // GetMessage (wait = true) and PeekMessage.
    bool NextMessage(MSG* msg, HWND filter, bool wait, bool remove);
    LRESULT Dispatch(const MSG& msg);
    void Quit(int code);

    std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapse, TIMERPROC proc);
    bool KillTimer(HWND hwnd, std::uintptr_t id);
    // The unit time at which the next timer falls due, if any.
    std::optional<std::uint64_t> NextTimerDue();

    bool RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT virtualKey);
    bool UnregisterHotKey(HWND hwnd, int id);
    HWND SetCapture(HWND hwnd);
    bool ReleaseCapture();
    HWND Capture();

    bool Invalidate(HWND hwnd, const RECT* rect, bool erase);
    bool Validate(HWND hwnd, const RECT* rect);
    bool UpdateWindow(HWND hwnd);
    // The update area of a window and whether it asked for erasing; taking
    // it validates the window (BeginPaint).
    std::optional<RECT> TakeUpdate(HWND hwnd, bool* erase);
    // The window's pixels, for device contexts; and what they changed.
    std::uint16_t* SurfacePixels(HWND hwnd);
    std::atomic<std::uint64_t>* SurfaceWriteStamp(HWND hwnd);
    void SurfaceDamaged(HWND hwnd, const RECT& rect);

    bool PlaySound(std::u16string_view path, DWORD flags);

    // True while something is queued, due or to be painted (for tests).
    bool HasWork();

    // Receives the system log entries the server pushes after a following
    // ReadLog (tools only).
    void SetLogListener(std::function<void(const protocol::LogEntry&)> listener) {
        logListener_ = std::move(listener);
    }
    // Waits up to `timeoutMs` unit milliseconds for anything from the window
    // manager and handles it (tools only).
    bool PumpEvents(int timeoutMs) { return EnsureConnected() && link_->Pump(timeoutMs); }

    // EventSink
    void OnPosted(const protocol::PostedEvent& event) override;
    void OnSent(const protocol::SendEvent& event) override;
    void OnExposed(const protocol::ExposeEvent& event) override;
    void OnLog(const protocol::LogEvent& event) override {
        if (logListener_) {
            logListener_(event.entry);
        }
    }

private:
    struct WindowClass {
        WNDPROC proc = nullptr;
    };
    struct LocalWindow {
        HWND hwnd = nullptr;
        WNDPROC proc = nullptr;
        std::intptr_t userData = 0;
        HICON bigIcon = nullptr;
        HICON smallIcon = nullptr;
        std::u16string title;
        // As this process last set it; what the surface's first rows serve.
        int height = 0;
        std::unique_ptr<Surface> surface;
        std::optional<RECT> update;
        bool erase = false;
    };
    // A posted message and whether the window manager delivered it (and so
    // counts it in this process's queue until told it was taken).
    struct Queued {
        MSG msg;
        bool delivered;
    };
    struct Timer {
        HWND hwnd;
        std::uintptr_t id;
        UINT period;
        std::uint64_t due;
        TIMERPROC proc;
    };

    Client();
    bool EnsureConnected();
    LocalWindow* Local(HWND hwnd);
    LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    std::uint32_t NextSeq() { return seq_.fetch_add(1) + 1; }
    bool OnClientThread() const;
    std::optional<MSG> TakePosted(HWND filter, bool remove);
    std::optional<MSG> TakePaint(HWND filter);
    std::optional<MSG> TakeTimer(HWND filter, bool remove);
    void DropWindow(HWND hwnd);
    // Tells the window manager how many delivered posts left the queue: at
    // once when none of its posts is left here (so a drained queue reads as
    // empty there), otherwise once enough have gathered.
    void ReportTakenPosts();

    std::unique_ptr<Link> link_;
    bool triedConnect_ = false;
    std::thread::id thread_;
    std::atomic<std::uint32_t> seq_{0};
    std::map<std::u16string, WindowClass> classes_;
    std::unordered_map<std::uint32_t, LocalWindow> windows_;
    std::mutex queueMutex_;
    std::deque<Queued> posted_;
    std::size_t deliveredQueued_ = 0;    // entries of posted_ the manager delivered
    std::uint32_t takenUnreported_ = 0;  // delivered posts taken, not yet reported
    std::uint64_t lastTakenReport_ = 0;  // unit time of the last report
    std::vector<Timer> timers_;
    std::optional<int> quit_;
    std::function<void(const protocol::LogEntry&)> logListener_;
};

template <typename Request>
std::optional<typename Request::Reply> Client::Call(const Request& request, int passFd,
                                                    int timeoutMs) {
    if (!EnsureConnected()) {
        return std::nullopt;
    }
    const std::uint32_t seq = NextSeq();
    auto frame = link_->Call(protocol::Encode(request, seq, passFd >= 0), seq, passFd, timeoutMs);
    if (!frame) {
        return std::nullopt;
    }
    typename Request::Reply reply;
    if (!protocol::Decode(*frame, reply)) {
        return std::nullopt;
    }
    return reply;
}

template <typename Notice>
void Client::Notify(const Notice& notice, int passFd) {
    if (EnsureConnected()) {
        link_->Notify(protocol::Encode(notice, 0, passFd >= 0), passFd);
    }
}

}  // namespace platform::window

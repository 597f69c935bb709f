/*
 * Shows an RGB565 plane in a topmost, click-through layered window that lives on a thread of its
 * own. Place and Damage may run on any caller thread: they write the rectangle, visibility, key
 * and damaged area into Shared under its mutex and post private messages, and the window thread's
 * procedure reads that state to move, clip and repaint the window. When keyed, the clip comes from
 * the named file mapping of the window below, found by SurfaceMappingName, and keeps only the
 * pixels holding the key; an empty mask removes the region so the plane shows whole. The
 * constructor blocks until the window thread reports whether its window was made, and the
 * destructor posts a quit message and joins that thread before freeing the bitmap the procedure
 * paints from.
 */
#include "platform/window/win32/native_overlay.h"

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/window/surface_size.h"
#include "platform/window/win32/native_dib565.h"

namespace platform::native {

namespace {

using platform::window::kSurfaceHeight;
using platform::window::kSurfaceWidth;

constexpr wchar_t kClassName[] = L"KorvelinVideoOverlay";
// Private messages: Place posts kPlaceMessage, Damage posts kDamageMessage and the destructor
// posts kQuitMessage, all handled in OverlayProcedure on the window's thread.
constexpr UINT kPlaceMessage = WM_APP + 1;
constexpr UINT kDamageMessage = WM_APP + 2;
constexpr UINT kQuitMessage = WM_APP + 3;

}  // namespace

// The mutex guards screen, visible, keyed, key and damaged, which caller threads write. lastMask
// is touched only on the window thread, and bitmap and memory are set by the constructor before
// that thread starts.
struct OverlayWindow::Shared {
    std::mutex mutex;
    RECT screen{};  // where the plane shows
    bool visible = false;
    bool keyed = false;
    std::uint16_t key = 0;
    // The union of Damage calls since the window last took it; an empty rectangle means no
    // kDamageMessage is pending.
    RECT damaged{};  // surface coordinates, not yet shown
    HBITMAP bitmap = nullptr;
    HDC memory = nullptr;
    // ApplyClip compares against it, so SetWindowRgn runs only when the mask changes.
    std::vector<std::uint8_t> lastMask;  // the clip last applied
    std::thread thread;
};

// The handle is printed as at least eight hex digits in the session's Local namespace, so the
// surface that creates the mapping and the overlay that opens it derive the same name.
void SurfaceMappingName(std::uintptr_t window, wchar_t (&name)[64]) {
    std::swprintf(name, 64, L"Local\\KorvelinSurface-%08llX",
                  static_cast<unsigned long long>(window));
}

namespace {

// The window thread stores the pointer in GWLP_USERDATA right after creation, so messages that
// arrive before then see null; WM_PAINT checks for that.
OverlayWindow::Shared* SharedOf(HWND hwnd) {
    return reinterpret_cast<OverlayWindow::Shared*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The visible top-level window right below the overlay at the plane's
// rectangle: the one whose key colour lets the plane show.
HWND WindowBelow(HWND overlay, const RECT& screen) {
    // Walks the z-order downward from the overlay and takes the first visible window whose
    // rectangle merely overlaps the plane's, even if it does not cover it.
    for (HWND w = GetWindow(overlay, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT r{};
        RECT common{};
        if (IsWindowVisible(w) && GetWindowRect(w, &r) && IntersectRect(&common, &r, &screen)) {
            return w;
        }
    }
    return nullptr;
}

// One byte per pixel of the plane's rectangle: 1 where the window below
// holds the key colour. Empty when its pixels cannot be read: then the
// plane shows whole.
std::vector<std::uint8_t> KeyMask(HWND overlay, const RECT& screen, std::uint16_t key) {
    std::vector<std::uint8_t> mask;
    HWND below = WindowBelow(overlay, screen);
    if (below == nullptr) {
        return mask;
    }
    wchar_t name[64];
    SurfaceMappingName(reinterpret_cast<std::uintptr_t>(below), name);
    // A window below with no surface mapping leaves the mask empty, so the plane is not clipped.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (mapping == nullptr) {
        return mask;
    }
    const auto* pixels = static_cast<const std::uint16_t*>(
        MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, platform::window::kSurfaceBytes));
    // Surface pixel (0,0) is taken at the window's top-left in screen coordinates. For example,
    // with screen.left 100 and origin.left 40, mask column 0 reads surface column 60.
    RECT origin{};
    GetWindowRect(below, &origin);
    if (pixels != nullptr) {
        const int width = screen.right - screen.left;
        const int height = screen.bottom - screen.top;
        mask.assign(static_cast<std::size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            const int sy = screen.top + y - origin.top;
            for (int x = 0; x < width; ++x) {
                const int sx = screen.left + x - origin.left;
                // Pixels beyond either the surface or the window below stay 0, so the plane is
                // hidden there.
                const bool inside = sx >= 0 && sy >= 0 && sx < kSurfaceWidth &&
                                    sy < kSurfaceHeight && sx < origin.right - origin.left &&
                                    sy < origin.bottom - origin.top;
                mask[static_cast<std::size_t>(y) * width + x] =
                    inside && pixels[static_cast<std::size_t>(sy) * kSurfaceWidth + sx] == key;
            }
        }
        // If the view could not be mapped, the mask stays empty and the plane shows whole.
        UnmapViewOfFile(pixels);
    }
    CloseHandle(mapping);
    return mask;
}

// The mask as a region of the overlay window: one rectangle per run.
HRGN MaskRegion(const std::vector<std::uint8_t>& mask, int width, int height) {
    // Each row becomes horizontal runs of set bytes. For example, a row 0 1 1 0 1 at y yields
    // {1,y,3,y+1} and {4,y,5,y+1}.
    std::vector<RECT> runs;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = mask.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && row[x]) {
                ++x;
            }
            runs.push_back(RECT{start, y, x, y + 1});
        }
    }
    // The RGNDATA layout is a header followed directly by the rectangles. A keyed mask with no key
    // pixels gives zero rectangles, not the null region that shows everything.
    std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(runs.size());
    header->nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    header->rcBound = RECT{0, 0, width, height};
    std::memcpy(data.data() + sizeof(RGNDATAHEADER), runs.data(), runs.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                           reinterpret_cast<const RGNDATA*>(data.data()));
}

void ApplyClip(HWND hwnd, OverlayWindow::Shared& shared) {
    RECT screen;
    bool keyed;
    std::uint16_t key;
    {
        // Copies the state under the lock and builds the mask outside it, so Place and Damage
        // callers do not wait while pixels are read.
        std::lock_guard lock(shared.mutex);
        screen = shared.screen;
        keyed = shared.keyed;
        key = shared.key;
    }
    std::vector<std::uint8_t> mask;
    if (keyed) {
        mask = KeyMask(hwnd, screen, key);
    }
    // Unkeyed, the mask is always empty, so after the first call no region is set again.
    if (mask == shared.lastMask) {
        return;
    }
    shared.lastMask = mask;
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    // Once this call succeeds, the system owns the region, and TRUE redraws the window.
    SetWindowRgn(hwnd, mask.empty() ? nullptr : MaskRegion(mask, width, height), TRUE);
}

// The plane lies over every window, as the unit composes it: a window
// raised into the topmost band since (the player entering PIP) goes below
// it again.
void KeepOnTop(HWND hwnd) {
    // A non-null previous window means something now lies above the overlay, and only then is it
    // raised again, which avoids a SetWindowPos on every frame.
    if (GetWindow(hwnd, GW_HWNDPREV) != nullptr) {
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Paints the damaged part straight from the memory DC without going through WM_PAINT. Surface
// coordinates equal client coordinates because the plane starts at the window's origin.
void Show(HWND hwnd, OverlayWindow::Shared& shared, const RECT& part) {
    HDC dc = GetDC(hwnd);
    BitBlt(dc, part.left, part.top, part.right - part.left, part.bottom - part.top, shared.memory,
           part.left, part.top, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

LRESULT CALLBACK OverlayProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    OverlayWindow::Shared* shared = SharedOf(hwnd);
    switch (message) {
        case WM_NCHITTEST:
            // Mouse input falls through to the windows below instead of reaching the overlay.
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            if (shared != nullptr) {
                const RECT& r = paint.rcPaint;
                BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, shared->memory,
                       r.left, r.top, SRCCOPY);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case kPlaceMessage: {
            RECT screen;
            bool visible;
            {
                std::lock_guard lock(shared->mutex);
                screen = shared->screen;
                visible = shared->visible;
            }
            shared->lastMask.assign(1, 2);  // no mask equals this: the clip is made anew
            // Moves, sizes and shows or hides the window in one call; the clip is rebuilt only
            // when the window is visible.
            SetWindowPos(hwnd, HWND_TOPMOST, screen.left, screen.top, screen.right - screen.left,
                         screen.bottom - screen.top,
                         SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
            if (visible) {
                ApplyClip(hwnd, *shared);
                // Repaints the whole window at its new place; FALSE skips erasing.
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        case kDamageMessage: {
            RECT part;
            {
                std::lock_guard lock(shared->mutex);
                part = shared->damaged;
                // Clearing under the lock makes the next Damage find an empty rectangle and post a
                // new notice.
                shared->damaged = RECT{};
            }
            // Damage that arrives while the window is hidden is dropped, not kept for later.
            if (IsWindowVisible(hwnd) && !IsRectEmpty(&part)) {
                KeepOnTop(hwnd);
                ApplyClip(hwnd, *shared);
                Show(hwnd, *shared, part);
            }
            return 0;
        }
        case kQuitMessage:
            // DestroyWindow leads to WM_DESTROY, whose PostQuitMessage ends the GetMessageW loop,
            // so the destructor's join returns.
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// If the DIB cannot be made, no thread starts and window_ stays 0, so ok() is false and every call
// is a no-op.
OverlayWindow::OverlayWindow() : shared_(new Shared) {
    void* bits = nullptr;
    shared_->bitmap = CreateDib565(kSurfaceWidth, kSurfaceHeight, &bits);
    if (shared_->bitmap == nullptr) {
        return;
    }
    shared_->memory = CreateCompatibleDC(nullptr);
    SelectObject(shared_->memory, shared_->bitmap);
    // Writes through pixels_ land in the DIB and appear at the next blit of that area.
    pixels_ = static_cast<std::uint16_t*>(bits);

    // The thread captures these by reference. They stay valid because the thread touches them only
    // before notifying, and the constructor waits for done before returning.
    std::mutex started;
    std::condition_variable ready;
    bool done = false;
    HWND made = nullptr;
    Shared* shared = shared_;
    shared_->thread = std::thread([&, shared] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OverlayProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
        // Layered and transparent: the pointer goes to the window below.
        HWND hwnd = CreateWindowExW(
            WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
            kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, windowClass.hInstance,
            nullptr);
        if (hwnd != nullptr) {
            // Set before the constructor learns the handle, so every posted message finds Shared.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shared));
            // Full opacity: the layered style is there for click-through, not for blending.
            SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
        }
        {
            std::lock_guard lock(started);
            made = hwnd;
            done = true;
        }
        ready.notify_one();
        if (hwnd == nullptr) {
            // The thread ends after reporting failure, and the constructor then stores 0 in
            // window_.
            return;
        }
        MSG msg;
        // The window was created on this thread, so its messages are dispatched only by this loop.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageW(&msg);
        }
    });
    std::unique_lock lock(started);
    ready.wait(lock, [&] { return done; });
    // Stays 0 when CreateWindowExW failed.
    window_ = reinterpret_cast<std::uintptr_t>(made);
}

// Order matters: the window thread must have ended before the memory DC and bitmap it paints from
// are deleted.
OverlayWindow::~OverlayWindow() {
    if (window_ != 0) {
        PostMessageW(reinterpret_cast<HWND>(window_), kQuitMessage, 0, 0);
    }
    if (shared_->thread.joinable()) {
        shared_->thread.join();
    }
    if (shared_->memory != nullptr) {
        DeleteDC(shared_->memory);
    }
    if (shared_->bitmap != nullptr) {
        DeleteObject(shared_->bitmap);
    }
    delete shared_;
}

void OverlayWindow::Place(int left, int top, int right, int bottom, bool visible, bool keyed,
                          std::uint16_t key565) {
    if (window_ == 0) {
        return;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->screen = RECT{left, top, right, bottom};
        // An empty rectangle hides the plane regardless of visible. For example,
        // Place(10,10,10,50,true,…) hides it.
        shared_->visible = visible && right > left && bottom > top;
        shared_->keyed = keyed;
        shared_->key = key565;
    }
    // Every call posts, and each posted message reads whatever state is current when it is
    // handled.
    PostMessageW(reinterpret_cast<HWND>(window_), kPlaceMessage, 0, 0);
}

void OverlayWindow::Damage(int left, int top, int right, int bottom) {
    if (window_ == 0) {
        return;
    }
    bool first;
    {
        std::lock_guard lock(shared_->mutex);
        // Tested before the union: only the damage that starts a fresh rectangle posts.
        first = IsRectEmpty(&shared_->damaged);
        const RECT part{left, top, right, bottom};
        // For example, {0,0,10,10} and then {20,0,30,10} before the window runs become {0,0,30,10}
        // with a single message.
        UnionRect(&shared_->damaged, &shared_->damaged, &part);
    }
    // One notice until the window has taken it: a slow desktop skips frames
    // rather than queueing them.
    if (first) {
        PostMessageW(reinterpret_cast<HWND>(window_), kDamageMessage, 0, 0);
    }
}

}  // namespace platform::native

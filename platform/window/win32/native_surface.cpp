// The system side of the window surfaces: a 5-6-5 DIB section per window
// and the system's painting calls that show it.
#include "platform/window/win32/native_surface.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "platform/window/win32/native_dib565.h"
#include "platform/window/win32/native_overlay.h"

namespace platform::native {

namespace {

HWND AsHwnd(Window value) {
    return reinterpret_cast<HWND>(value);
}

// One window's pixels and its painting state.
struct Surface {
    // Named by SurfaceMappingName, which is the same name the overlay opens read-only.
    HANDLE section = nullptr;  // named, so the video overlay can read the key colour
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The object first selected into the DC, restored before DeleteDC so the bitmap can be
    // deleted.
    HGDIOBJ previous = nullptr;
    std::uint16_t* bits = nullptr;
};

// Holds the PAINTSTRUCT between StartPaint and FinishPaint, and an erase request noted by
// NoteEraseAsked until the next paint consumes it.
struct PaintState {
    PAINTSTRUCT paint{};
    bool eraseAsked = false;
};

// The two mutexes are never held together: FreeSurface takes them one after the other, and
// FinishPaint releases the paint lock before BlitSurface takes the surface lock.
std::mutex& SurfaceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<HWND, Surface>& Surfaces() {
    // Allocated and never deleted, so the map outlives static destruction.
    static auto* surfaces = new std::map<HWND, Surface>();
    return *surfaces;
}
std::mutex& PaintMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<HWND, PaintState>& Paints() {
    static auto* paints = new std::map<HWND, PaintState>();
    return *paints;
}

void FreeSurface(HWND hwnd) {
    {
        std::lock_guard lock(SurfaceMutex());
        const auto it = Surfaces().find(hwnd);
        if (it != Surfaces().end()) {
            SelectObject(it->second.dc, it->second.previous);
            DeleteDC(it->second.dc);
            DeleteObject(it->second.bitmap);
            CloseHandle(it->second.section);
            Surfaces().erase(it);
        }
    }
    std::lock_guard lock(PaintMutex());
    // The paint state is erased even for a window that never had a surface.
    Paints().erase(hwnd);
}

// Copies `area` of the window's surface onto `dc`, the window's.
void BlitSurface(HWND hwnd, HDC dc, const RECT& area) {
    std::lock_guard lock(SurfaceMutex());
    const auto it = Surfaces().find(hwnd);
    // An empty or inverted area draws nothing.
    if (it == Surfaces().end() || area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    // Completes any GDI drawing still batched into the DIB before its pixels are copied.
    GdiFlush();
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, it->second.dc,
           area.left, area.top, SRCCOPY);
}

}  // namespace

void NoteEraseAsked(Window value) {
    std::lock_guard lock(PaintMutex());
    Paints()[AsHwnd(value)].eraseAsked = true;
}

void ForgetSurface(Window value) {
    FreeSurface(AsHwnd(value));
}

std::uint16_t* SurfacePixels(Window value) {
    const HWND hwnd = AsHwnd(value);
    std::lock_guard lock(SurfaceMutex());
    auto& surfaces = Surfaces();
    const auto found = surfaces.find(hwnd);
    if (found != surfaces.end()) {
        return found->second.bits;
    }
    // Checked only on creation: a known surface is returned until ForgetSurface, even after its
    // window is gone.
    if (!IsWindow(hwnd)) {
        return nullptr;
    }
    Surface surface;
    // The pixels live in a section named after the window: the video
    // overlay, a window of another process above this one, shows through
    // where these hold the key colour (native_overlay.h).
    wchar_t name[64];
    SurfaceMappingName(reinterpret_cast<std::uintptr_t>(hwnd), name);
    surface.section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(platform::window::kSurfaceBytes), name);
    void* bits = nullptr;
    surface.bitmap = CreateDib565(kSurfaceWidth, kSurfaceHeight, &bits, surface.section);
    if (surface.bitmap == nullptr) {
        if (surface.section != nullptr) {
            CloseHandle(surface.section);
        }
        return nullptr;
    }
    surface.dc = CreateCompatibleDC(nullptr);
    surface.previous = SelectObject(surface.dc, surface.bitmap);
    surface.bits = static_cast<std::uint16_t*>(bits);
    // The map holds copies of the handles; FreeSurface releases them.
    surfaces[hwnd] = surface;
    return surface.bits;
}

void ShowSurface(Window value, const Rect& area) {
    const HWND hwnd = AsHwnd(value);
    const HDC dc = GetDC(hwnd);
    if (dc == nullptr) {
        return;
    }
    BlitSurface(hwnd, dc, RECT{area.left, area.top, area.right, area.bottom});
    ReleaseDC(hwnd, dc);
}

bool StartPaint(Window value, Rect* update, bool* erase) {
    const HWND hwnd = AsHwnd(value);
    PAINTSTRUCT paint{};
    if (BeginPaint(hwnd, &paint) == nullptr) {
        return false;
    }
    std::lock_guard lock(PaintMutex());
    PaintState& state = Paints()[hwnd];
    *erase = state.eraseAsked || paint.fErase;
    state.eraseAsked = false;
    // Kept for FinishPaint, which must follow on the same window to call EndPaint.
    state.paint = paint;
    *update =
        Rect{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right, paint.rcPaint.bottom};
    return true;
}

void FinishPaint(Window value) {
    const HWND hwnd = AsHwnd(value);
    PAINTSTRUCT paint{};
    {
        std::lock_guard lock(PaintMutex());
        const auto it = Paints().find(hwnd);
        // Without a pending StartPaint, or after the paint was already finished, this returns
        // without painting.
        if (it == Paints().end() || it->second.paint.hdc == nullptr) {
            return;
        }
        paint = it->second.paint;
        // Cleared before painting, so a repeated FinishPaint finds no hdc.
        it->second.paint = PAINTSTRUCT{};
    }
    BlitSurface(hwnd, paint.hdc, paint.rcPaint);
    EndPaint(hwnd, &paint);
}

void PaintFromSurface(Window value) {
    const HWND hwnd = AsHwnd(value);
    SurfacePixels(value);  // a window never drawn on shows its black surface
    PAINTSTRUCT paint{};
    if (BeginPaint(hwnd, &paint) == nullptr) {
        return;
    }
    {
        std::lock_guard lock(PaintMutex());
        // A pending erase request is dropped because the blit covers the whole update area.
        Paints()[hwnd].eraseAsked = false;
    }
    BlitSurface(hwnd, paint.hdc, paint.rcPaint);
    EndPaint(hwnd, &paint);
}

}  // namespace platform::native

// Window device contexts over the windows' 5-6-5 surfaces (native_window.h):
// the graphics library draws the pictures, the system only shows them.
#include "platform/window/window_paint.h"

#include "platform/graphics/surface_dc.h"
#include "platform/window/win32/native_surface.h"
#include "platform/window/win32/window_table.h"

using platform::window::win32::WindowTable;

namespace {

platform::native::Window Value(HWND hwnd) {
    return reinterpret_cast<platform::native::Window>(hwnd);
}

void Damaged(HWND hwnd, const RECT& rect) {
    if (WindowTable::Get().Damage(hwnd, rect) && !platform::native::OnWindowThread(Value(hwnd))) {
        // Drawn from another thread: the window's thread shows it when it
        // next looks for a message, so give it one.
        platform::native::PostTo(Value(hwnd), WM_NULL, 0, 0);
    }
}

}  // namespace

HDC GetDC(HWND hwnd) {
    std::atomic<std::uint64_t>* stamp = WindowTable::Get().WriteStamp(hwnd);
    if (stamp == nullptr) {
        return nullptr;  // only this process's own windows can be drawn on
    }
    std::uint16_t* pixels = platform::native::SurfacePixels(Value(hwnd));
    if (pixels == nullptr) {
        return nullptr;
    }
    platform::SurfaceTarget target;
    target.pixels = pixels;
    // The whole surface, whatever the window's size now: the window shows
    // only its part.
    target.width = platform::native::kSurfaceWidth;
    target.height = platform::native::kSurfaceHeight;
    target.stridePixels = platform::native::kSurfaceWidth;
    target.onDamage = [hwnd](const RECT& rect) { Damaged(hwnd, rect); };
    target.writeStamp = stamp;
    return platform::CreateSurfaceDC(std::move(target));
}

int ReleaseDC(HWND hwnd, HDC dc) {
    if (dc == nullptr || !DeleteDC(dc)) {
        return 0;
    }
    platform::window::win32::ShowDamage(hwnd);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    platform::native::Rect update{};
    bool erase = false;
    if (!platform::native::StartPaint(Value(hwnd), &update, &erase)) {
        return nullptr;
    }
    paint->hdc = GetDC(hwnd);
    paint->rcPaint = RECT{update.left, update.top, update.right, update.bottom};
    if (erase && paint->hdc != nullptr) {
        // Sent here with our context: the system's comes with its own.
        paint->fErase = platform::window::win32::CallProcedure(
                            hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0
                            ? TRUE
                            : FALSE;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint != nullptr && paint->hdc != nullptr) {
        DeleteDC(paint->hdc);
    }
    platform::native::FinishPaint(Value(hwnd));
    platform::window::win32::ShowDamage(hwnd);
    return TRUE;
}

/*
 * Hands out device contexts that draw straight into a window's shared pixel surface, which the
 * Client holds only for this process's own windows. GetDC wraps that surface in a surface DC that
 * reports each damaged rectangle back to the Client. BeginPaint first takes the pending update
 * area and erase request, then hands out such a DC; EndPaint only releases it.
 */
#include "platform/window/window_paint.h"

#include "platform/graphics/surface_dc.h"
#include "platform/window/client.h"

using platform::window::Client;

HDC GetDC(HWND hwnd) {
    Client& client = Client::Get();
    std::uint16_t* pixels = client.SurfacePixels(hwnd);
    if (pixels == nullptr) {
        return nullptr;  // only this process's own windows can be drawn on
    }
    platform::SurfaceTarget target;
    target.pixels = pixels;
    // The whole surface, whatever the window's size now: the server shows
    // only the part inside the window.
    target.width = platform::window::kSurfaceWidth;
    target.height = platform::window::kSurfaceHeight;
    target.stridePixels = platform::window::kSurfaceWidth;
    // The callback looks the Client up again on each report rather than keeping the reference
    // taken above.
    target.onDamage = [hwnd](const RECT& rect) { Client::Get().SurfaceDamaged(hwnd, rect); };
    target.writeStamp = client.SurfaceWriteStamp(hwnd);
    return platform::CreateSurfaceDC(std::move(target));
}

int ReleaseDC(HWND, HDC dc) {
    return dc != nullptr && DeleteDC(dc) ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    Client& client = Client::Get();
    bool erase = false;
    const auto update = client.TakeUpdate(hwnd, &erase);
    paint->hdc = GetDC(hwnd);
    if (update) {
        paint->rcPaint = *update;
    }
    // fErase ends TRUE only when the WM_ERASEBKGND handler returned 0, as DefWindowProcW does;
    // without a DC no erase message is sent and fErase stays FALSE.
    if (erase && paint->hdc != nullptr) {
        paint->fErase =
            SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0 ? TRUE
                                                                                            : FALSE;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint != nullptr && paint->hdc != nullptr) {
        ReleaseDC(hwnd, paint->hdc);
    }
    return TRUE;
}

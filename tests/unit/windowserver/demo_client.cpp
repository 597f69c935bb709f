// unit_demo: a small client of the emulated unit for the end-to-end test of
// the window system. It draws a full-screen window, marks every tap with a
// white square, and reports taps, keys and a registered message in the
// system log.
#include <cstdio>

#include "platform/kernel/debug_log.h"
#include "platform/kernel/unit.h"
#include "platform/window/window_paint.h"
#include "platform/window/winuser.h"

namespace {

// Stays 0 until main registers the message, and the procedure checks for nonzero, so a failed
// registration never makes WM_NULL count as a ping.
UINT pingMessage = 0;
constexpr COLORREF kBackground = RGB(0x80, 0x10, 0x00);
constexpr COLORREF kMark = RGB(0xFF, 0xFF, 0xFF);
constexpr int kMarkSize = 20;

// Draws outside WM_PAINT through the window's own DC. The brush is deleted and the DC released on
// every call, so repeated taps do not pile up GDI objects.
void Fill(HWND hwnd, RECT rect, COLORREF colour) {
    HDC dc = GetDC(hwnd);
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Only the invalid region in rcPaint gets the background. BeginPaint/EndPaint validate
        // that region, so the same paint is not delivered again.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            HBRUSH brush = CreateSolidBrush(kBackground);
            FillRect(paint.hdc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            const int x = GET_X_LPARAM(lParam);
            const int y = GET_Y_LPARAM(lParam);
            // The tap point is the mark's top-left corner: a tap at (100, 50) fills (100,
            // 50)-(120, 70).
            Fill(hwnd, RECT{x, y, x + kMarkSize, y + kMarkSize}, kMark);
            NKDbgPrintfW(u"demo: tap %d %d\r\n", x, y);
            return 0;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
            NKDbgPrintfW(u"demo: key %d %s\r\n", static_cast<int>(wParam),
                         message == WM_KEYDOWN ? u"down" : u"up");
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            if (message == pingMessage && pingMessage != 0) {
                NKDbgPrintfW(u"demo: ping %d\r\n", static_cast<int>(wParam));
                // Answers with wParam plus one, so a sender of ping 4 gets 5 and can tell the
                // reply came from this handler.
                return static_cast<LRESULT>(wParam) + 1;
            }
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::ConsumeRootOption(argc, argv);
    // Registered before the window exists, so the procedure knows the id from the first message
    // on.
    pingMessage = RegisterWindowMessageW(u"DEMO_PING");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = u"UnitDemo";
    RegisterClassW(&windowClass);
    const HWND hwnd = CreateWindowExW(0, u"UnitDemo", u"Demo", WS_POPUP | WS_VISIBLE, 0, 0, 800,
                                      480, nullptr, nullptr, nullptr, nullptr);
    if (hwnd == nullptr) {
        std::fputs("unit_demo: no window server for this unit\n", stderr);
        return 1;
    }
    UpdateWindow(hwnd);
    NKDbgPrintfW(u"demo: ready\r\n");
    MSG msg;
    // GetMessageW returns zero after PostQuitMessage in WM_DESTROY, which ends the loop. Without
    // TranslateMessage only raw key messages reach the procedure.
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    return 0;
}

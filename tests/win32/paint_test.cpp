// Drawing of ours reaching the real window: a 5-6-5 surface per window,
// drawn by our graphics library, shown on ReleaseDC, EndPaint, when the
// thread next waits for a message (a device context kept for long, as the
// player keeps one) and on every WM_PAINT, also one nobody handles.
#include <cstdint>

#include "platform/graphics/gdi.h"
#include "platform/window/window_paint.h"
#include "tests/win32/check.h"
#include "tests/win32/message_pump.h"
#include "tests/win32/native_test_support.h"

namespace {

constexpr char16_t kClass[] = u"WinTestPaint";
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

bool paintHandled = false;  // whether the procedure draws on WM_PAINT
int paints = 0;
BOOL lastErase = FALSE;

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT && paintHandled) {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(hwnd, &paint);
        lastErase = paint.fErase;
        const HBRUSH brush = CreateSolidBrush(kGreen);
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        ++paints;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The colour on the screen, each channel to the 5 or 6 bits the screen keeps.
bool Shows(HWND hwnd, int x, int y, COLORREF colour) {
    const std::uint32_t seen =
        wintest::native::ScreenPixel(reinterpret_cast<std::uintptr_t>(hwnd), x, y);
    const auto near = [](int a, int b) { return a - b <= 8 && b - a <= 8; };
    return near(GetRValue(seen), GetRValue(colour)) && near(GetGValue(seen), GetGValue(colour)) &&
           near(GetBValue(seen), GetBValue(colour));
}

void Fill(HDC dc, RECT rect, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = kClass;
    CHECK(RegisterClassW(&windowClass));
    const HWND hwnd = CreateWindowExW(0, kClass, u"paint", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                      nullptr, nullptr, nullptr, nullptr);
    CHECK(hwnd != nullptr);
    // Never drawn on: the surface's black, also where nobody handles WM_PAINT.
    CHECK(wintest::PumpUntil([&] { return Shows(hwnd, 5, 5, RGB(0, 0, 0)); }));

    // GetDC and ReleaseDC: shown at the release.
    HDC dc = GetDC(hwnd);
    CHECK(dc != nullptr);
    Fill(dc, RECT{0, 0, 100, 50}, kRed);
    CHECK_EQ(ReleaseDC(hwnd, dc), 1);
    CHECK(Shows(hwnd, 10, 10, kRed));
    CHECK(Shows(hwnd, 150, 80, RGB(0, 0, 0)));

    // A context kept: shown once the thread looks for messages.
    dc = GetDC(hwnd);
    Fill(dc, RECT{100, 50, 200, 100}, kBlue);
    CHECK(wintest::PumpUntil([&] { return Shows(hwnd, 150, 80, kBlue); }));

    // Invalidated without a WM_PAINT handler: the pixels persist.
    CHECK(InvalidateRect(hwnd, nullptr, TRUE));
    CHECK(UpdateWindow(hwnd));
    CHECK(wintest::PumpUntil(
        [&] { return Shows(hwnd, 10, 10, kRed) && Shows(hwnd, 150, 80, kBlue); }));

    // A WM_PAINT handler: its update area, erasing asked for and left undone.
    paintHandled = true;
    paints = 0;
    const RECT part{0, 0, 50, 50};
    CHECK(InvalidateRect(hwnd, &part, TRUE));
    CHECK(wintest::PumpUntil([] { return paints > 0; }));
    CHECK_EQ(lastErase, TRUE);
    CHECK(Shows(hwnd, 10, 10, kGreen));
    CHECK(Shows(hwnd, 80, 10, kRed));  // outside the update area

    // A window not of our classes cannot be drawn on.
    CHECK(GetDC(reinterpret_cast<HWND>(wintest::native::MakeCopyDataSink())) == nullptr);

    DeleteDC(dc);
    DestroyWindow(hwnd);
    return wintest::Finish("paint_test");
}

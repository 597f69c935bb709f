/*
 * Runs the navigation window. Create registers the shared and private message numbers, makes the
 * popup window and an off-screen bitmap, draws a first frame and starts the 200 ms frame timer.
 * Each tick steps the map, redraws into the memory DC and copies it to the window, and WM_PAINT
 * copies the same bitmap. Button taps and the registered private messages both go through Perform.
 * The player's WM_COPYDATA sets covered_, which every later draw uses. Close broadcasts 1005 and
 * destroys the window, and the destructor then frees the GDI objects.
 */
#include "unit/navisim/navi_app.h"

#include <string>

#include "platform/graphics/gdi.h"
#include "platform/kernel/debug_log.h"
#include "platform/window/window_paint.h"

namespace {

// Where the player's PIP window of each kind lies.
constexpr RECT kPipHalf{400, 0, 800, 480};
// The wide PIP window starts at x 200, so the left 200 pixels where the buttons lie stay free; the
// half one leaves 400 free.
constexpr RECT kPipWide{200, 0, 800, 480};

// Messages that arrive before Create stores the object find user data 0 and get default handling.
LRESULT NaviProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window keeps its object in its user data.
    auto* app = reinterpret_cast<NaviApp*>(  // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (app == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return app->Handle(hwnd, message, wParam, lParam);
}

}  // namespace

// Close runs first so the window and its timer are gone before the DC is freed. The old bitmap is
// selected back before DeleteDC, because a bitmap still selected into a DC cannot be deleted.
NaviApp::~NaviApp() {
    Close();
    if (frameDc_ != nullptr) {
        SelectObject(frameDc_, oldBitmap_);
        DeleteDC(frameDc_);
    }
    if (frameBitmap_ != nullptr) {
        DeleteObject(frameBitmap_);
    }
}

bool NaviApp::Create() {
    mmsBroadcast_ = RegisterWindowMessageW(u"MMS_MSG_BROADCAST");
    naviEx_ = RegisterWindowMessageW(u"WM_NAVI_EX");
    // privateNumbers_[i] belongs to kNaviPrivateMessages[i]; Handle relies on this matching index.
    for (std::size_t i = 0; i < kNaviPrivateMessages.size(); ++i) {
        const std::u16string name(kNaviPrivateMessages[i].name);
        privateNumbers_[i] = RegisterWindowMessageW(name.c_str());
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &NaviProcedure;
    windowClass.lpszClassName = kNaviClass;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, kNaviClass, kNaviTitle, WS_POPUP | WS_VISIBLE, 0, 0, kNaviWidth,
                              kNaviHeight, nullptr, nullptr, nullptr, nullptr);
    if (window_ == nullptr) {
        return false;
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(this));
    // Forward when its window appears, not once the first frame is drawn:
    // a program started after it (devctl starts the player next) stays in
    // front, as the order of the unit's start list says.
    SetForegroundWindow(window_);
    // Each frame is drawn off screen and copied to the window in one block.
    HDC windowDc = GetDC(window_);
    // All drawing goes to this memory DC, and Present and WM_PAINT copy it out whole.
    frameDc_ = CreateCompatibleDC(windowDc);
    frameBitmap_ = CreateCompatibleBitmap(windowDc, kNaviWidth, kNaviHeight);
    ReleaseDC(window_, windowDc);
    oldBitmap_ = SelectObject(frameDc_, frameBitmap_);
    // The first frame is drawn before the timer starts, so the window shows the map at once;
    // covered_ is still empty then, so the whole width is used.
    DrawNaviFrame(frameDc_, map_, covered_);
    Present();
    SetTimer(window_, kFrameTimer, kFramePeriodMs, nullptr);
    NKDbgPrintfW(u"navisim: ready\r\n");
    Broadcast(mmsBroadcast_, kNaviUp, 0);
    return true;
}

void NaviApp::Close() {
    // closed_ makes Close run once, so 1005 goes out once even when the stop flag, a button and
    // the destructor all reach here.
    if (window_ == nullptr || closed_) {
        return;
    }
    closed_ = true;
    KillTimer(window_, kFrameTimer);
    Broadcast(mmsBroadcast_, kNaviClosed, 0);
    NKDbgPrintfW(u"navisim: closed\r\n");
    // window_ is cleared before DestroyWindow so that Frame stops drawing. The WM_DESTROY that
    // follows still reaches Handle through the user data.
    const HWND window = window_;
    window_ = nullptr;
    DestroyWindow(window);
}

void NaviApp::Perform(NaviAction action, WPARAM value) {
    switch (action) {
        case NaviAction::kAskPip:
            Broadcast(mmsBroadcast_, kNaviAsksPip, 0);
            break;
        case NaviAction::kTakeScreen:
        case NaviAction::kNaviEx:
            // Both actions reclaim the screen below and differ only in the broadcast. "WM_NAVI_EX"
            // carries value, which is 0 from a button and the message's wParam from a private
            // message.
            if (action == NaviAction::kTakeScreen) {
                Broadcast(mmsBroadcast_, kNaviTakesScreen, kWholeScreen);
            } else {
                Broadcast(naviEx_, value, 0);
            }
            // The player hides; with code 1010 or "WM_NAVI_EX" 1 it sends no
            // screen-area notice, so the map takes the screen back itself.
            covered_ = RECT{};
            ShowWindow(window_, SW_SHOW);
            SetForegroundWindow(window_);
            // Frame also calls Step, so reclaiming the screen moves the car one extra step.
            Frame();
            break;
        case NaviAction::kClose:
            Close();
            break;
        case NaviAction::kNotice:
            // The caller's value becomes the code itself; from a button this is 0.
            Broadcast(mmsBroadcast_, value, 0);
            break;
    }
}

void NaviApp::Frame() {
    if (frameDc_ == nullptr || window_ == nullptr) {
        return;
    }
    map_.Step();
    DrawNaviFrame(frameDc_, map_, covered_);
    Present();
}

// The whole 800 x 480 frame is copied in one block. Without a window DC the frame stays in memory
// until the next WM_PAINT.
void NaviApp::Present() {
    HDC windowDc = GetDC(window_);
    if (windowDc == nullptr) {
        return;
    }
    BitBlt(windowDc, 0, 0, kNaviWidth, kNaviHeight, frameDc_, 0, 0, SRCCOPY);
    ReleaseDC(window_, windowDc);
}

void NaviApp::ScreenArea(const COPYDATASTRUCT* copy) {
    if (copy == nullptr) {
        NKDbgPrintfW(u"navisim: WM_COPYDATA without a record\r\n");
        return;
    }
    // An unknown code returns before the redraw and leaves covered_ as it was.
    switch (copy->dwData) {
        case kPlayerPipHalf:
            covered_ = kPipHalf;
            break;
        case kPlayerPipWide:
            covered_ = kPipWide;
            break;
        case kPlayerNoCover:
            covered_ = RECT{};
            break;
        default:
            NKDbgPrintfW(u"navisim: unknown screen-area code %u\r\n", copy->dwData);
            return;
    }
    NKDbgPrintfW(u"navisim: screen area %u covered %d,%d-%d,%d\r\n", copy->dwData, covered_.left,
                 covered_.top, covered_.right, covered_.bottom);
    // The frame is redrawn without Step, so only the layout changes and the car stays put.
    DrawNaviFrame(frameDc_, map_, covered_);
    Present();
}

void NaviApp::Broadcast(UINT message, WPARAM wParam, LPARAM lParam) {
    NKDbgPrintfW(u"navisim: post %s %d %d\r\n",
                 message == naviEx_ ? u"WM_NAVI_EX" : u"MMS_MSG_BROADCAST",
                 static_cast<int>(wParam), static_cast<int>(lParam));
    // HWND_BROADCAST also reaches this window. Handle passes its own broadcast codes to
    // DefWindowProcW unless they match a private number.
    PostMessageW(HWND_BROADCAST, message, wParam, lParam);
}

LRESULT NaviApp::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kFrameTimer) {
                // The stop flag is only checked on frame ticks, so a stop takes effect within
                // about one 200 ms period.
                if (stop_ != nullptr && *stop_ != 0) {
                    Close();
                } else {
                    Frame();
                }
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (BeginPaint(hwnd, &paint) != nullptr && frameDc_ != nullptr) {
                BitBlt(paint.hdc, 0, 0, kNaviWidth, kNaviHeight, frameDc_, 0, 0, SRCCOPY);
            }
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Nonzero means the background counts as erased; painting copies the full frame, so
            // erasing first would only flicker.
            return 1;
        case WM_LBUTTONDOWN:
            if (const NaviButton* button =
                    NaviButtonAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
                Perform(button->action, 0);
            }
            return 0;
        case WM_COPYDATA:
            // NOLINTNEXTLINE(performance-no-int-to-ptr): the record lives during the send.
            ScreenArea(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return 0;
        case WM_DESTROY:
            if (quitOnDestroy_) {
                PostQuitMessage(0);
            }
            return 0;
        default:
            break;
    }
    for (std::size_t i = 0; i < privateNumbers_.size(); ++i) {
        // A number left at 0 by a failed registration is skipped, so it never matches.
        if (privateNumbers_[i] != 0 && message == privateNumbers_[i]) {
            Perform(kNaviPrivateMessages[i].action, wParam);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

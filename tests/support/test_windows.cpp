/*
 * Backs test windows with one shared window procedure that logs every message into a process-wide
 * list. It then hands the message to the function set for that window, or to DefWindowProcW. The
 * log and the per-window answers are function-local statics, so they last across tests until
 * ResetTestWindows clears them.
 */
#include "tests/support/test_windows.h"

#include <algorithm>

namespace testsupport {

namespace {

std::map<HWND, std::function<LRESULT(UINT, WPARAM, LPARAM)>>& Answers() {
    static std::map<HWND, std::function<LRESULT(UINT, WPARAM, LPARAM)>> answers;
    return answers;
}

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    SeenMessages().push_back(Seen{hwnd, message, wParam, lParam});
    const auto it = Answers().find(hwnd);
    // An entry holding an empty function counts as no answer.
    if (it != Answers().end() && it->second) {
        return it->second(message, wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<Seen>& SeenMessages() {
    static std::vector<Seen> seen;
    return seen;
}

std::vector<Seen> SeenOf(UINT message) {
    std::vector<Seen> list;
    std::copy_if(SeenMessages().begin(), SeenMessages().end(), std::back_inserter(list),
                 [&](const Seen& s) { return s.message == message; });
    return list;
}

void ResetTestWindows() {
    SeenMessages().clear();
    Answers().clear();
}

void Answer(HWND hwnd, std::function<LRESULT(UINT, WPARAM, LPARAM)> answer) {
    Answers()[hwnd] = std::move(answer);
}

HWND MakeTestWindow(const char16_t* title, RECT rect, bool visible, DWORD exStyle) {
    // Registered again after every new link (a second registration fails
    // harmlessly).
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = u"TestWindow";
    RegisterClassW(&windowClass);
    // Width and height come from the rect's corners: {10,20,110,70} gives a 100 by 50 popup at
    // 10,20.
    return CreateWindowExW(exStyle, u"TestWindow", title, WS_POPUP | (visible ? WS_VISIBLE : 0),
                           rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                           nullptr, nullptr, nullptr, nullptr);
}

}  // namespace testsupport

/*
 * Turns message numbers and virtual key codes into readable names for the trace. SystemMessageName
 * knows a fixed list of platform messages and returns null for any other. A caller can then fall
 * back to MessageNumberText, which names a number by its offset from WM_USER or WM_APP, or prints
 * it in hex.
 */
#include "unit/trace/message_names.h"

#include <cstdio>

#include "platform/window/winuser.h"

namespace unittrace {

const char* SystemMessageName(std::uint32_t message) {
    switch (message) {
// KV_CASE turns a constant into a case that returns its own spelling. It is undefined right after
// the list.
#define KV_CASE(name) \
    case name:        \
        return #name;
        KV_CASE(WM_NULL)
        KV_CASE(WM_CREATE)
        KV_CASE(WM_DESTROY)
        KV_CASE(WM_MOVE)
        KV_CASE(WM_SIZE)
        KV_CASE(WM_ACTIVATE)
        KV_CASE(WM_SETFOCUS)
        KV_CASE(WM_KILLFOCUS)
        KV_CASE(WM_SETTEXT)
        KV_CASE(WM_GETTEXT)
        KV_CASE(WM_PAINT)
        KV_CASE(WM_CLOSE)
        KV_CASE(WM_QUIT)
        KV_CASE(WM_ERASEBKGND)
        KV_CASE(WM_SHOWWINDOW)
        KV_CASE(WM_WINDOWPOSCHANGED)
        KV_CASE(WM_COPYDATA)
        KV_CASE(WM_GETICON)
        KV_CASE(WM_SETICON)
        KV_CASE(WM_KEYDOWN)
        KV_CASE(WM_KEYUP)
        KV_CASE(WM_CHAR)
        KV_CASE(WM_INITDIALOG)
        KV_CASE(WM_COMMAND)
        KV_CASE(WM_TIMER)
        KV_CASE(WM_MOUSEMOVE)
        KV_CASE(WM_LBUTTONDOWN)
        KV_CASE(WM_LBUTTONUP)
        KV_CASE(WM_CAPTURECHANGED)
        KV_CASE(WM_HOTKEY)
#undef KV_CASE
        default:
            return nullptr;
    }
}

std::string MessageNumberText(std::uint32_t message) {
    // The WM_APP range stops at WM_REGISTERED_FIRST, so WM_APP + 2 gives "WM_APP+2". Numbers from
    // WM_REGISTERED_FIRST up, and those below WM_USER, fall through to hex.
    if (message >= WM_APP && message < WM_REGISTERED_FIRST) {
        return "WM_APP+" + std::to_string(message - WM_APP);
    }
    if (message >= WM_USER && message < WM_APP) {
        return "WM_USER+" + std::to_string(message - WM_USER);
    }
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%04X", message);
    return text;
}

std::string KeyName(std::uint64_t virtualKey) {
    switch (virtualKey) {
        case VK_RETURN:
            return "VK_RETURN";
        case VK_ESCAPE:
            return "VK_ESCAPE";
        case VK_LEFT:
            return "VK_LEFT";
        case VK_UP:
            return "VK_UP";
        case VK_RIGHT:
            return "VK_RIGHT";
        case VK_DOWN:
            return "VK_DOWN";
        case VK_F7:
            return "VK_F7";
        default: {
            char text[24];
            (void)std::snprintf(text, sizeof text, "key 0x%02llX",
                                static_cast<unsigned long long>(virtualKey));
            return text;
        }
    }
}

}  // namespace unittrace

#include "app/player_app.h"

#include <climits>
#include <cstdint>

#include "app/player_dlg.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/objects.h"

namespace {

// The white space wcstol skips.
bool IsBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

int ParseLaunchMode(const char16_t* text) {
    if (text == nullptr) {
        return 0;
    }
    while (IsBlank(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == u'+' || *text == u'-') {
        negative = *text == u'-';
        ++text;
    }
    // The unit's long is 32 bits wide.
    constexpr std::int64_t kLongMax = INT32_MAX;
    std::int64_t value = 0;
    while (*text >= u'0' && *text <= u'9') {
        value = value * 10 + (*text - u'0');
        if (value > kLongMax + 1) {
            value = kLongMax + 1;
        }
        ++text;
    }
    if (negative) {
        return static_cast<int>(-value);
    }
    return static_cast<int>(value > kLongMax ? kLongMax : value);
}

BOOL CPlayerApp::InitInstance() {
    // The handle is kept by the process until it ends: the mutex marks that
    // a copy runs, it guards nothing.
    CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return FALSE;
    }
    NKDbgPrintfW(u"!!!! this->m_lpCmdLine = %s\r\n", m_lpCmdLine);
    {
        CPlayerDlg dialog;
        m_pMainWnd = &dialog;
        dialog.RunModal(ParseLaunchMode(m_lpCmdLine));
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

#include "unit/shellsim/shell_messages.h"

#include "platform/window/winuser.h"

// Registers the fourteen names shared with the player and the other programs, and stores each
// number in its field of ShellMessages.
bool RegisterShellMessages(ShellMessages& m) {
    struct Entry {
        const char16_t* name;
        UINT* number;
    };
    const Entry entries[] = {
        {u"WM_SH_MODE", &m.shMode},         {u"WM_SH_VOLSET", &m.shVolSet},
        {u"WM_SH_MSGSTART", &m.shMsgStart}, {u"WM_SH_MSGCLOSE", &m.shMsgClose},
        {u"WM_SH_DMBPIP", &m.shDmbPip},     {u"WM_SH_DMBFULL", &m.shDmbFull},
        {u"WM_SH_BT_RING", &m.shBtRing},    {u"WM_FMT_MODE", &m.fmtMode},
        {u"WM_APP_VOLSET", &m.appVolSet},   {u"WM_APP_MUTESET", &m.appMuteSet},
        {u"WM_DMB_STARTED", &m.dmbStarted}, {u"WM_DMB_CLOSE", &m.dmbClose},
        {u"WM_DMBSCR_HIDE", &m.dmbScrHide}, {u"WM_DMB_DECODING", &m.dmbDecoding},
    };
    // Every name is registered even after one fails. The result is false if any of them got 0,
    // which RegisterWindowMessageW returns on failure.
    bool all = true;
    for (const Entry& entry : entries) {
        *entry.number = RegisterWindowMessageW(entry.name);
        all = all && *entry.number != 0;
    }
    return all;
}

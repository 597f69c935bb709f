/*
 * Defines the sixteen message-number variables, each 0 until registered, and the table pairing
 * each name with its variable. RegisterPlayerMessages fills them all from one batched call, and a
 * name that got no number keeps 0, which IsRegistered matches with nothing.
 */
#include "app/registered_messages.h"

#include <string>

#include "platform/window/winuser.h"

UINT WM_SH_MODE = 0;
UINT WM_SH_VOLSET = 0;
UINT WM_SH_MSGSTART = 0;
UINT WM_SH_MSGCLOSE = 0;
UINT WM_SH_DMBPIP = 0;
UINT WM_SH_DMBFULL = 0;
UINT WM_NAVI_EX = 0;
UINT WM_DMB_CLOSE = 0;
UINT WM_DMB_STARTED = 0;
UINT WM_APP_MUTESET = 0;
UINT WM_APP_VOLSET = 0;
UINT WM_FMT_MODE = 0;
UINT MMS_MSG_BROADCAST = 0;
UINT WM_SH_BT_RING = 0;
UINT WM_DMBSCR_HIDE = 0;
UINT WM_DMB_DECODING = 0;

const std::array<RegisteredMessage, 16> kRegisteredMessages{{
    {u"WM_SH_MODE", &WM_SH_MODE},
    {u"WM_SH_VOLSET", &WM_SH_VOLSET},
    {u"WM_SH_MSGSTART", &WM_SH_MSGSTART},
    {u"WM_SH_MSGCLOSE", &WM_SH_MSGCLOSE},
    {u"WM_SH_DMBPIP", &WM_SH_DMBPIP},
    {u"WM_SH_DMBFULL", &WM_SH_DMBFULL},
    {u"WM_NAVI_EX", &WM_NAVI_EX},
    {u"WM_DMB_CLOSE", &WM_DMB_CLOSE},
    {u"WM_DMB_STARTED", &WM_DMB_STARTED},
    {u"WM_APP_MUTESET", &WM_APP_MUTESET},
    {u"WM_APP_VOLSET", &WM_APP_VOLSET},
    {u"WM_FMT_MODE", &WM_FMT_MODE},
    {u"MMS_MSG_BROADCAST", &MMS_MSG_BROADCAST},
    {u"WM_SH_BT_RING", &WM_SH_BT_RING},
    {u"WM_DMBSCR_HIDE", &WM_DMBSCR_HIDE},
    {u"WM_DMB_DECODING", &WM_DMB_DECODING},
}};

// The u16string copies keep each text alive and zero-terminated for the call, which a string_view
// does not promise, so its data alone cannot be passed as an LPCWSTR.
bool RegisterPlayerMessages() {
    // In the table's order, the sixteen requests sent together.
    std::array<std::u16string, kRegisteredMessages.size()> names;
    std::array<LPCWSTR, kRegisteredMessages.size()> texts{};
    std::array<UINT, kRegisteredMessages.size()> numbers{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = kRegisteredMessages[i].name;
        texts[i] = names[i].c_str();
    }
    RegisterWindowMessagesW(texts.data(), numbers.data(), numbers.size());
    // Every number is stored, even after a 0, so one failure leaves no later variable unset.
    bool all = true;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        *kRegisteredMessages[i].number = numbers[i];
        all = all && numbers[i] != 0;
    }
    return all;
}

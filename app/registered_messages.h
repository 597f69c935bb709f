// The sixteen registered window messages the player exchanges with the
// device shell and the navigation application. Each number lives in a
// process-wide variable named like its string; every process that registers
// the same string gets the same number.
#pragma once

#include <array>
#include <string_view>

#include "platform/types.h"

extern UINT WM_SH_MODE;
extern UINT WM_SH_VOLSET;
extern UINT WM_SH_MSGSTART;
extern UINT WM_SH_MSGCLOSE;
extern UINT WM_SH_DMBPIP;
extern UINT WM_SH_DMBFULL;
extern UINT WM_NAVI_EX;
extern UINT WM_DMB_CLOSE;
extern UINT WM_DMB_STARTED;
extern UINT WM_APP_MUTESET;
extern UINT WM_APP_VOLSET;
extern UINT WM_FMT_MODE;
extern UINT MMS_MSG_BROADCAST;
extern UINT WM_SH_BT_RING;
extern UINT WM_DMBSCR_HIDE;
extern UINT WM_DMB_DECODING;

struct RegisteredMessage {
    std::u16string_view name;
    UINT* number;
};

// In the order of registration.
extern const std::array<RegisteredMessage, 16> kRegisteredMessages;

// Registers every name in order and stores the numbers. The program does it
// during static initialisation; a test does it once its window system is in
// place. False when one of them got no number.
bool RegisterPlayerMessages();

// Whether `message` is the registered message whose number is `number`. A
// message that could not be registered (number 0) matches nothing.
inline bool IsRegistered(UINT message, UINT number) {
    return number != 0 && message == number;
}

// The player's end of the middleware link: finding the middleware window,
// the two link sections, the exec lock and the done event, sending a request
// and reading its reply, the start-up handshake and the close.
//
// One link exists per process (TheTdmbLink). Every operation runs on the
// player's user-interface thread.
//
// Two guards the original link did not have:
// - Lengths written by the other process are not trusted: a reply or
//   notification longer than the caller's buffer or than the data area is
//   cut to what fits, and the cut is logged.
// - A middleware that hangs does not freeze the player. Requests are sent
//   with SMTO_ABORTIFHUNG: the wait ends as soon as the window system counts
//   the middleware as hung (five seconds without taking its messages), and
//   at the latest after kReplyLimitMs. From that give-up on the link knows
//   that the middleware is not answering: it logs that once, and every
//   later request first asks the middleware window for a message without
//   meaning (WM_NULL) with the same flag, which fails at once while it is
//   still hung; the request then fails at once with its failure value. The
//   answer to that message comes only after the given-up request, which the
//   middleware may still read, has been handled (a window takes the
//   messages sent to it in order): only then is the request section
//   written again. Until then the exec lock stays held, so that no other
//   client of the middleware writes it either. The exec lock itself is
//   given up after kExecLockLimitMs.
#pragma once

#include "middleware/link_protocol.h"
#include "platform/types.h"
#include "platform/window/winuser.h"

struct TdmbLink {
    HWND middleware = nullptr;
    HANDLE requestSection = nullptr;
    BYTE* requestView = nullptr;
    HANDLE replySection = nullptr;
    BYTE* replyView = nullptr;
    HANDLE doneEvent = nullptr;
    HANDLE execLock = nullptr;
    bool inited = false;
    // A request was given up while the middleware did not answer; it holds
    // one count of the exec lock until the middleware answers again.
    bool stalled = false;
};

TdmbLink& TheTdmbLink();

// A healthy middleware answers within milliseconds; these are the points at
// which the player stops waiting for a hung one.
constexpr DWORD kReplyLimitMs = 10000;
// Longer than a whole request of another client of the same middleware.
constexpr DWORD kExecLockLimitMs = 15000;
// How often a busy exec lock is tried again, on the unit's clock.
constexpr DWORD kExecLockRetryMs = 10;
// Pause between writing a payload and sending its request.
constexpr DWORD kPayloadSettleMs = 10;
// Pause before each look-up of the middleware window in TDMB_Init.
constexpr DWORD kFindMiddlewarePollMs = 100;

// Creates and maps both link sections and creates the event and the lock;
// reuses what an earlier call created.
BOOL CreateReturnPath();
// Unmaps and closes everything CreateReturnPath made. Always TRUE.
BOOL DestroyReturnPath();

// Takes the exec lock, writes the payload (when given) and sends the
// request. TRUE: sent, and the caller holds the lock until it reads the
// reply. FALSE: not sent (no middleware window, no request section, the
// lock or the reply never came); the lock is not held.
BOOL SendRequest(UINT message, const void* payload, DWORD length);
// Reads the status byte and, for a non-zero status with a buffer given, the
// reply data (at most `capacity` bytes; *length gets the bytes copied).
// Releases the exec lock in every case. FALSE when there is no reply section.
BOOL ReadReply(BYTE* status, void* data, DWORD capacity, DWORD* length);
// The status byte of the reply (0 without a reply section); releases the lock.
BYTE ReadReplyStatus();
// The data area of the reply section as a notification left it, without the
// lock and without looking at the status.
BOOL ReadNotifyData(void* data, DWORD capacity, DWORD* length);
// The 10-byte signal block, without the lock.
BOOL GetSignalStatus(BYTE* block);

// The handshake: finds the middleware window (within 4000 ms), creates the
// link, sends the player's window and maps the programme-associated-data
// sections. 0 or one of the link_protocol TDMB_ERR_* codes.
DWORD TDMB_Init(HWND player);
// Tells the middleware that the player goes and tears the link down when it
// agrees. The middleware's status; 0 leaves the link as it was.
BYTE TDMB_Close();

// The middleware has gone (its window destroyed, or its process ended):
// drops the whole link, the programme-associated-data sections included,
// and forgets the window, so that TDMB_Init can link up with a middleware
// started afresh. Requests fail at once until then.
void DropMiddlewareLink();
// The same, for tests and test harnesses: a process starting afresh.
void ResetTdmbLink();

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
// - A middleware that does not answer does not freeze the player. Each
//   request is bounded by its own time-out (kInitReplyLimitMs for the
//   handshake, whose first tuner initialisation may take seconds,
//   kReplyLimitMs for the rest), never by the window system's hang rule,
//   which differs between platforms. From a give-up on the link is
//   stalled: it logs that once, and holds the exec lock, since the
//   middleware may still read the request section. A message without
//   meaning (WM_NULL) sent after the given-up request is answered only
//   once the middleware has dealt with that request (a window takes the
//   messages sent to it in order): that probe goes out on a timer on the
//   player's window every kProbePeriodMs, and before each request, bounded
//   by kProbeLimitMs. Requests fail with their failure value until a probe
//   is answered; then the lock is released and requests go out again. The
//   lock is let go after kExecLockLimitMs even without an answer: a
//   middleware that waits for it outside a request could otherwise never
//   answer. Waiting for a lock another client holds ends after
//   kExecLockLimitMs as well.
#pragma once

#include <cstdint>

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
    // The window the handshake named; the stall probe's timer runs on it.
    HWND player = nullptr;
    // A request was given up while the middleware did not answer; requests
    // fail until a probe is answered.
    bool stalled = false;
    // The stall holds one count of the exec lock, from stalledSince.
    bool stallHoldsLock = false;
    DWORD stalledSince = 0;
};

TdmbLink& TheTdmbLink();

// A healthy middleware answers within milliseconds; these are the points at
// which the player stops waiting for one that does not. The handshake may
// initialise the tuner; a handshake slower than kSlowInitMs is logged.
constexpr DWORD kInitReplyLimitMs = 30000;
constexpr DWORD kSlowInitMs = 5000;
constexpr DWORD kReplyLimitMs = 5000;
// The probe of a stalled link: how often on the player's timer, and how
// long each may wait (the player's thread waits meanwhile).
constexpr DWORD kProbePeriodMs = 500;
constexpr DWORD kProbeLimitMs = 100;
// The timer of the probe, on the player's window; far from the player's own
// timer ids.
constexpr std::uintptr_t kLinkProbeTimer = 0x4C50;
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
// The same handshake with a middleware started afresh while the player
// runs; it logs lines of its own ("[TDMB_IF] Relinked"), as this is not
// the start-up's.
DWORD TDMB_Relink(HWND player);
// A stalled link asks the middleware whether it answers again (bounded by
// kProbeLimitMs); true when the link is not stalled (any more).
bool ProbeStalledLink();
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

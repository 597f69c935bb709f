#include "middleware/tdmb_link.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "middleware/link_trace.h"
#include "middleware/pad_link.h"
#include "middleware/section_view.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/objects.h"

using namespace link_protocol;

namespace {

std::string_view RequestName(UINT message) {
    const RequestInfo* info = FindRequest(message);
    return info != nullptr ? info->name : std::string_view("request");
}

DWORD ReadU32(const BYTE* at) {
    DWORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void ReleaseExecLock() {
    const TdmbLink& link = TheTdmbLink();
    if (link.execLock != nullptr) {
        ReleaseMutex(link.execLock);
    }
}

void OnProbeTimer(HWND, UINT, std::uintptr_t, DWORD) {
    ProbeStalledLink();
}

// The stall's end: the lock it held goes, and so does the probe's timer.
void EndStall() {
    TdmbLink& link = TheTdmbLink();
    if (link.stallHoldsLock) {
        ReleaseExecLock();
    }
    if (link.player != nullptr) {
        KillTimer(link.player, kLinkProbeTimer);
    }
    link.stalled = false;
    link.stallHoldsLock = false;
}

// A request was given up. The lock stays held: the middleware may still
// read this request's payload.
void BeginStall() {
    TdmbLink& link = TheTdmbLink();
    link.stalled = true;
    link.stallHoldsLock = true;
    link.stalledSince = GetTickCount();
    NKDbgPrintfW(u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n");
    if (link.player != nullptr) {
        SetTimer(link.player, kLinkProbeTimer, kProbePeriodMs, &OnProbeTimer);
    }
}

// Tries the lock again every kExecLockRetryMs on the unit's clock rather than
// blocking in one long wait, so that the bound is measured in unit time (and
// a test's virtual clock runs through it at once). Without a lock object
// there is nothing to wait for and the request goes ahead, as it always did.
bool TakeExecLock(UINT message) {
    const TdmbLink& link = TheTdmbLink();
    if (link.execLock == nullptr) {
        return true;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD result = WaitForSingleObject(link.execLock, 0);
        if (result != WAIT_TIMEOUT) {
            return true;  // taken, also when its last owner died holding it
        }
        if (GetTickCount() - start >= kExecLockLimitMs) {
            NKDbgPrintfW(u"[TDMB_IF] Exec lock busy for %u ms, %s (%u) given up\r\n",
                         kExecLockLimitMs, RequestName(message), message);
            return false;
        }
        Sleep(kExecLockRetryMs);
    }
}

// Copies a length-prefixed block of the reply section's data area, cut to
// what the caller's buffer and the data area hold.
DWORD CopyReplyData(const BYTE* view, void* data, DWORD capacity) {
    const DWORD announced = ReadU32(view + kReplyLengthOffset);
    const DWORD copied = std::min<DWORD>({announced, capacity, static_cast<DWORD>(kMaxReplyData)});
    if (copied < announced) {
        NKDbgPrintfW(u"[TDMB_IF] Reply length %u cut to %u\r\n", announced, copied);
    }
    std::memcpy(data, view + kReplyDataOffset, copied);
    return copied;
}

// Returns whether a section exists afterwards; logs the platform's error.
bool CreateAndMapLinkSection(const char16_t* name, HANDLE& section, BYTE*& view) {
    if (section == nullptr) {
        section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     kLinkSectionSize, name);
        if (section == nullptr) {
            NKDbgPrintfW(u"[MAN] Could not create file mapping object (%d)\r\n",
                         static_cast<int>(GetLastError()));
            return false;
        }
    }
    if (view == nullptr) {
        // Mapped by its expected size: a section of that name made smaller by
        // someone else fails here instead of being written past its end.
        view =
            static_cast<BYTE*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, kLinkSectionSize));
        if (view == nullptr) {
            NKDbgPrintfW(u"[MAN] Could not map view of file (%d).\r\n",
                         static_cast<int>(GetLastError()));
            return false;
        }
        NKDbgPrintfW(u"[CreateReturnPath] Shared Mem = 0x%x\r\n",
                     static_cast<std::uintptr_t>(reinterpret_cast<std::uintptr_t>(view)));
    }
    return true;
}

void CloseIfSet(HANDLE& handle) {
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

}  // namespace

TdmbLink& TheTdmbLink() {
    static TdmbLink link;
    return link;
}

// The probe means nothing to the middleware and comes after the given-up
// request, so its answer also says that request has been dealt with and the
// request section is free. A window that has gone ends the stall as well:
// nobody is left to read the section, and the next request finds the
// window gone.
bool ProbeStalledLink() {
    TdmbLink& link = TheTdmbLink();
    if (!link.stalled) {
        return true;
    }
    std::uintptr_t answer = 0;
    const bool answered =
        link.middleware != nullptr && SendMessageTimeoutW(link.middleware, WM_NULL, 0, 0,
                                                          SMTO_NORMAL, kProbeLimitMs, &answer) != 0;
    if (!answered && link.middleware != nullptr && GetLastError() == ERROR_TIMEOUT) {
        const DWORD stalledFor = GetTickCount() - link.stalledSince;
        if (link.stallHoldsLock && stalledFor >= kExecLockLimitMs) {
            // A middleware that waits for the lock outside a request gets
            // it now, and can then answer.
            link.stallHoldsLock = false;
            ReleaseExecLock();
            NKDbgPrintfW(
                u"[TDMB_IF] Exec lock let go after %u ms: middleware still not answering\r\n",
                stalledFor);
        }
        return false;
    }
    EndStall();
    if (answered) {
        NKDbgPrintfW(u"[TDMB_IF] Middleware answers again\r\n");
    }
    return true;
}

BOOL CreateReturnPath() {
    TdmbLink& link = TheTdmbLink();
    if (!CreateAndMapLinkSection(kRequestSectionName, link.requestSection, link.requestView)) {
        return FALSE;
    }
    if (!CreateAndMapLinkSection(kReplySectionName, link.replySection, link.replyView)) {
        return FALSE;
    }
    if (link.doneEvent == nullptr) {
        link.doneEvent = CreateEventW(nullptr, FALSE, FALSE, kDoneEventName);
    }
    if (link.execLock == nullptr) {
        link.execLock = CreateMutexW(nullptr, FALSE, kExecLockName);
    }
    return TRUE;
}

BOOL DestroyReturnPath() {
    TdmbLink& link = TheTdmbLink();
    UnmapAndClose(link.requestSection, link.requestView);
    UnmapAndClose(link.replySection, link.replyView);
    CloseIfSet(link.doneEvent);
    CloseIfSet(link.execLock);
    return TRUE;
}

BOOL SendRequest(UINT message, const void* payload, DWORD length) {
    TdmbLink& link = TheTdmbLink();
    if (link.middleware == nullptr) {
        return FALSE;
    }
    if (link.stalled && !ProbeStalledLink()) {
        return FALSE;
    }
    if (!TakeExecLock(message)) {
        return FALSE;
    }
    if (payload != nullptr) {
        if (link.requestView == nullptr) {
            ReleaseExecLock();
            return FALSE;
        }
        // Our own requests are all far smaller; a larger one would run past
        // the section.
        const DWORD written = std::min<DWORD>(length, static_cast<DWORD>(kMaxPayload));
        std::memcpy(link.requestView + kRequestLengthOffset, &written, sizeof written);
        std::memcpy(link.requestView + kRequestPayloadOffset, payload, written);
        Sleep(kPayloadSettleMs);
    }
    const DWORD start = GetTickCount();
    TraceLinkRequest(link.middleware, message, payload,
                     std::min<DWORD>(length, static_cast<DWORD>(kMaxPayload)));
    // Bounded by the request's own time-out, not by the window system's
    // idea of a hung program: a slow but living middleware is waited for.
    const DWORD limit = message == TDMB_INIT ? kInitReplyLimitMs : kReplyLimitMs;
    std::uintptr_t answer = 0;
    if (SendMessageTimeoutW(link.middleware, message, 0, 0, SMTO_NORMAL, limit, &answer) != 0) {
        const DWORD took = GetTickCount() - start;
        if (message == TDMB_INIT && took > kSlowInitMs) {
            NKDbgPrintfW(u"[TDMB_IF] TDMB_Init answered after %u ms\r\n", took);
        }
        return TRUE;
    }
    if (GetLastError() == ERROR_TIMEOUT) {
        NKDbgPrintfW(u"[TDMB_IF] No reply within %u ms, %s (%u) given up\r\n",
                     GetTickCount() - start, RequestName(message), message);
        BeginStall();
    } else {
        NKDbgPrintfW(u"[TDMB_IF] Middleware window gone, %s (%u) not sent\r\n",
                     RequestName(message), message);
        ReleaseExecLock();
    }
    return FALSE;
}

BOOL ReadReply(BYTE* status, void* data, DWORD capacity, DWORD* length) {
    const TdmbLink& link = TheTdmbLink();
    if (link.replyView == nullptr) {
        ReleaseExecLock();
        return FALSE;
    }
    const BYTE replyStatus = link.replyView[kReplyStatusOffset];
    if (status != nullptr) {
        *status = replyStatus;
    }
    DWORD copied = 0;
    if (replyStatus != 0 && data != nullptr) {
        copied = CopyReplyData(link.replyView, data, capacity);
        if (length != nullptr) {
            *length = copied;
        }
    }
    TraceLinkReply(replyStatus, data, copied);
    ReleaseExecLock();
    return TRUE;
}

BYTE ReadReplyStatus() {
    const TdmbLink& link = TheTdmbLink();
    const BYTE status = link.replyView != nullptr ? link.replyView[kReplyStatusOffset] : 0;
    TraceLinkReply(status, nullptr, 0);
    ReleaseExecLock();
    return status;
}

BOOL ReadNotifyData(void* data, DWORD capacity, DWORD* length) {
    const TdmbLink& link = TheTdmbLink();
    if (link.replyView == nullptr || data == nullptr) {
        return FALSE;
    }
    const DWORD copied = CopyReplyData(link.replyView, data, capacity);
    if (length != nullptr) {
        *length = copied;
    }
    return TRUE;
}

BOOL GetSignalStatus(BYTE* block) {
    const TdmbLink& link = TheTdmbLink();
    if (link.replyView == nullptr || block == nullptr) {
        return FALSE;
    }
    std::memcpy(block, link.replyView + kSignalStatusOffset, kSignalStatusSize);
    return TRUE;
}

namespace {

// What a handshake logs at each of its ends.
struct HandshakeLines {
    const char16_t* alreadyInited;
    const char16_t* noMiddleware;
    const char16_t* returnPath;
    const char16_t* sendMessage;
    const char16_t* initPad;
    const char16_t* getMessage;
    const char16_t* midApp;
    const char16_t* inited;
};

constexpr HandshakeLines kStartUpLines{
    u"[TDMB_IF] Already Inited!\r\n",
    u"[TDMB_IF] Can NOT find middleware application!\r\n",
    u"[TDMB_Init] Error Create Return Path\r\n",
    u"[TDMB_Init] Error Send Message\r\n",
    u"[TDMB_Init] Error Init PAD\r\n",
    u"[TDMB_IF] Error Get Message!\r\n",
    u"[TDMB_IF] MID_APP internal ERROR!\r\n",
    u"[TDMB_IF] Inited!\r\n",
};

constexpr HandshakeLines kRelinkLines{
    u"[TDMB_IF] Relink: already linked\r\n",
    u"[TDMB_IF] Relink: no middleware window\r\n",
    u"[TDMB_IF] Relink: link sections failed\r\n",
    u"[TDMB_IF] Relink: request failed\r\n",
    u"[TDMB_IF] Relink: label and slide sections failed\r\n",
    u"[TDMB_IF] Relink: no reply section\r\n",
    u"[TDMB_IF] Relink: middleware refused\r\n",
    u"[TDMB_IF] Relinked\r\n",
};

DWORD Handshake(HWND player, const HandshakeLines& lines) {
    TdmbLink& link = TheTdmbLink();
    if (link.inited) {
        NKDbgPrintfW(lines.alreadyInited);
        return TDMB_ERR_ALREADY_INITED;
    }
    link.player = player;

    // The middleware may still be starting: look for its window every
    // 100 ms. A window found by the poll that passes the limit still counts.
    const DWORD start = GetTickCount();
    link.middleware = nullptr;
    for (;;) {
        Sleep(kFindMiddlewarePollMs);
        link.middleware = FindWindowW(kMiddlewareClass, nullptr);
        const DWORD elapsed = GetTickCount() - start;
        if (link.middleware != nullptr) {
            break;
        }
        if (elapsed > kFindMiddlewareLimitMs) {
            NKDbgPrintfW(lines.noMiddleware);
            return TDMB_ERR_NO_MIDDLEWARE;
        }
    }

    NameLinkMessages(link.middleware, player);
    if (!CreateReturnPath()) {
        NKDbgPrintfW(lines.returnPath);
        return TDMB_ERR_RETURN_PATH;
    }
    const DWORD window = HwndValue(player);
    if (!SendRequest(TDMB_INIT, &window, sizeof window)) {
        NKDbgPrintfW(lines.sendMessage);
        return TDMB_ERR_SEND_MESSAGE;
    }
    if (!InitPAD()) {
        ReleaseExecLock();
        NKDbgPrintfW(lines.initPad);
        return TDMB_ERR_INIT_PAD;
    }
    if (link.replyView == nullptr) {
        ReleaseExecLock();
        NKDbgPrintfW(lines.getMessage);
        return TDMB_ERR_GET_MESSAGE;
    }
    if (ReadReplyStatus() == 0) {
        NKDbgPrintfW(lines.midApp);
        return TDMB_ERR_MID_APP;
    }
    NKDbgPrintfW(lines.inited);
    link.inited = true;
    return TDMB_OK;
}

}  // namespace

DWORD TDMB_Init(HWND player) {
    return Handshake(player, kStartUpLines);
}

DWORD TDMB_Relink(HWND player) {
    return Handshake(player, kRelinkLines);
}

BYTE TDMB_Close() {
    TdmbLink& link = TheTdmbLink();
    if (link.middleware == nullptr) {
        if (ThePadLink().mapped) {
            ClosePAD();
        }
        return 0;
    }
    const BOOL sent = SendRequest(TDMB_CLOSE, nullptr, 0);
    if (ThePadLink().mapped) {
        ClosePAD();
    }
    if (!sent || link.replyView == nullptr) {
        if (sent) {
            ReleaseExecLock();
        }
        return 0;
    }
    const BYTE status = ReadReplyStatus();
    if (status != 0) {
        DestroyReturnPath();
        NKDbgPrintfW(u"[TDMB_IF] Closed\r\n");
        link.inited = false;
    }
    return status;
}

void DropMiddlewareLink() {
    TdmbLink& link = TheTdmbLink();
    EndStall();
    ClosePAD();
    DestroyReturnPath();
    link = TdmbLink{};
}

void ResetTdmbLink() {
    DropMiddlewareLink();
}

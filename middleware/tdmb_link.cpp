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

// After a given-up request: whether the middleware takes its messages
// again. The probe means nothing to it and comes after the given-up request,
// so its answer also says that request has been dealt with and the request
// section is free. While the middleware is hung the probe fails at once. A
// window that has gone ends the wait as well: nobody is left to read the
// section, and the request goes on to find the window gone.
bool MiddlewareAnswersAgain() {
    TdmbLink& link = TheTdmbLink();
    std::uintptr_t answer = 0;
    const bool answered = SendMessageTimeoutW(link.middleware, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                              kReplyLimitMs, &answer) != 0;
    if (!answered && GetLastError() == ERROR_TIMEOUT) {
        return false;
    }
    link.stalled = false;
    ReleaseExecLock();
    if (answered) {
        NKDbgPrintfW(u"[TDMB_IF] Middleware answers again\r\n");
    }
    return true;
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
    if (link.stalled && !MiddlewareAnswersAgain()) {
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
    std::uintptr_t answer = 0;
    if (SendMessageTimeoutW(link.middleware, message, 0, 0, SMTO_ABORTIFHUNG, kReplyLimitMs,
                            &answer) != 0) {
        return TRUE;
    }
    if (GetLastError() == ERROR_TIMEOUT) {
        NKDbgPrintfW(u"[TDMB_IF] No reply within %u ms, %s (%u) given up\r\n",
                     GetTickCount() - start, RequestName(message), message);
        // The lock stays held: the middleware may still read this request.
        link.stalled = true;
        NKDbgPrintfW(u"[TDMB_IF] Middleware not answering: requests fail until it answers\r\n");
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

DWORD TDMB_Init(HWND player) {
    TdmbLink& link = TheTdmbLink();
    if (link.inited) {
        NKDbgPrintfW(u"[TDMB_IF] Already Inited!\r\n");
        return TDMB_ERR_ALREADY_INITED;
    }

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
            NKDbgPrintfW(u"[TDMB_IF] Can NOT find middleware application!\r\n");
            return TDMB_ERR_NO_MIDDLEWARE;
        }
    }

    NameLinkMessages(link.middleware, player);
    if (!CreateReturnPath()) {
        NKDbgPrintfW(u"[TDMB_Init] Error Create Return Path\r\n");
        return TDMB_ERR_RETURN_PATH;
    }
    const DWORD window = HwndValue(player);
    if (!SendRequest(TDMB_INIT, &window, sizeof window)) {
        NKDbgPrintfW(u"[TDMB_Init] Error Send Message\r\n");
        return TDMB_ERR_SEND_MESSAGE;
    }
    if (!InitPAD()) {
        ReleaseExecLock();
        NKDbgPrintfW(u"[TDMB_Init] Error Init PAD\r\n");
        return TDMB_ERR_INIT_PAD;
    }
    if (link.replyView == nullptr) {
        ReleaseExecLock();
        NKDbgPrintfW(u"[TDMB_IF] Error Get Message!\r\n");
        return TDMB_ERR_GET_MESSAGE;
    }
    if (ReadReplyStatus() == 0) {
        NKDbgPrintfW(u"[TDMB_IF] MID_APP internal ERROR!\r\n");
        return TDMB_ERR_MID_APP;
    }
    NKDbgPrintfW(u"[TDMB_IF] Inited!\r\n");
    link.inited = true;
    return TDMB_OK;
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
    if (link.stalled) {
        ReleaseExecLock();
    }
    ClosePAD();
    DestroyReturnPath();
    link = TdmbLink{};
}

void ResetTdmbLink() {
    DropMiddlewareLink();
}

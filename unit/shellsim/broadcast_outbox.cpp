/*
 * Keeps messages in a deque and only ever posts the front one, so nothing overtakes a refused
 * message. Send posts at once only into an empty queue. RetryIfDue, called by the owner, then
 * drains from the front until a post is refused again. TryFront decides on each attempt whether
 * the front is delivered, dropped or kept, and tracks the first refusal so that a long refusal
 * slows the retries.
 */
#include "unit/shellsim/broadcast_outbox.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/window/winuser.h"

namespace {

int AsInt(std::intptr_t value) {
    return static_cast<int>(value);
}

}  // namespace

void BroadcastOutbox::Send(const Message& message) {
    // At 64 waiting, the front is given up, which is the one being retried; the new message still
    // joins the back.
    if (waiting_.size() >= kMaxWaiting) {
        const Message& oldest = waiting_.front().message;
        NKDbgPrintfW(u"shellsim: post %s %d %d given up: %u broadcasts wait\r\n", oldest.name,
                     AsInt(oldest.wParam), AsInt(oldest.lParam),
                     static_cast<unsigned>(waiting_.size()));
        waiting_.pop_front();
    }
    waiting_.push_back(Waiting{message, 0, 0, false});
    // When others wait, the new message is not tried, so it cannot arrive ahead of them.
    if (waiting_.size() == 1) {
        TryFront();
    }
}

void BroadcastOutbox::RetryIfDue() {
    if (waiting_.empty()) {
        return;
    }
    const DWORD period = waiting_.front().hung ? kHungRetryPeriodMs : kRetryPeriodMs;
    // DWORD subtraction stays correct when GetTickCount wraps round.
    if (GetTickCount() - lastAttemptAt_ < period) {
        return;
    }
    while (!waiting_.empty() && TryFront()) {
    }
}

bool BroadcastOutbox::TryFront() {
    Waiting& front = waiting_.front();
    const Message& m = front.message;
    const DWORD now = GetTickCount();
    lastAttemptAt_ = now;
    ++front.attempts;
    HWND target = HWND_BROADCAST;
    if (m.windowClass != nullptr) {
        target = FindWindowW(m.windowClass, nullptr);
        if (target == nullptr) {
            // Returning true lets RetryIfDue go straight on to the next message.
            waiting_.pop_front();  // its program has gone: nobody to tell
            return true;
        }
    }
    if (PostMessageW(target, m.number, m.wParam, m.lParam)) {
        if (front.attempts > 1) {
            NKDbgPrintfW(u"shellsim: post %s %d %d taken after %u ms\r\n", m.name, AsInt(m.wParam),
                         AsInt(m.lParam), static_cast<unsigned>(now - front.firstRefusedAt));
        }
        waiting_.pop_front();
        return true;
    }
    const DWORD error = GetLastError();
    // Only a full queue with a repeatable message keeps it waiting; any other error, or a
    // non-repeatable message, drops it.
    if (error != ERROR_NOT_ENOUGH_QUOTA || !m.repeatable) {
        NKDbgPrintfW(u"shellsim: post %s %d %d refused (error %u), not repeated\r\n", m.name,
                     AsInt(m.wParam), AsInt(m.lParam), static_cast<unsigned>(error));
        waiting_.pop_front();
        return true;
    }
    if (front.attempts == 1) {
        front.firstRefusedAt = now;
        NKDbgPrintfW(u"shellsim: post %s %d %d refused: a queue is full, trying again\r\n", m.name,
                     AsInt(m.wParam), AsInt(m.lParam));
    } else if (!front.hung && now - front.firstRefusedAt >= kPatientMs) {
        front.hung = true;
        NKDbgPrintfW(u"shellsim: post %s %d %d still refused after %u ms, trying every %u ms\r\n",
                     m.name, AsInt(m.wParam), AsInt(m.lParam),
                     static_cast<unsigned>(now - front.firstRefusedAt),
                     static_cast<unsigned>(kHungRetryPeriodMs));
    }
    return false;
}

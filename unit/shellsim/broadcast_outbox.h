// The shell's broadcasts, in the order it makes them. A window whose queue
// is full refuses a post (ERROR_NOT_ENOUGH_QUOTA); the shell then makes the
// broadcast again on a timer, every later one waiting behind it so that the
// player still takes them in order, and gives up on one after a while. The
// shell's own window never waits for that.
//
// A repeat reaches again the windows that took the first broadcast. Every
// message the shell sends states something (a level, a mode, a start or an
// end) and is harmless twice, except "WM_SH_DMBPIP", which switches the
// PIP size of a player already in PIP: it is made once and, if refused,
// dropped with a log line.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/types.h"

class BroadcastOutbox {
public:
    struct Message {
        const char16_t* name;  // for the log
        UINT number;
        WPARAM wParam;
        LPARAM lParam;
        bool repeatable;
    };

    // How often a refused broadcast is made again, and for how long.
    static constexpr UINT kRetryPeriodMs = 100;
    static constexpr int kMaxAttempts = 300;  // 30 s
    // Broadcasts that may wait at once; beyond them the oldest is given up.
    static constexpr std::size_t kMaxWaiting = 64;

    // Broadcasts the message now, or queues it behind those that wait.
    void Send(const Message& message);
    // Makes the waiting broadcasts again, front first, until one is refused.
    void Retry();
    // Whether broadcasts wait: the owner keeps its retry timer running then.
    bool waiting() const { return !waiting_.empty(); }

private:
    struct Waiting {
        Message message;
        int attempts;
    };

    // One attempt at the front broadcast; false when it still waits.
    bool TryFront();

    std::deque<Waiting> waiting_;
};

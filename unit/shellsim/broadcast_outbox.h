// The shell's broadcasts, in the order it makes them. A window whose queue
// is full refuses a post (ERROR_NOT_ENOUGH_QUOTA); the shell then makes the
// broadcast again every 100 ms, every later one waiting behind it so that
// the player still takes them in order. It never gives up while a queue is
// full: how long a player takes to work through a full queue depends on the
// machine, and what is lost would be a level or a mode the player then gets
// wrong. After 30 s the window is taken as hung and asked once a second, so
// that the other windows, which take every repeat, are not flooded. The
// shell's own window never waits for that: the owner calls RetryIfDue on a
// timer and also whenever its window handles a message, because a busy
// window's timer waits until its queue is empty (the player's announcements
// can keep the shell busy for as long as the player has a backlog).
//
// A message to one program (the player's unmute announcement) goes through
// the same queue, so that it reaches that program after the broadcasts made
// before it, never ahead of a refused one, and is made again when its queue
// is full, as a broadcast is. It goes to the top-level window of its class
// as found at each attempt; without one it is dropped.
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
        // The class of the one window it goes to; none: a broadcast.
        const char16_t* windowClass = nullptr;
    };

    // How often a refused broadcast is made again: at first, and once it has
    // been refused for kPatientMs.
    static constexpr DWORD kRetryPeriodMs = 100;
    static constexpr DWORD kPatientMs = 30000;
    static constexpr DWORD kHungRetryPeriodMs = 1000;
    // Broadcasts that may wait at once; beyond them the oldest is given up.
    static constexpr std::size_t kMaxWaiting = 64;

    // Posts the message now, or queues it behind those that wait.
    void Send(const Message& message);
    // Once the retry period has passed since the last attempt, makes the
    // waiting broadcasts again, front first, until one is refused. The owner
    // may call it more often than the period.
    void RetryIfDue();
    // Whether broadcasts wait: the owner keeps its retry timer running then.
    bool waiting() const { return !waiting_.empty(); }

private:
    struct Waiting {
        Message message;
        int attempts;
        DWORD firstRefusedAt;
        bool hung;  // refused for kPatientMs
    };

    // One attempt at the front broadcast; false when it still waits.
    bool TryFront();

    std::deque<Waiting> waiting_;
    DWORD lastAttemptAt_ = 0;
};

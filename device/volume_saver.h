// How often the player stores the volume for the shell. Each store replaces
// the volume file atomically and flushes it, file and folder, which takes
// the flash several milliseconds: a shell that sets levels by the hundred a
// second would otherwise keep the player busy with flushes while its queue
// grows. So stores are rationed:
//
// - a level is stored at once while the ration allows: kVolumeSaveBurst
//   stores in a row, then one more each kVolumeSaveIntervalMs;
// - beyond that the level waits as the pending one; a later level replaces
//   it, so only the last of a burst is written;
// - the pending level is written as soon as the ration allows again: by the
//   caller's next look (SaveIfDue, made before every message the player
//   handles) or, when nothing else comes, by a timer for MsUntilDue;
// - at exit (SaveNow, and the destructor) a pending level is written at once.
//
// A power cut therefore finds a whole volume file, old or new, and loses at
// most the levels of the last kVolumeSaveIntervalMs; what was due before
// that is on the flash.
#pragma once

#include <optional>

#include "platform/types.h"

constexpr int kVolumeSaveBurst = 3;
constexpr DWORD kVolumeSaveIntervalMs = 200;

class ShellVolumeSaver {
public:
    ShellVolumeSaver();
    ~ShellVolumeSaver();
    ShellVolumeSaver(const ShellVolumeSaver&) = delete;
    ShellVolumeSaver& operator=(const ShellVolumeSaver&) = delete;

    // Stores the level now, or keeps it as the pending one. True when it
    // was stored; false when it waits (the caller arms its timer).
    bool Request(DWORD level);
    // Stores the pending level if its time has come. True when a level
    // still waits afterwards.
    bool SaveIfDue();
    // Stores the pending level whatever the ration says.
    void SaveNow();

    bool pending() const { return pending_.has_value(); }
    // Unit milliseconds until the pending level may be stored (0 when it
    // may be now or when none waits).
    DWORD MsUntilDue();

private:
    // Adds the stores the time since the last refill allows.
    void Refill();
    void Store(DWORD level);

    std::optional<DWORD> pending_;
    int credits_ = kVolumeSaveBurst;
    DWORD refilledAt_ = 0;
};

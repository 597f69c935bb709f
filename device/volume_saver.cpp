/*
 * Rations shell volume stores with credits: each store spends one, and Refill adds one per
 * kVolumeSaveIntervalMs since refilledAt_, capped at kVolumeSaveBurst. Without a credit the level
 * waits in pending_, which Store clears. SaveIfDue and MsUntilDue serve a waiting level later;
 * SaveNow and the destructor store it at once.
 */
#include "device/volume_saver.h"

#include <algorithm>

#include "device/settings.h"
#include "platform/kernel/clock.h"

ShellVolumeSaver::ShellVolumeSaver() : refilledAt_(GetTickCount()) {}

ShellVolumeSaver::~ShellVolumeSaver() {
    SaveNow();
}

void ShellVolumeSaver::Refill() {
    const DWORD now = GetTickCount();
    if (credits_ >= kVolumeSaveBurst) {
        // A full ration does not grow: time only counts from its first use.
        refilledAt_ = now;
        return;
    }
    // Subtraction keeps this right across the tick count's wrap.
    const DWORD periods = (now - refilledAt_) / kVolumeSaveIntervalMs;
    if (periods == 0) {
        return;
    }
    credits_ =
        static_cast<int>(std::min<DWORD>(static_cast<DWORD>(credits_) + periods, kVolumeSaveBurst));
    // At 0 credits and 450 ms elapsed, periods is 2, so credits become 2 and refilledAt_ moves 400
    // ms, keeping the 50 ms remainder for the next refill.
    refilledAt_ =
        credits_ >= kVolumeSaveBurst ? now : refilledAt_ + periods * kVolumeSaveIntervalMs;
}

void ShellVolumeSaver::Store(DWORD level) {
    pending_.reset();
    SaveShellVolume(level);
}

bool ShellVolumeSaver::Request(DWORD level) {
    Refill();
    if (credits_ > 0) {
        --credits_;
        Store(level);
        return true;
    }
    pending_ = level;
    return false;
}

bool ShellVolumeSaver::SaveIfDue() {
    if (!pending_) {
        return false;
    }
    Refill();
    if (credits_ == 0) {
        return true;
    }
    --credits_;
    Store(*pending_);
    return false;
}

void ShellVolumeSaver::SaveNow() {
    if (pending_) {
        Store(*pending_);
    }
}

DWORD ShellVolumeSaver::MsUntilDue() {
    if (!pending_) {
        return 0;
    }
    Refill();
    if (credits_ > 0) {
        return 0;
    }
    // Zero credits after Refill means less than one interval has passed, so this difference stays
    // positive.
    return kVolumeSaveIntervalMs - (GetTickCount() - refilledAt_);
}

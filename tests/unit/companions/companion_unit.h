// A unit for the companion programs' tests, all in this process: a virtual
// clock, an in-memory registry, a throw-away device root with its flash
// folder, a captured debug log and the in-process window system, plus an
// observer process whose hidden window records every broadcast (as the
// player's window would receive it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/storage/memory_registry_store.h"
#include "platform/window/local_window_system.h"
#include "tests/support/temp_unit.h"

namespace companiontest {

// A broadcast as the observer saw it.
struct Seen {
    std::u16string name;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

class CompanionUnit {
public:
    CompanionUnit();
    ~CompanionUnit();
    CompanionUnit(const CompanionUnit&) = delete;
    CompanionUnit& operator=(const CompanionUnit&) = delete;

    platform::VirtualClock& clock() { return clock_; }
    platform::window::LocalWindowSystem& windows() { return *windows_; }
    platform::window::FakeProcess& observer() { return *observer_; }
    HWND observerWindow() const { return observerWindow_; }

    // Handles what this process has queued (posts, due timers, paints)
    // without moving the clock; returns how many messages ran.
    int Pump();
    // Moves the clock and pumps after every `stepMs`, as a running program
    // would see its timers.
    void Run(std::uint64_t ms, std::uint64_t stepMs);

    // The registered messages, by name, that the observer received since the
    // last Forget(), in order; only the names listed in the constructor.
    std::vector<Seen> Broadcasts() const;
    void Forget() { observer_->ClearReceived(); }
    // Posts a registered message by name from another process, as devctl does.
    void PostByName(HWND to, const char16_t* name, WPARAM wParam = 0, LPARAM lParam = 0);

    bool Logged(std::u16string_view text) { return log_.Contains(text); }
    std::vector<std::u16string> LogLines() { return log_.Texts(); }

    // A flash file's bytes, or nothing when it is missing.
    std::optional<std::vector<std::uint8_t>> File(const char* name) const;
    void PutFile(const char* name, const std::vector<std::uint8_t>& bytes) const;
    // A REG_DWORD under HKEY_CURRENT_USER, or nothing.
    std::optional<DWORD> RegistryDword(const char16_t* key, const char16_t* name) const;
    void SetRegistryDword(const char16_t* key, const char16_t* name, DWORD value) const;

private:
    testsupport::TempUnit unit_;
    platform::VirtualClock clock_{1000};
    platform::MemoryRegistryStore registry_;
    platform::CapturingLogSink log_;
    std::unique_ptr<platform::window::LocalWindowSystem> windows_;
    platform::window::FakeProcess* observer_ = nullptr;
    HWND observerWindow_ = nullptr;
};

// The little-endian bytes of a 32-bit value.
std::vector<std::uint8_t> Le32(std::int32_t value);

}  // namespace companiontest

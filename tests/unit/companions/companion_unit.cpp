/*
 * Builds a self-contained unit for companion tests. The constructor installs a virtual clock, a
 * memory registry and a capturing log as process-wide services, and creates the flash folder under
 * the temporary root. It then starts an in-process window system with an observer process owning a
 * hidden 1x1 window. Tests move time with Run, drain queues with Pump, and read back broadcasts,
 * flash files and registry dwords. The destructor tears the window system down before uninstalling
 * the services in reverse order.
 */
#include "tests/unit/companions/companion_unit.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>

#include "platform/storage/registry.h"
#include "platform/window/winuser.h"

namespace companiontest {

namespace {

constexpr int kPumpLimit = 10000;

// Every registered message the companions send or take.
constexpr std::array<const char16_t*, 16> kWatched{
    u"WM_SH_MODE",     u"WM_SH_VOLSET",   u"WM_SH_MSGSTART", u"WM_SH_MSGCLOSE",
    u"WM_SH_DMBPIP",   u"WM_SH_DMBFULL",  u"WM_SH_BT_RING",  u"WM_FMT_MODE",
    u"WM_APP_VOLSET",  u"WM_APP_MUTESET", u"WM_NAVI_EX",     u"MMS_MSG_BROADCAST",
    u"WM_DMB_STARTED", u"WM_DMB_CLOSE",   u"WM_DMBSCR_HIDE", u"WM_DMB_DECODING"};

}  // namespace

CompanionUnit::CompanionUnit() {
    platform::InstallClock(&clock_);
    platform::InstallRegistryStore(&registry_);
    platform::InstallLogSink(&log_);
    std::filesystem::create_directories(unit_.root() / "NAND FLASH");
    windows_ = std::make_unique<platform::window::LocalWindowSystem>();
    observer_ = &windows_->AddProcess("observer");
    observerWindow_ = observer_->CreateWindow(u"Observer", u"observer", RECT{0, 0, 1, 1}, false);
}

CompanionUnit::~CompanionUnit() {
    windows_.reset();
    platform::InstallLogSink(nullptr);
    platform::InstallRegistryStore(nullptr);
    platform::InstallClock(nullptr);
}

int CompanionUnit::Pump() {
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&msg);
        // A queue that keeps refilling stops after 10000 messages with a non-fatal failure instead
        // of hanging the test.
        if (++count >= kPumpLimit) {
            ADD_FAILURE() << "the queue never drains";
            break;
        }
    }
    return count;
}

void CompanionUnit::Run(std::uint64_t ms, std::uint64_t stepMs) {
    // stepMs must be above zero. The clock moves in whole steps, so ms=100 with stepMs=30 advances
    // four times, 120 ms in all, pumping after each step.
    for (std::uint64_t done = 0; done < ms; done += stepMs) {
        clock_.Advance(stepMs);
        Pump();
    }
}

std::vector<Seen> CompanionUnit::Broadcasts() const {
    std::vector<Seen> seen;
    for (const auto& message : observer_->received()) {
        for (const char16_t* name : kWatched) {
            // RegisterWindowMessageW returns the same id for a name already registered, so this
            // only looks ids up. Messages with no watched name are dropped.
            if (message.message == RegisterWindowMessageW(name)) {
                seen.push_back(Seen{name, message.wParam, message.lParam});
            }
        }
    }
    return seen;
}

void CompanionUnit::PostByName(HWND to, const char16_t* name, WPARAM wParam, LPARAM lParam) {
    // A failed post makes ASSERT_TRUE record a fatal failure and return from this helper only.
    ASSERT_TRUE(observer_->Post(to, RegisterWindowMessageW(name), wParam, lParam));
}

std::optional<std::vector<std::uint8_t>> CompanionUnit::File(const char* name) const {
    std::ifstream in(unit_.root() / "NAND FLASH" / name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

void CompanionUnit::PutFile(const char* name, const std::vector<std::uint8_t>& bytes) const {
    // trunc replaces any earlier contents instead of appending.
    std::ofstream out(unit_.root() / "NAND FLASH" / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::optional<DWORD> CompanionUnit::RegistryDword(const char16_t* key, const char16_t* name) const {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof data;
    const LONG result = RegQueryValueExW(handle, name, nullptr, &type, data, &size);
    RegCloseKey(handle);
    // A missing value or a value of another type gives nothing.
    if (result != ERROR_SUCCESS || type != REG_DWORD) {
        return std::nullopt;
    }
    // Bytes are little-endian, so 78 56 34 12 gives 0x12345678. The top byte is widened to DWORD
    // first so that shifting it by 24 stays unsigned.
    return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
}

void CompanionUnit::SetRegistryDword(const char16_t* key, const char16_t* name, DWORD value) const {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    RegSetValueExW(handle, name, 0, REG_DWORD, data, sizeof data);
    RegCloseKey(handle);
}

std::vector<std::uint8_t> Le32(std::int32_t value) {
    // Casting to unsigned first gives the two's-complement bytes: -1 becomes FF FF FF FF and 1
    // becomes 01 00 00 00.
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

}  // namespace companiontest

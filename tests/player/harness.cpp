/*
 * Sets up and tears down the process-wide doubles around one player and drives that player message
 * by message. The constructor installs the clock, registry and log doubles and resets the link and
 * player globals before it makes the middleware and the shell. The destructor undoes this in
 * reverse. Each driving call (sending, pressing, moving the clock) ends with Pump, so it returns
 * with what it queued already handled. Device paths are mapped to real files under the temporary
 * unit root.
 */
#include "tests/player/harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/player_globals.h"
#include "app/registered_messages.h"
#include "middleware/tdmb_link.h"
#include "platform/kernel/text.h"
#include "platform/window/client.h"

namespace playertest {

namespace {

// More steps than any test's burst of messages: a loop that never drains is
// a fault of the code under test, reported instead of hanging the test.
constexpr int kPumpLimit = 100000;

}  // namespace

// The window system is created before the middleware and the shell, because both put their process
// and window into it.
PlayerHarness::PlayerHarness(std::uint64_t startMs) : clock_(startMs) {
    platform::InstallClock(&clock_);
    platform::InstallRegistryStore(&registry_);
    platform::InstallLogSink(&log_);
    std::filesystem::create_directories(unit_.root() / "NAND FLASH");
    windows_ = std::make_unique<platform::window::LocalWindowSystem>();
    RegisterPlayerMessages();
    ResetTdmbLink();
    ResetPlayerGlobals();
    middleware_ = std::make_unique<FakeMiddleware>(*windows_);
    shell_ = &windows_->AddProcess("shell");
    shellWindow_ = shell_->CreateWindow(u"Shell", u"Vornhalle", RECT{0, 0, 800, 480}, true);
}

// The player is destroyed first, while the window system and the installed doubles it uses still
// exist. The middleware goes before the window system that holds its process, and the doubles are
// uninstalled last.
PlayerHarness::~PlayerHarness() {
    DestroyPlayer();
    ResetTdmbLink();
    ResetPlayerGlobals();
    clock_.SetObserver(nullptr);
    middleware_.reset();
    windows_.reset();
    platform::InstallLogSink(nullptr);
    platform::InstallRegistryStore(nullptr);
    platform::InstallClock(nullptr);
}

// Any earlier player is destroyed first, so at most one CPlayerDlg lives at a time.
CPlayerDlg& PlayerHarness::ConstructPlayer() {
    DestroyPlayer();
    player_ = std::make_unique<CPlayerDlg>();
    return *player_;
}

// iLaunchMode is set after the constructor has run and before the window is created. EXPECT_TRUE
// only records a failed creation, so the pump still runs.
CPlayerDlg& PlayerHarness::CreatePlayer(int launchMode) {
    ConstructPlayer();
    iLaunchMode = launchMode;
    EXPECT_TRUE(player_->CreateModalWindow());
    Pump();
    return *player_;
}

// FinishModal then Pump lets the player handle its destruction messages before the object is
// freed. Without a player this does nothing.
void PlayerHarness::DestroyPlayer() {
    if (player_) {
        player_->FinishModal();
        Pump();
        player_.reset();
    }
}

// Each RunModalStep that returns true handled something. The loop ends when one returns false, or
// it fails the test after kPumpLimit steps.
int PlayerHarness::Pump() {
    int steps = 0;
    if (!player_) {
        // Nothing to run messages for; what is queued stays queued.
        return 0;
    }
    while (player_->RunModalStep(false)) {
        if (++steps >= kPumpLimit) {
            ADD_FAILURE() << "the player's queue never drains";
            break;
        }
    }
    return steps;
}

// The clock never moves backwards: a timer already overdue runs at the current time. With no timer
// armed, neither the clock nor the queue is touched.
bool PlayerHarness::AdvanceToNextTimer() {
    const auto due = platform::window::Client::Get().NextTimerDue();
    if (!due) {
        return false;
    }
    if (*due > clock_.NowMs()) {
        clock_.Set(*due);
    }
    Pump();
    return true;
}

void PlayerHarness::Advance(std::uint64_t ms) {
    clock_.Advance(ms);
    Pump();
}

// Send returns the player's result for the message. The pump then handles whatever the handler
// queued.
LRESULT PlayerHarness::SendFromShell(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = shell_->Send(playerWindow(), message, wParam, lParam);
    Pump();
    return result;
}

// Posting only queues the message. Nothing is pumped, so the test chooses when the player handles
// it.
bool PlayerHarness::PostFromShell(UINT message, WPARAM wParam, LPARAM lParam) {
    return shell_->Post(playerWindow(), message, wParam, lParam);
}

// The casts to WORD keep x in the low and y in the high 16 bits. A negative coordinate wraps, so
// -1 becomes 0xFFFF.
void PlayerHarness::PressAt(int x, int y) {
    SendMessageW(playerWindow(), WM_LBUTTONDOWN, 0,
                 MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    Pump();
}

void PlayerHarness::ReleaseAt(int x, int y) {
    SendMessageW(playerWindow(), WM_LBUTTONUP, 0,
                 MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    Pump();
}

void PlayerHarness::TouchAt(int x, int y) {
    PressAt(x, y);
    ReleaseAt(x, y);
}

// Leading backslashes are stripped so the joined path stays under the root; an absolute right-hand
// side would replace it. For example, "\NAND FLASH\a.dat" becomes root/"NAND FLASH/a.dat".
std::filesystem::path PlayerHarness::HostPath(std::u16string_view devicePath) const {
    std::u16string relative(devicePath);
    while (!relative.empty() && relative.front() == u'\\') {
        relative.erase(relative.begin());
    }
    for (char16_t& c : relative) {
        if (c == u'\\') {
            c = u'/';
        }
    }
    return unit_.root() / platform::ToUtf8(relative);
}

// An existing file is truncated. The folder must already exist; the constructor only makes "NAND
// FLASH".
void PlayerHarness::PutFile(std::u16string_view devicePath, const Bytes& content) {
    std::ofstream out(HostPath(devicePath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty Bytes.
std::optional<Bytes> PlayerHarness::GetFile(std::u16string_view devicePath) const {
    std::ifstream in(HostPath(devicePath), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace playertest

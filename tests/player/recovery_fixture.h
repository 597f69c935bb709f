// A playing player whose middleware fails under it, with the shell-execute
// service standing in for the unit's: for the tests of a hung or dying
// middleware and of the player's recovery.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/player_timers.h"
#include "device/launch.h"
#include "middleware/tdmb_commands.h"
#include "middleware/tdmb_link.h"
#include "platform/shell/shell_execute.h"
#include "tests/player/device_fixture.h"

namespace playertest {

// The shell-execute service of the unit as far as the middleware goes: a
// start of its program makes its window appear at once, unless the next
// start was told otherwise.
class MiddlewareLauncher final : public platform::ProgramLauncher {
public:
    struct Start {
        bool window = true;  // its window appears
        bool hung = false;   // ...and takes no message yet
    };

    explicit MiddlewareLauncher(FakeMiddleware& middleware) : middleware_(middleware) {}
    DWORD Launch(const platform::LaunchRequest& request) override {
        launches.push_back(request.file);
        if (failure) {
            return *failure;
        }
        Start start;
        if (!next.empty()) {
            start = next.front();
            next.pop_front();
        }
        if (request.file == kMiddlewareProgram && start.window) {
            middleware_.Start();
            middleware_.SetHung(start.hung);
        }
        return ERROR_SUCCESS;
    }

    std::vector<std::u16string> launches;
    // How the next starts go, one entry each; later ones show their window.
    std::deque<Start> next;
    std::optional<DWORD> failure;

private:
    FakeMiddleware& middleware_;
};

class FailingMiddlewareTest : public DeviceTest {
protected:
    FailingMiddlewareTest() { platform::InstallLauncher(&launcher); }
    ~FailingMiddlewareTest() override { platform::InstallLauncher(nullptr); }

    // Television service 1 of 3 plays on the television screen.
    void Watching() {
        OnAir(3, 2);
        dlg->SelectNextService();
        h.Advance(kPlayStartSettleMs + 1);
        h.middleware().Notify(link_protocol::WM_MID_TDMB_PLAYSTART_VIDEO);
        h.Pump();
        ASSERT_EQ(dlg->ScreenMode, SCR_NORMAL);
        ASSERT_EQ(dlg->m_iCurDMB, 1);
    }
    // The middleware dies; the player reads the window system's notice.
    void Crash() {
        h.middleware().Crash();
        h.Pump();
    }
    // The last video rectangle the middleware was given.
    Bytes LastVideoWindow() {
        const auto payloads = PayloadsOf(link_protocol::TDMB_SETVIDEOWINDOW);
        return payloads.empty() ? Bytes{} : payloads.back();
    }
    std::size_t LogCount(std::u16string_view line) {
        std::size_t count = 0;
        for (const auto& logged : h.LogLines()) {
            count += logged == line ? 1 : 0;
        }
        return count;
    }
    static Bytes AudioLevel(int level) {
        return Int32s({static_cast<std::int32_t>(*MapAudioLevel(level))});
    }

    MiddlewareLauncher launcher{h.middleware()};
};

}  // namespace playertest

// A player on the air beside a navigation window, for the tests of the
// shell's and the navigation application's messages, the exit sequence and
// the keys.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app/player_dlg.h"
#include "app/registered_messages.h"
#include "device/settings.h"
#include "middleware/link_protocol.h"
#include "platform/window/winuser.h"
#include "tests/player/on_air.h"

namespace playertest {

class DeviceTest : public OnAirTest {
protected:
    platform::window::FakeProcess* navi = nullptr;
    HWND naviWindow = nullptr;

    // The navigation application's window "Orlu", which records what it gets.
    void StartNavigation() {
        navi = &h.windows().AddProcess("navi");
        naviWindow = navi->CreateWindow(u"Navi", u"Orlu", RECT{0, 0, 800, 480}, true);
    }
    // The screen-area codes the navigation window has been sent since the
    // last call.
    std::vector<DWORD> NaviCodes() {
        std::vector<DWORD> codes;
        if (navi == nullptr) {
            return codes;
        }
        for (const auto& received : navi->ReceivedOf(WM_COPYDATA)) {
            codes.push_back(received.dwData);
        }
        navi->ClearReceived();
        return codes;
    }
    RECT WindowRect() {
        RECT r{};
        GetWindowRect(h.playerWindow(), &r);
        return r;
    }
    bool Visible() { return IsWindowVisible(h.playerWindow()) != FALSE; }

    // Started, on the air, with the requests and the log of the start
    // forgotten.
    void OnAir(int dmbCount = 2, int dabCount = 2) {
        StartWith(dmbCount, dabCount);
        h.middleware().ClearRequests();
        h.ClearLog();
    }
    // Started and turned into the PIP window of a kind.
    void InPip(int kind) {
        OnAir();
        EnterPip(kind);
    }
    // The running player turned into the PIP window of a kind. (A player is
    // started once a test: a second start would meet the first's link.)
    void EnterPip(int kind) {
        dlg->SetPIPMode(true, kind);
        h.Pump();
        ASSERT_TRUE(bPIPMode);
        h.middleware().ClearRequests();
        h.ClearLog();
        NaviCodes();
    }

    static Bytes Decoding(int on) { return Int32s({1, on}); }
    static Bytes Video(std::uint8_t show) { return Bytes{show}; }
};

}  // namespace playertest

// A player on the air for the tests of tuning and screens: a scripted
// middleware with a channel table of a given size, a stored selection, and
// the player started up to the point its start-up timer has run.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/player_globals.h"
#include "app/player_timers.h"
#include "channels/channel_state.h"
#include "device/settings.h"
#include "middleware/link_protocol.h"
#include "platform/storage/registry.h"
#include "tests/player/harness.h"
#include "tests/player/test_bytes.h"

namespace playertest {

inline std::vector<ServiceSpec> Services(int count, const char* prefix) {
    std::vector<ServiceSpec> services;
    for (int i = 0; i < count; ++i) {
        services.push_back({std::string(prefix) + std::to_string(i), 175280, 0x100});
    }
    return services;
}

class OnAirTest : public ::testing::Test {
protected:
    PlayerHarness h;
    CPlayerDlg* dlg = nullptr;

    // The selection files as a previous run left them.
    void StoreSelection(int mode, int dabIndex, int dmbIndex) {
        h.PutFile(kCurModeFile, Bytes{static_cast<std::uint8_t>(mode)});
        h.PutFile(kChannelDabFile, Bytes{static_cast<std::uint8_t>(dabIndex)});
        h.PutFile(kChannelDmbFile, Bytes{static_cast<std::uint8_t>(dmbIndex)});
    }

    // The level in the shell's volume file; nothing when the file is missing
    // or not one whole value.
    std::optional<DWORD> StoredVolume() {
        const auto file = h.GetFile(kVolumeFile);
        if (!file || file->size() != sizeof(DWORD)) {
            return std::nullopt;
        }
        DWORD value = 0;
        std::memcpy(&value, file->data(), sizeof value);
        return value;
    }

    // TDMB_CheckService answers 0: the service can be played at once.
    void AcceptSelections() {
        h.middleware().SetReply(link_protocol::TDMB_CHECKSERVICE, Reply(1, Int32s({0})));
    }

    // Window made and initialised, with the middleware running and holding
    // the given services; the start-up timer not yet run.
    void CreateWith(int dmbCount, int dabCount, int launchMode = 0) {
        h.middleware().Start();
        AcceptSelections();
        h.middleware().SetReply(
            link_protocol::TDMB_GETCHANNELINFO,
            Reply(1, ChannelInfoBytes(Services(dmbCount, "TV"), Services(dabCount, "FM"))));
        dlg = &h.CreatePlayer(launchMode);
        dlg->m_bActive = true;
    }

    // ...and started: the start-up timer has run InitDMB.
    void StartWith(int dmbCount, int dabCount) {
        CreateWith(dmbCount, dabCount);
        h.Advance(kInitMs);
        ASSERT_TRUE(bDMBInit);
    }

    std::vector<Bytes> PayloadsOf(UINT number) {
        std::vector<Bytes> payloads;
        for (const Request& request : h.middleware().RequestsOf(number)) {
            payloads.push_back(request.payload.value_or(Bytes{}));
        }
        return payloads;
    }

    std::optional<DWORD> RegistryDword(const char16_t* keyPath, const char16_t* name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        DWORD value = 0;
        DWORD size = sizeof value;
        const LONG result =
            RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
    }
};

}  // namespace playertest

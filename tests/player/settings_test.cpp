// The settings shared with the shell: registry values and the shell's files,
// and what the main window's constructor takes from them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "device/settings.h"
#include "platform/storage/registry.h"
#include "tests/player/harness.h"
#include "tests/player/test_bytes.h"

using namespace playertest;

namespace {

// A fresh PlayerHarness comes with each test, and the two helpers reach HKEY_CURRENT_USER directly
// rather than through the settings code, so a test can check what that code wrote and can plant
// values it never wrote.
class SettingsTest : public ::testing::Test {
protected:
    PlayerHarness h;

    // Returns the value's bytes, or nullopt when the key can't be opened or the query fails; a
    // value longer than the 64-byte buffer fails the query and also reads as nullopt. The type is
    // written only on success.
    std::optional<Bytes> RegistryValue(const char16_t* keyPath, const char16_t* name,
                                       DWORD* type = nullptr) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        Bytes data(64);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD got = 0;
        const LONG result = RegQueryValueExW(key, name, nullptr, &got, data.data(), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS) {
            return std::nullopt;
        }
        if (type != nullptr) {
            *type = got;
        }
        // RegQueryValueExW left the real length in size, so a DWORD comes back as 4 bytes and
        // compares equal to Int32s({...}).
        data.resize(size);
        return data;
    }

    // Creates the key when it is missing. A failed ASSERT here returns only from this helper, so
    // the calling test goes on.
    void SetRegistryValue(const char16_t* keyPath, const char16_t* name, DWORD type,
                          const Bytes& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

// A missing key is created, and the value is stored as REG_DWORD; 0 is written too, not skipped.
TEST_F(SettingsTest, WriteRegDWORDCreatesTheKeyAndWritesFourBytes) {
    EXPECT_TRUE(WriteRegDWORD(HKEY_CURRENT_USER, kPlayerKey, kPipValue, 1));
    DWORD type = 0;
    EXPECT_EQ(RegistryValue(kPlayerKey, kPipValue, &type), Int32s({1}));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_TRUE(WriteRegDWORD(HKEY_CURRENT_USER, kTeluvarKey, kFullValue, 0));
    EXPECT_EQ(RegistryValue(kTeluvarKey, kFullValue), Int32s({0}));
    // A key the registry refuses to create is reported.
    EXPECT_FALSE(WriteRegDWORD(HKEY_CURRENT_USER, u"\\Software\\Teluvar", kFullValue, 1));
}

// A missing file, an empty or 2-byte file, 11 and -1 all read as 5. Only a 4-byte value from 0 to
// 10 is taken as it stands.
TEST_F(SettingsTest, ShellVolumeFileReadsBackOnlyStepsUpToTen) {
    struct Case {
        std::optional<Bytes> file;
        DWORD volume;
    };
    const Case cases[] = {
        {std::nullopt, 5}, {Int32s({7}), 7},  {Int32s({0}), 0}, {Int32s({10}), 10},
        {Int32s({11}), 5}, {Int32s({-1}), 5}, {Bytes{7, 0}, 5}, {Bytes{}, 5},
    };
    for (const Case& c : cases) {
        // Removed before every case, so a case with no file doesn't see the last case's file.
        std::filesystem::remove(h.HostPath(kVolumeFile));
        if (c.file) {
            h.PutFile(kVolumeFile, *c.file);
        }
        EXPECT_EQ(LoadShellVolume(), c.volume);
    }
}

// The file is written on every save. The shell's key gets the value only when the key exists, and
// the first save doesn't create it.
TEST_F(SettingsTest, SavingTheVolumeWritesTheShellKeyOnlyWhenItExists) {
    SaveShellVolume(7);
    EXPECT_EQ(h.GetFile(kVolumeFile), Int32s({7}));
    EXPECT_EQ(RegistryValue(kShellMuteKey, kVolumeValue), std::nullopt);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kShellMuteKey, 0, KEY_READ, &key), ERROR_SUCCESS);

    // Writing an unrelated value makes the key exist. The next save then stores 3 as REG_DWORD
    // beside it.
    SetRegistryValue(kShellMuteKey, u"other", REG_DWORD, Int32s({0}));
    SaveShellVolume(3);
    EXPECT_EQ(h.GetFile(kVolumeFile), Int32s({3}));
    DWORD type = 0;
    EXPECT_EQ(RegistryValue(kShellMuteKey, kVolumeValue, &type), Int32s({3}));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(LoadShellVolume(), 3u);
}

// With no value the state is 0. 0x100 as a DWORD gives 0 because only its first byte counts, and
// REG_SZ "1" gives the character '1', not 1.
TEST_F(SettingsTest, MuteStateIsTheFirstDataByteWhateverItsType) {
    EXPECT_EQ(LoadShellMuteState(), 0);
    struct Case {
        DWORD type;
        Bytes data;
        BYTE muted;
    };
    const Case cases[] = {
        {REG_DWORD, Int32s({1}), 1},
        {REG_DWORD, Int32s({0x100}), 0},
        {REG_BINARY, Bytes{2}, 2},
        {REG_SZ, Bytes{'1', 0, 0, 0}, '1'},
        {REG_BINARY, Bytes(10, 1), 1},
        {REG_BINARY, Bytes(11, 1), 0},  // longer than the 10-byte buffer
    };
    for (const Case& c : cases) {
        SetRegistryValue(kShellMuteKey, kMuteValue, c.type, c.data);
        EXPECT_EQ(LoadShellMuteState(), c.muted);
    }
}

// A missing file, a negative value or a short file reads as 1, while 0 and 2 are kept.
TEST_F(SettingsTest, TransmitterFilesDefaultToOn) {
    struct Case {
        std::optional<Bytes> file;
        int value;
    };
    const Case cases[] = {
        {std::nullopt, 1}, {Int32s({0}), 0}, {Int32s({2}), 2}, {Int32s({-5}), 1}, {Bytes{0, 0}, 1},
    };
    for (const Case& c : cases) {
        // Both files get the same bytes, so one case checks both loaders.
        for (const char16_t* file : {kFmtModeFile, kFmtSpeakerFile}) {
            std::filesystem::remove(h.HostPath(file));
            if (c.file) {
                h.PutFile(file, *c.file);
            }
        }
        EXPECT_EQ(LoadFMTMode(), c.value);
        EXPECT_EQ(LoadFMTSpeaker(), c.value);
    }
}

// With nothing stored the window starts at volume 5 and unmuted. A volume file of 7 and a mute
// value whose first byte is 1 give 7 and muted.
TEST_F(SettingsTest, TheMainWindowStartsWithTheStoredVolumeAndMuteState) {
    CPlayerDlg& fresh = h.ConstructPlayer();
    EXPECT_EQ(fresh.currentVolume, 5);
    EXPECT_FALSE(fresh.bMuteStat);

    h.PutFile(kVolumeFile, Int32s({7}));
    SetRegistryValue(kShellMuteKey, kMuteValue, REG_BINARY, Bytes{1, 0});
    CPlayerDlg& stored = h.ConstructPlayer();
    EXPECT_EQ(stored.currentVolume, 7);
    EXPECT_TRUE(stored.bMuteStat);
}

}  // namespace

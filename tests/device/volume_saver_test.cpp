// The rationed volume store: a burst is written at once, the rest waits as
// one pending level that the ration, a look by the caller or the exit
// writes; the last level is never the one lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "device/settings.h"
#include "device/volume_saver.h"
#include "platform/kernel/clock.h"
#include "platform/storage/memory_registry_store.h"
#include "tests/support/temp_unit.h"

namespace {

class VolumeSaverTest : public ::testing::Test {
protected:
    explicit VolumeSaverTest(std::uint64_t startMs = 5000) : clock(startMs) {
        platform::InstallClock(&clock);
        platform::InstallRegistryStore(&registry);
        std::filesystem::create_directories(unit.root() / "NAND FLASH");
    }
    ~VolumeSaverTest() override {
        platform::InstallRegistryStore(nullptr);
        platform::InstallClock(nullptr);
    }

    std::optional<DWORD> Stored() const {
        std::ifstream file(unit.root() / "NAND FLASH" / "Volume_Shell.dat", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        if (bytes.size() != sizeof(DWORD)) {
            return std::nullopt;
        }
        DWORD value = 0;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }

    // Levels 1, 2, ... `count` requested at one moment; returns how many
    // were stored at once.
    int Burst(ShellVolumeSaver& saver, int count) {
        int stored = 0;
        for (int level = 1; level <= count; ++level) {
            stored += saver.Request(static_cast<DWORD>(level)) ? 1 : 0;
        }
        return stored;
    }

    testsupport::TempUnit unit;
    platform::VirtualClock clock;
    platform::MemoryRegistryStore registry;
};

TEST_F(VolumeSaverTest, ABurstIsStoredAtOnceThenOnlyTheLastLevelWaitsForItsTurn) {
    ShellVolumeSaver saver;
    EXPECT_EQ(Burst(saver, 7), kVolumeSaveBurst);
    EXPECT_EQ(Stored(), static_cast<DWORD>(kVolumeSaveBurst));
    EXPECT_TRUE(saver.pending());
    EXPECT_EQ(saver.MsUntilDue(), kVolumeSaveIntervalMs);

    clock.Advance(kVolumeSaveIntervalMs - 1);
    EXPECT_TRUE(saver.SaveIfDue());
    EXPECT_EQ(saver.MsUntilDue(), 1u);
    EXPECT_EQ(Stored(), static_cast<DWORD>(kVolumeSaveBurst));

    clock.Advance(1);
    EXPECT_EQ(saver.MsUntilDue(), 0u);
    EXPECT_FALSE(saver.SaveIfDue());
    EXPECT_EQ(Stored(), 7u);
    EXPECT_FALSE(saver.pending());
    // Nothing waits: nothing to write, and no time is asked for.
    EXPECT_FALSE(saver.SaveIfDue());
    EXPECT_EQ(saver.MsUntilDue(), 0u);
}

TEST_F(VolumeSaverTest, UnderASteadyStreamOneLevelIsStoredEachInterval) {
    ShellVolumeSaver saver;
    Burst(saver, kVolumeSaveBurst);
    int stored = 0;
    constexpr int kSeconds = 2;
    constexpr DWORD kStepMs = 5;  // a level every 5 ms, looked at each time
    for (DWORD t = 0; t < kSeconds * 1000; t += kStepMs) {
        clock.Advance(kStepMs);
        stored += saver.Request(t % 11) ? 1 : 0;
    }
    EXPECT_EQ(stored, static_cast<int>(kSeconds * 1000 / kVolumeSaveIntervalMs));
    // A quiet spell gives the whole burst back.
    clock.Advance(kVolumeSaveBurst * kVolumeSaveIntervalMs);
    EXPECT_FALSE(saver.SaveIfDue());
    EXPECT_EQ(Burst(saver, kVolumeSaveBurst), kVolumeSaveBurst);
}

TEST_F(VolumeSaverTest, TheExitWritesTheWaitingLevelAtOnce) {
    {
        ShellVolumeSaver saver;
        Burst(saver, kVolumeSaveBurst);
        saver.Request(9);
        saver.SaveNow();
        EXPECT_EQ(Stored(), 9u);
        EXPECT_FALSE(saver.pending());
        saver.Request(4);
        EXPECT_EQ(Stored(), 9u);
    }
    // Its end is an exit too.
    EXPECT_EQ(Stored(), 4u);
}

// The tick count wraps after 49.7 days; the ration counts across it.
class VolumeSaverAtTheWrap : public VolumeSaverTest {
protected:
    VolumeSaverAtTheWrap() : VolumeSaverTest(0xFFFFFFFFull - 50) {}
};

TEST_F(VolumeSaverAtTheWrap, TheWaitEndsAfterTheIntervalAcrossTheWrap) {
    ShellVolumeSaver saver;
    Burst(saver, kVolumeSaveBurst + 1);
    EXPECT_EQ(saver.MsUntilDue(), kVolumeSaveIntervalMs);
    clock.Advance(kVolumeSaveIntervalMs - 1);
    EXPECT_TRUE(saver.SaveIfDue());
    clock.Advance(1);
    EXPECT_FALSE(saver.SaveIfDue());
    EXPECT_EQ(Stored(), static_cast<DWORD>(kVolumeSaveBurst + 1));
}

}  // namespace

// The channel plan, the channel table's layout and lookups, and the three
// selection files, including a writer killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "channels/channel_info.h"
#include "channels/channel_plan.h"
#include "channels/channel_state.h"
#include "middleware/link_protocol.h"
#include "platform/kernel/text.h"
#include "tests/player/harness.h"
#include "tests/player/test_bytes.h"
#include "tests/support/temp_unit.h"

using namespace playertest;

namespace {

// Each ChannelPlan row is 28 bytes: a 20-byte padded label, then the frequency in kHz and a flag
// as 32-bit words. Rows run three blocks per channel from 7A, so row 20 is channel 13, block C:
// 175280 + 6 * 6000 + 2 * 1728 = 214736 kHz, label "13KC  214.736".
TEST(ChannelPlanTest, RowsFollowTheBandPlanByteForByte) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ChannelPlan.data());
    const char blocks[] = {'A', 'B', 'C'};
    for (int row = 0; row < kChannelPlanRows; ++row) {
        SCOPED_TRACE(row);
        const int channel = 7 + row / 3;
        const int block = row % 3;
        // Channels 6 MHz apart, blocks 1.728 MHz apart.
        const std::uint32_t khz = 175280 + (channel - 7) * 6000 + block * 1728;
        // 21 bytes leave room for snprintf's terminator; only the first 20 are compared.
        char label[21] = {};
        (void)std::snprintf(label, sizeof label, "%-6s%3u.%03u",
                            (std::to_string(channel) + "K" + blocks[block]).c_str(), khz / 1000,
                            khz % 1000);
        const std::uint8_t* at = bytes + static_cast<std::ptrdiff_t>(row) * 28;
        EXPECT_EQ(std::memcmp(at, label, 20), 0) << label;
        std::uint32_t frequency;
        std::uint32_t flag;
        // memcpy reads the words without relying on the row's alignment.
        std::memcpy(&frequency, at + 20, 4);
        std::memcpy(&flag, at + 24, 4);
        EXPECT_EQ(frequency, khz);
        EXPECT_EQ(flag, 1u);
        const std::string number = std::to_string(channel);
        // The number label carries only the channel, without the block letter, so three
        // consecutive rows share it.
        EXPECT_EQ(std::u16string(ChannelNumberLabels[row]),
                  std::u16string(number.begin(), number.end()));
    }
    EXPECT_EQ(std::string(ChannelPlan[20].label), "13KC  214.736");
}

TEST(ChannelInfoTest, EntriesLieAtTheirOffsets) {
    // 0 DMB and 5 DAB services: the first DAB entry at byte 1212, its name at 1214.
    Bytes raw(link_protocol::kChannelInfoSize, 0);
    const std::int32_t dabCount = 5;
    std::memcpy(raw.data() + 4, &dabCount, 4);
    std::memcpy(raw.data() + 1214, "MBC FM", 7);
    const std::uint32_t khz = 214736;
    // The frequency sits 36 bytes into the entry, after the name field that begins 2 bytes in.
    std::memcpy(raw.data() + 1212 + 36, &khz, 4);
    ChannelInfo info;
    // Copying the whole buffer requires ChannelInfo to be exactly kChannelInfoSize bytes.
    std::memcpy(&info, raw.data(), raw.size());
    EXPECT_EQ(ServiceCount(info, BAND_DMB), 0);
    EXPECT_EQ(ServiceCount(info, BAND_DAB), 5);
    ASSERT_NE(DabEntry(info, 0), nullptr);
    EXPECT_EQ(ServiceName(*DabEntry(info, 0)), u"MBC FM");
    EXPECT_EQ(DabEntry(info, 0)->frequencyKhz, khz);
    // Lookups past the counts or the table, negative indices and an unknown band (3) all give
    // nullptr.
    EXPECT_EQ(DmbEntry(info, 20), nullptr);
    EXPECT_EQ(DabEntry(info, 40), nullptr);
    EXPECT_EQ(DabEntry(info, -1), nullptr);
    EXPECT_EQ(ServiceEntryFor(info, 3, 0), nullptr);
}

TEST(ChannelInfoTest, NamesConvertFromTheKoreanCodePageAndEndAtTheirField) {
    ServiceEntry entry{};
    // "KBS 한국" in CP949.
    const char korean[] = "KBS \xC7\xD1\xB1\xB9";
    std::memcpy(entry.name, korean, sizeof korean);
    EXPECT_EQ(ServiceName(entry), u"KBS 한국");
    // No terminator inside the field: the name ends with it, nothing beyond is read.
    std::memset(entry.name, 'x', sizeof entry.name);
    entry.frequencyKhz = 0x41414141;
    EXPECT_EQ(ServiceName(entry), std::u16string(34, u'x'));
}

// A label is found by matching an entry's frequency to a ChannelPlan row: 214736 kHz is a row of
// channel 13, 175280 of channel 7, and 214737 matches no row, so it gets an empty label.
TEST(ChannelInfoTest, ChannelLabelsComeFromTheFrequency) {
    PlayerHarness h;
    EXPECT_EQ(ChannelLabelFor(BAND_DMB, 0), u"");  // no table yet
    ChannelInfo& info = PlayerChannelTable();
    info.dmbCount = 2;
    info.dmb[0].frequencyKhz = 214736;
    info.dmb[1].frequencyKhz = 214737;
    info.dabCount = 1;
    info.dab[0].frequencyKhz = 175280;
    // Lookups read the table through CHInfo; before this the pointer gives no table, which is why
    // the first lookup was empty.
    CHInfo = &info;
    EXPECT_EQ(ChannelLabelFor(BAND_DMB, 0), u"13");
    EXPECT_EQ(ChannelLabelFor(BAND_DMB, 1), u"");
    EXPECT_EQ(ChannelLabelFor(BAND_DAB, 0), u"7");
    EXPECT_EQ(ChannelLabelFor(3, 0), u"");
    // Index 25 is past dmbCount, so no entry is consulted.
    EXPECT_EQ(ChannelLabelFor(BAND_DMB, 25), u"");
}

class SelectionFilesTest : public ::testing::Test {
protected:
    PlayerHarness h;

    void Load() { LoadChannelState(&mode, &dab, &dmb); }
    // Starting at -1 means any output that Load left unwritten would show up as a wrong value.
    int mode = -1;
    int dab = -1;
    int dmb = -1;
};

TEST_F(SelectionFilesTest, MissingOrEmptyFilesGiveTheDefaults) {
    Load();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(dab, 0);
    EXPECT_EQ(dmb, 0);
    h.PutFile(kCurModeFile, {});
    h.PutFile(kChannelDabFile, {});
    // Only the first byte counts, so a two-byte file reads as 255; an empty file reads as if
    // missing.
    h.PutFile(kChannelDmbFile, {255, 4});
    Load();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(dab, 0);
    EXPECT_EQ(dmb, 255);
}

TEST_F(SelectionFilesTest, EachFileHoldsExactlyTheLowByte) {
    SaveChannelState(2, 3, 12);
    EXPECT_EQ(h.GetFile(kCurModeFile), Bytes{2});
    EXPECT_EQ(h.GetFile(kChannelDabFile), Bytes{3});
    EXPECT_EQ(h.GetFile(kChannelDmbFile), Bytes{12});
    // Only the low byte is stored: 300 becomes 44 (300 - 256) and -1 becomes 255; mode 7 is
    // written as is.
    SaveChannelState(7, 300, -1);
    EXPECT_EQ(h.GetFile(kChannelDabFile), Bytes{44});
    EXPECT_EQ(h.GetFile(kChannelDmbFile), Bytes{255});
    Load();
    EXPECT_EQ(mode, 1);  // a band other than 1 or 2 is read as a missing file
    EXPECT_EQ(dab, 44);
    EXPECT_EQ(dmb, 255);
    // Only 2 reads back as 2; 0, 1, 3 and 255 all fall back to the default 1.
    for (const std::uint8_t band : {0, 1, 2, 3, 255}) {
        h.PutFile(kCurModeFile, {band});
        Load();
        EXPECT_EQ(mode, band == 2 ? 2 : 1) << int{band};
    }
}

TEST_F(SelectionFilesTest, AFileThatCannotBeWrittenIsSkipped) {
    // A folder where the DAB file should be.
    std::filesystem::create_directory(h.HostPath(kChannelDabFile));
    SaveChannelState(2, 3, 12);
    EXPECT_EQ(h.GetFile(kCurModeFile), Bytes{2});
    EXPECT_EQ(h.GetFile(kChannelDmbFile), Bytes{12});
    Load();
    EXPECT_EQ(dab, 0);
}

TEST(SelectionFilesPowerCutTest, AKilledWriterNeverLeavesATornFile) {
    testsupport::TempUnit unit;
    std::filesystem::create_directories(unit.root() / "NAND FLASH");
    SaveChannelState(1, 10, 20);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                const bool odd = (i & 1) != 0;
                SaveChannelState(odd ? 2 : 1, odd ? 11 : 10, odd ? 21 : 20);
            }
        }
        // The delay grows from 0.3 ms in round 0 to 13.6 ms in round 19, moving the kill across
        // the child's write cycle.
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * round));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        for (const char16_t* file : {kCurModeFile, kChannelDabFile, kChannelDmbFile}) {
            // Dropping the leading backslash and turning the rest into slashes gives the file's
            // host path under the unit root.
            std::string relative = platform::ToUtf8(file + 1);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const auto path = unit.root() / relative;
            // Each file must still hold exactly one byte, neither empty nor partly written.
            EXPECT_EQ(std::filesystem::file_size(path), 1u);
        }
        int mode = 0;
        int dab = 0;
        int dmb = 0;
        LoadChannelState(&mode, &dab, &dmb);
        // The three files are written separately, so each is checked on its own; a load may mix
        // values from two consecutive saves.
        EXPECT_TRUE(mode == 1 || mode == 2) << mode;
        EXPECT_TRUE(dab == 10 || dab == 11) << dab;
        EXPECT_TRUE(dmb == 20 || dmb == 21) << dmb;
    }
}

}  // namespace

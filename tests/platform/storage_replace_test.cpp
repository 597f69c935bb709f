/*
 * Checks that ReplaceFileContents swaps a file's whole contents through a temporary beside it.
 * Writers killed with SIGKILL mid-loop must leave either the old or the new bytes. A recording
 * HostFileStore shows the medium calls (write, flush, rename, then an optional folder flush)
 * chosen by ReplaceWait. The sweep of leftover temporaries must spare those of running processes
 * and of other files. Each test works under a TempUnit root, where the device path "\NAND
 * FLASH\name" is read back on the host as root / "NAND FLASH" / name.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/storage/file_store.h"
#include "platform/storage/host_file_store.h"
#include "tests/support/temp_unit.h"

namespace {

namespace fs = std::filesystem;

// Views the string's characters as bytes without copying, so the span is only valid while the
// string lives.
std::span<const std::byte> AsBytes(const std::string& text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

std::string HostContent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AtomicReplace, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewContent) {
    testsupport::TempUnit unit;
    const fs::path folder = unit.root() / "NAND FLASH";
    fs::create_directories(folder);
    // Big enough that a plain truncate-and-write would be caught half-way.
    const std::string first(std::size_t{64} * 1024, 'a');
    const std::string second(std::size_t{48} * 1024, 'b');
    ASSERT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Volume_Shell.dat", AsBytes(first)),
              ERROR_SUCCESS);

    // A fixed seed makes the sequence of kill delays the same on every run, so a failing round can
    // be repeated.
    std::mt19937 random(42);
    // Kill delays run from 0 to 20 ms, so some rounds kill the child during its first replace and
    // others after many.
    std::uniform_int_distribution<int> delayUs(0, 20000);
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        // The child never leaves its loop, so it never returns into the test body; SIGKILL is the
        // only way it ends.
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // odd starts false, so the child's first replace writes second over first, then
            // alternates.
            for (bool odd = false;; odd = !odd) {
                platform::ReplaceFileContents(u"\\NAND FLASH\\Volume_Shell.dat",
                                              AsBytes(odd ? first : second));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(writer, SIGKILL);
        // Reaping the child before reading ensures it is gone and can no longer touch the file
        // while its content is checked.
        waitpid(writer, nullptr, 0);
        const std::string content = HostContent(folder / "Volume_Shell.dat");
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.size() << " bytes";
    }

    // Killed writers left temporaries; the next replace of the file sweeps them.
    ASSERT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Volume_Shell.dat", AsBytes("7")),
              ERROR_SUCCESS);
    // Exactly one entry means only the target file is left; any temporary the sweep missed would
    // raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(HostContent(folder / "Volume_Shell.dat"), "7");
}

// The host store installed with a recorder for the length of a test.
class RecordedReplace : public ::testing::Test {
protected:
    // ReplaceFileContents now goes through this store, which appends one MediumCallRecord per
    // medium operation to record.
    void SetUp() override { platform::InstallFileStore(&store); }
    // Uninstalled here because the store is destroyed with the fixture.
    void TearDown() override { platform::InstallFileStore(nullptr); }

    std::vector<platform::MediumCallRecord> record;
    // Declared after record, so the vector it points to is constructed first and destroyed last.
    platform::HostFileStore store{&record};
};

TEST_F(RecordedReplace, TheNewContentIsOnTheMediumBeforeItsRenameTheFolderOnlyWhenPromised) {
    using platform::MediumCall;
    using platform::ReplaceWait;
    testsupport::TempUnit unit;
    fs::create_directories(unit.root() / "NAND FLASH");
    const struct {
        const char* what;
        ReplaceWait wait;
        std::string content;
        std::vector<MediumCall> calls;
    } cases[] = {
        {"new file, kept",
         ReplaceWait::kNewKept,
         "a",
         {MediumCall::kWrite, MediumCall::kFlushFile, MediumCall::kRename,
          MediumCall::kFlushFolder}},
        {"new content, old or new",
         ReplaceWait::kOldOrNew,
         "b",
         {MediumCall::kWrite, MediumCall::kFlushFile, MediumCall::kRename}},
        {"same content, old or new", ReplaceWait::kOldOrNew, "b", {}},
        {"same content, kept",
         ReplaceWait::kNewKept,
         "b",
         {MediumCall::kWrite, MediumCall::kFlushFile, MediumCall::kRename,
          MediumCall::kFlushFolder}},
    };
    // Cases run in order on the same file, so both "same content" cases rely on the case before
    // having left "b" there: under kOldOrNew an unchanged file gets no medium calls, while
    // kNewKept still rewrites it and flushes the folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record.clear();
        ASSERT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Channel_DMB.dat",
                                                AsBytes(c.content), c.wait),
                  ERROR_SUCCESS);
        std::vector<MediumCall> calls;
        for (const platform::MediumCallRecord& r : record) {
            calls.push_back(r.call);
        }
        ASSERT_EQ(calls, c.calls);
        if (calls.empty()) {
            continue;
        }
        // One temporary beside the file is written, flushed and renamed over it.
        const std::string temporary = record[0].name;
        // rfind with position 0 only matches at the start, so this checks that the temporary's
        // name begins with the target's name plus ".~".
        EXPECT_EQ(temporary.rfind("Channel_DMB.dat.~", 0), 0u) << temporary;
        EXPECT_EQ(record[1].name, temporary);
        EXPECT_EQ(record[2].name, temporary);
        EXPECT_EQ(record[2].target, "Channel_DMB.dat");
        // Only kNewKept adds the fourth call, a flush of the folder holding the file.
        if (calls.size() == 4) {
            EXPECT_EQ(record[3].name, "NAND FLASH");
        }
        EXPECT_EQ(HostContent(unit.root() / "NAND FLASH" / "Channel_DMB.dat"), c.content);
    }
}

TEST(AtomicReplace, TemporariesOfLiveWritersAndOtherFilesAreLeftAlone) {
    testsupport::TempUnit unit;
    const fs::path folder = unit.root() / "NAND FLASH";
    fs::create_directories(folder);
    // The temporary carries this test's own pid, which is running, so the sweep must treat it as a
    // live writer's and keep it.
    const std::string live = "Channel_DMB.dat.~" + std::to_string(getpid()) + "-999.tmp";
    std::ofstream(folder / live) << "in progress";
    // A temporary of a different file must survive a replace of Channel_DMB.dat whatever its pid.
    std::ofstream(folder / "Channel_DAB.dat.~1-0.tmp") << "someone else's";

    ASSERT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Channel_DMB.dat", AsBytes("\x03")),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(folder / live));
    EXPECT_TRUE(fs::exists(folder / "Channel_DAB.dat.~1-0.tmp"));
    EXPECT_EQ(HostContent(folder / "Channel_DMB.dat"), "\x03");
}

}  // namespace

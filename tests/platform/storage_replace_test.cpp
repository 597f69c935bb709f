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

#include "platform/storage/file_store.h"
#include "tests/support/temp_unit.h"

namespace {

namespace fs = std::filesystem;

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

    std::mt19937 random(42);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (bool odd = false;; odd = !odd) {
                platform::ReplaceFileContents(u"\\NAND FLASH\\Volume_Shell.dat",
                                              AsBytes(odd ? first : second));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        const std::string content = HostContent(folder / "Volume_Shell.dat");
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.size() << " bytes";
    }

    // Killed writers left temporaries; the next replace of the file sweeps them.
    ASSERT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Volume_Shell.dat", AsBytes("7")),
              ERROR_SUCCESS);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(HostContent(folder / "Volume_Shell.dat"), "7");
}

TEST(AtomicReplace, TemporariesOfLiveWritersAndOtherFilesAreLeftAlone) {
    testsupport::TempUnit unit;
    const fs::path folder = unit.root() / "NAND FLASH";
    fs::create_directories(folder);
    const std::string live = "Channel_DMB.dat.~" + std::to_string(getpid()) + "-999.tmp";
    std::ofstream(folder / live) << "in progress";
    std::ofstream(folder / "Channel_DAB.dat.~1-0.tmp") << "someone else's";

    ASSERT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Channel_DMB.dat", AsBytes("\x03")),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(folder / live));
    EXPECT_TRUE(fs::exists(folder / "Channel_DAB.dat.~1-0.tmp"));
    EXPECT_EQ(HostContent(folder / "Channel_DMB.dat"), "\x03");
}

}  // namespace

/*
 * Tests the navigation lookup and the navigation and transmitter launches. Each test installs a
 * recording launcher and a capturing log, and removes both when it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/launch.h"
#include "platform/kernel/debug_log.h"
#include "platform/shell/shell_execute.h"
#include "tests/support/temp_unit.h"

namespace {

class LaunchTest : public ::testing::Test {
protected:
    LaunchTest() {
        platform::InstallLauncher(&launcher);
        platform::InstallLogSink(&log);
    }
    // Uninstalling both leaves no recording objects behind for whatever runs next.
    ~LaunchTest() override {
        platform::InstallLauncher(nullptr);
        platform::InstallLogSink(nullptr);
    }
    // Writes a small file at the path under the test's unit root, creating its folders first.
    void Install(const char* relative) {
        const auto path = unit.root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
    }

    testsupport::TempUnit unit;
    platform::RecordingLauncher launcher;
    platform::CapturingLogSink log;
};

TEST_F(LaunchTest, NavigationOnEitherCardExists) {
    EXPECT_FALSE(NaviExists());
    // A navigation program on the second card alone is enough; adding the first card afterwards
    // keeps it found.
    Install("Storage Card2/Wendmap_Orlu/Bin/Orlu_CAV.exe");
    EXPECT_TRUE(NaviExists());
    Install("Storage Card/Wendmap_Orlu/Bin/Orlu_CAV.exe");
    EXPECT_TRUE(NaviExists());
}

TEST_F(LaunchTest, NavigationFallsBackToTheSecondCard) {
    // The first path fails with code 2, so LaunchNavi tries the second path, which the launcher
    // accepts.
    launcher.FailFor(kNaviPath1, ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(LaunchNavi());
    const auto launches = launcher.Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].file, kNaviPath1);
    EXPECT_EQ(launches[1].file, kNaviPath2);
    EXPECT_EQ(launches[1].parameters, u"");
    // The lines must match exactly as LaunchNavi writes them: one per attempt, with the error code
    // or an empty success value.
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"ShellxecuteEx Fail=2\n",
                                                         u"ShellxecuteEx Suc=\n"}));

    // The first path still fails from the earlier FailFor, so both attempts fail and LaunchNavi
    // returns false.
    launcher.FailFor(kNaviPath2, ERROR_PATH_NOT_FOUND);
    log.Clear();
    EXPECT_FALSE(LaunchNavi());
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"ShellxecuteEx Fail=2\n",
                                                         u"ShellxecuteEx Fail=3\n"}));
}

TEST_F(LaunchTest, TransmitterTakesTwoForOnAndOneForOff) {
    // Switching on passes parameter 2 and switching off passes 1, both to the same transmitter
    // program.
    LaunchFMT(1);
    LaunchFMT(0);
    const auto launches = launcher.Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].file, kFmtProgram);
    EXPECT_EQ(launches[0].parameters, u"2");
    EXPECT_EQ(launches[1].parameters, u"1");
    // Here a failed transmitter launch is checked only through its log line.
    launcher.FailFor(kFmtProgram, ERROR_FILE_NOT_FOUND);
    log.Clear();
    LaunchFMT(1);
    EXPECT_TRUE(log.Contains(u"ShellxecuteEx Fail=2\n"));
}

}  // namespace

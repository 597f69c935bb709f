// Start-up: the launch mode read from the command line, the single instance,
// and the modal run of the main window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "app/player_app.h"
#include "app/player_globals.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/text.h"
#include "platform/window/framework.h"
#include "tests/player/harness.h"
#include "tests/support/temp_unit.h"

using namespace playertest;

namespace {

TEST(LaunchModeTest, ReadsTheCommandLineAsWcstolDoes) {
    struct Case {
        const char16_t* commandLine;
        int mode;
    };
    const Case cases[] = {
        {u"", 0},
        {u"1", 1},
        {u"01", 1},
        {u"   1", 1},
        {u"\t 1", 1},
        {u"1abc", 1},
        {u"2", 2},
        {u"-1", -1},
        {u"+1", 1},
        {u"abc", 0},
        {u"- 1", 0},
        {u" 12 3", 12},
        {u"99999999999", INT_MAX},
        {u"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLaunchMode(c.commandLine), c.mode) << platform::ToUtf8(c.commandLine);
    }
    EXPECT_EQ(ParseLaunchMode(nullptr), 0);
}

TEST(StartupTest, ASecondStartEndsSilently) {
    PlayerHarness h;
    // The running copy's mutex.
    const HANDLE running = CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    CPlayerApp second;
    second.SetCommandLine(u"1");
    EXPECT_FALSE(second.InitInstance());
    EXPECT_TRUE(h.LogLines().empty());
    EXPECT_EQ(second.m_pMainWnd, nullptr);
    EXPECT_EQ(iLaunchMode, 0);
    CloseHandle(running);
}

TEST(StartupTest, AFirstStartRunsTheMainWindowModallyWithItsLaunchMode) {
    PlayerHarness h;
    // Should the modal loop wait with nothing more to happen, the test ends it.
    h.windows().SetIdleHandler([] { return false; });
    CPlayerApp app;
    app.SetCommandLine(u" 1 PIP");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(h.LogLines().front(), u"!!!! this->m_lpCmdLine =  1 PIP\r\n");
    EXPECT_EQ(iLaunchMode, 1);
    // The PIP window's start-up timer ran; with no middleware to meet, the
    // player left through its exit sequence.
    EXPECT_TRUE(h.Logged(u"+++++ Failed TDMB_Init +++++ \r\n"));
    EXPECT_TRUE(h.Logged(u"+++++ SndMsg:: WM_DMB_CLOSE +++++ \r\n"));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    // The window is gone with the loop.
    EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
}

TEST(StartupTest, TheMainWindowTemplateIsAVisiblePopUpOfSystemFont) {
    const platform::window::DialogTemplate* dialog =
        platform::window::FindDialogTemplate(IDD_PLAYER_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->style, WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    EXPECT_EQ(dialog->cx, 194);
    EXPECT_EQ(dialog->cy, 155);
    EXPECT_EQ(dialog->fontName, u"System");
    EXPECT_EQ(dialog->fontPoints, 8);
}

TEST(StartupTest, TheWindowCarriesTheApplicationIconAsBothSizes) {
    PlayerHarness h;
    CPlayerDlg& dlg = h.CreatePlayer();
    ASSERT_NE(dlg.m_hIcon, nullptr);
    EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_GETICON, ICON_BIG, 0),
              reinterpret_cast<LRESULT>(dlg.m_hIcon));
    EXPECT_EQ(SendMessageW(dlg.m_hWnd, WM_GETICON, ICON_SMALL, 0),
              reinterpret_cast<LRESULT>(dlg.m_hIcon));
}

// The program itself: its first start logs the command line, a start while
// a copy runs (its mutex exists) ends at once and says nothing.
TEST(StartupProgramTest, ASecondProgramStartEndsSilently) {
    const char* binDir = std::getenv("KORVELIN_BIN_DIR");
    if (binDir == nullptr) {
        GTEST_SKIP() << "KORVELIN_BIN_DIR is not set";
    }
    testsupport::TempUnit unit;
    const std::string command =
        "UNIT_ROOT='" + unit.root().string() + "' '" + binDir + "/korvelin' 1 2>&1";
    auto run = [&] {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[256];
        while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        const int status = pipe != nullptr ? pclose(pipe) : -1;
        return std::make_pair(status, output);
    };
    // No window server runs: the first start logs to standard error, fails to
    // make its window and ends; it leaves no mutex behind.
    auto [status, output] = run();
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("!!!! this->m_lpCmdLine = 1"), std::string::npos) << output;
    std::tie(status, output) = run();
    EXPECT_NE(output.find("!!!! this->m_lpCmdLine = 1"), std::string::npos) << output;

    const HANDLE running = CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    std::tie(status, output) = run();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "");
    CloseHandle(running);
}

}  // namespace

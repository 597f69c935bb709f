// Start-up: the launch mode read from the command line, the single instance,
// and the modal run of the main window.
#include <gtest/gtest.h>

#include <climits>

#include "app/player_app.h"
#include "app/player_globals.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/text.h"
#include "tests/player/harness.h"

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
    HWND seen = nullptr;
    // The modal loop runs until nothing more can happen; then the test ends it.
    h.windows().SetIdleHandler([&] {
        seen = FindWindowW(u"#32770", nullptr);
        return false;
    });
    CPlayerApp app;
    app.SetCommandLine(u" 1 PIP");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(h.LogLines().front(), u"!!!! this->m_lpCmdLine =  1 PIP\r\n");
    EXPECT_EQ(iLaunchMode, 1);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    // The window is gone with the loop.
    EXPECT_EQ(FindWindowW(u"#32770", nullptr), nullptr);
}

}  // namespace

// The FM transmitter program: its two parameters and everything else, the
// mode file, and the shell's announcement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "tests/unit/companions/companion_unit.h"
#include "unit/fmtx/fm_transmitter.h"
#include "unit/shellsim/device_shell.h"

namespace {

using companiontest::CompanionUnit;
using companiontest::Le32;
using companiontest::Seen;

// A command line of 2 maps to mode 1 and 1 maps to mode 0. Surrounding spaces and quotes are
// accepted, while an empty line, leading zeros, extra tokens, signs and trailing letters give no
// mode.
TEST(FmtxParameters, OnlyTwoAndOneAreTaken) {
    struct Case {
        const char16_t* commandLine;
        std::optional<int> mode;
    };
    const Case cases[] = {
        {u"2", 1},  {u"1", 0},   {u"  2 ", 1}, {u"\"1\"", 0}, {u"", {}},   {u"0", {}},
        {u"3", {}}, {u"02", {}}, {u"2 1", {}}, {u"-1", {}},   {u"on", {}}, {u"2x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.commandLine));
        // SCOPED_TRACE tags each failure with its command line in UTF-8.
        EXPECT_EQ(ParseFmtxCommandLine(c.commandLine), c.mode);
    }
}

// With a shell present, each run writes the mode to Fmt_Shell.dat, and the shell, once pumped,
// broadcasts WM_FMT_MODE carrying that mode.
TEST(Fmtx, RecordsTheModeAndHasTheShellAnnounceIt) {
    CompanionUnit unit;
    unit.PutFile("Fmt_Shell2.dat", Le32(0));
    RecordingPlayerLauncher launcher;
    DeviceShell shell(launcher);
    ASSERT_TRUE(shell.Create());
    unit.Pump();
    // Forget drops what the shell sent on creation, so only the broadcasts from the runs are
    // compared.
    unit.Forget();

    EXPECT_EQ(RunFmtx(u"1"), kFmtxDone);
    EXPECT_EQ(unit.File("Fmt_Shell.dat"), Le32(0));
    unit.Pump();
    EXPECT_FALSE(shell.state().fmtOn());

    EXPECT_EQ(RunFmtx(u"2"), kFmtxDone);
    EXPECT_EQ(unit.File("Fmt_Shell.dat"), Le32(1));
    unit.Pump();
    EXPECT_TRUE(shell.state().fmtOn());
    // The speaker file is the shell's: left as it was, and announced with it.
    EXPECT_EQ(unit.File("Fmt_Shell2.dat"), Le32(0));
    EXPECT_EQ(unit.Broadcasts(),
              (std::vector<Seen>{{u"WM_FMT_MODE", 0, 0}, {u"WM_FMT_MODE", 1, 0}}));
    EXPECT_TRUE(unit.Logged(u"fmtx: transmitter on\r\n"));
}

TEST(Fmtx, BadParametersChangeNothing) {
    CompanionUnit unit;
    unit.PutFile("Fmt_Shell.dat", Le32(1));
    // Each bad line, including two tokens, returns the error and leaves the stored 1 untouched.
    for (const char16_t* commandLine : {u"", u"3", u"0", u"1 2"}) {
        SCOPED_TRACE(platform::ToUtf8(commandLine));
        EXPECT_EQ(RunFmtx(commandLine), kFmtxBadParameter);
        EXPECT_EQ(unit.File("Fmt_Shell.dat"), Le32(1));
    }
    // The log quotes the rejected text and names both accepted values.
    EXPECT_TRUE(unit.Logged(u"fmtx: bad parameter \"3\", expected 2 (on) or 1 (off)\r\n"));
    EXPECT_TRUE(unit.Broadcasts().empty());
}

TEST(Fmtx, WithoutAShellTheFileStillHoldsTheState) {
    CompanionUnit unit;
    // No shell exists here, yet the run still counts as done and the file is written.
    EXPECT_EQ(RunFmtx(u"2"), kFmtxDone);
    EXPECT_EQ(unit.File("Fmt_Shell.dat"), Le32(1));
    EXPECT_TRUE(unit.Logged(u"fmtx: no shell to announce the transmitter\r\n"));
}

TEST(Fmtx, AFileThatCannotBeWrittenFails) {
    CompanionUnit unit;
    // The flash folder is a file here: nothing can be created in it.
    std::filesystem::remove_all(platform::UnitRoot() / "NAND FLASH");
    { std::ofstream(platform::UnitRoot() / "NAND FLASH") << "x"; }
    // Writing into that path fails, which the run reports as kFmtxWriteFailed.
    EXPECT_EQ(RunFmtx(u"2"), kFmtxWriteFailed);
    EXPECT_TRUE(unit.Logged(u"fmtx: cannot write the transmitter file\r\n"));
}

}  // namespace

/*
 * Tests splitting and joining of command lines and the ShellExecuteExW launcher. The launcher
 * resolves a backslash path under the unit root and runs a script or binary found there with the
 * split parameters. It passes on UNIT_ROOT and UNIT_TIME_SCALE, sets the working directory to the
 * root, and collects the child so no zombie remains. Failures report through the last error and
 * hInstApp. A RecordingLauncher can be installed in place of real launching, and TearDown always
 * restores the default.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/shell/command_line.h"
#include "platform/shell/shell_execute.h"
#include "tests/support/temp_unit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL, as the player fills it
// How long a launched script may take to start and finish on a loaded machine.
constexpr auto kProcessPatience = std::chrono::seconds(20);

// Backslashes are literal unless they come before a quote. Before a quote, 2n backslashes give n
// backslashes and the quote toggles quoting. 2n+1 backslashes give n backslashes and a literal
// quote, so a\\\"b splits to a\"b. A doubled quote inside quotes gives one quote, an unterminated
// quote runs to the end, and shell metacharacters stay literal.
TEST(CommandLine, SplitsByThePlatformsRules) {
    using Args = std::vector<std::u16string>;
    const struct {
        std::u16string_view line;
        Args arguments;
    } cases[] = {
        {u"2", {u"2"}},
        {u"", {}},
        {u"  1 \t 2  ", {u"1", u"2"}},
        {u"\"two words\" x", {u"two words", u"x"}},
        {u"\\NAND FLASH\\Ex", {u"\\NAND", u"FLASH\\Ex"}},
        {u"\"\\NAND FLASH\\Ex\\\\\"", {u"\\NAND FLASH\\Ex\\"}},
        {u"a\\\"b", {u"a\"b"}},
        {u"a\\\\\\\"b", {u"a\\\"b"}},
        {u"a\\\\\"b c\"", {u"a\\b c"}},
        {u"\"\" x", {u"", u"x"}},
        {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
        {u"pre\"quoted part\"post", {u"prequoted partpost"}},
        {u"\"unterminated quote", {u"unterminated quote"}},
        {u"$HOME;ls|cat", {u"$HOME;ls|cat"}},
    };
    // Each case is checked twice: by splitting directly, and by joining the expected arguments and
    // splitting that back.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments)
            << std::string(c.line.begin(), c.line.end());
        // Joining gives a line that splits back to the same arguments.
        EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(c.arguments)), c.arguments);
    }
}

TEST(CommandLine, AProgramGetsTheTextAfterItsPath) {
    const char* launched[] = {"/unit/NAND FLASH/Ex/fmt.exe", "2", nullptr};
    // The path in argv[0] is dropped and the rest is joined, so an argument with a space is quoted
    // and an inner quote is escaped, as x"y becomes "x\"y".
    EXPECT_EQ(platform::ProgramCommandLine(2, launched), u"2");
    const char* none[] = {"/unit/korvelin", nullptr};
    EXPECT_EQ(platform::ProgramCommandLine(1, none), u"");
    const char* spaced[] = {"prog", "two words", "x\"y", nullptr};
    EXPECT_EQ(platform::ProgramCommandLine(3, spaced), u"\"two words\" \"x\\\"y\"");
}

class ShellExecute : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(unit.root() / "NAND FLASH" / "Ex"); }
    void TearDown() override {
        unsetenv("UNIT_TIME_SCALE");
        platform::InstallLauncher(nullptr);
    }

    // The permissions are set after writing, so a mode without execute exercises the access-denied
    // path.
    void WriteProgram(const fs::path& relative, const std::string& text, fs::perms perms) {
        std::ofstream(unit.root() / relative) << text;
        fs::permissions(unit.root() / relative, perms);
    }

    // Builds a request that passes every check, so each test changes only the fields it means to
    // make wrong.
    static SHELLEXECUTEINFOW Request(LPCWSTR file, LPCWSTR parameters) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = kUnitShellExecuteInfoSize;
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = kShowNormal;
        return info;
    }

    // Child processes of this one, running or ended but not collected.
    static int ChildProcesses() {
        int children = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;  // not a process
            }
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)),
                             std::istreambuf_iterator<char>());
            // The command name sits in parentheses and may itself hold spaces or ')', so parsing
            // starts after the last ')', where the state and then the parent pid follow.
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            char state = 0;
            long parent = 0;
            // The state is read but not checked, so a zombie child still counts.
            if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
                parent == getpid()) {
                ++children;
            }
        }
        return children;
    }

    testsupport::TempUnit unit;
};

TEST_F(ShellExecute, RunsTheProgramWithItsArgumentsAndTheSameUnit) {
    // The script writes its argument count, each bracketed argument, both variables and its
    // working directory to a temporary file, then renames it. The test therefore never reads
    // half-written output.
    WriteProgram(
        "NAND FLASH/Ex/fmt.exe",
        "#!/bin/sh\n"
        "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done\n"
        "  echo \"$UNIT_ROOT\"; echo \"$UNIT_TIME_SCALE\"; pwd; } > \"$UNIT_ROOT/out.tmp\"\n"
        "mv \"$UNIT_ROOT/out.tmp\" \"$UNIT_ROOT/out.txt\"\n",
        fs::perms::owner_all);
    setenv("UNIT_TIME_SCALE", "10", 1);

    // The parameters split by the platform rules, so "two words" stays one argument and $HOME;ls
    // reaches the script unexpanded as one argument.
    SHELLEXECUTEINFOW info = Request(u"\\NAND FLASH\\Ex\\fmt.exe", u"2 \"two words\" $HOME;ls");
    ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
    // A hInstApp above 32 means success, and no process handle is handed back.
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(info.hInstApp), 32u);
    EXPECT_EQ(info.hProcess, nullptr);

    const fs::path out = unit.root() / "out.txt";
    const auto deadline = std::chrono::steady_clock::now() + kProcessPatience;
    // The launch does not wait for the program, so the test polls for its output until the
    // deadline.
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    const std::string received((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Both UNIT_ROOT and pwd must print the resolved root path, which is why the root is
    // canonicalized before comparing.
    const std::string root = fs::canonical(unit.root()).string();
    EXPECT_EQ(received, "3\n[2]\n[two words]\n[$HOME;ls]\n" + root + "\n10\n" + root + "\n");

    // Nobody waits for the program, yet once it ends it does not stay behind
    // as a zombie.
    int children = ChildProcesses();
    // The same deadline also bounds the wait for the launched child to be reaped.
    while (children > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = ChildProcesses();
    }
    EXPECT_EQ(children, 0);
}

// A path without a leading backslash also resolves under the root, and a binary runs as well as a
// script.
TEST_F(ShellExecute, RunsAHostProgramToo) {
    fs::copy_file("/bin/true", unit.root() / "NAND FLASH" / "Ex" / "true.exe");
    SHELLEXECUTEINFOW info = Request(u"NAND FLASH\\Ex\\true.exe", u"");
    EXPECT_TRUE(ShellExecuteExW(&info)) << GetLastError();
}

TEST_F(ShellExecute, FailuresSetTheLastError) {
    WriteProgram("NAND FLASH/Ex/readonly.exe", "#!/bin/sh\n", fs::perms::owner_read);
    WriteProgram("NAND FLASH/Ex/notes.exe", "plain text, no interpreter\n", fs::perms::owner_all);
    WriteProgram("NAND FLASH/Ex/badinterp.exe", "#!/no/such/shell\n", fs::perms::owner_all);
    // A host program, which reads nothing from the root once started (the
    // root goes away with the test while it may still run).
    fs::copy_file("/bin/true", unit.root() / "NAND FLASH" / "Ex" / "ok.exe");
    // A missing file or empty path gives FILE_NOT_FOUND, and a missing directory gives
    // PATH_NOT_FOUND. No execute bit, a directory, or a path climbing out of the root gives
    // ACCESS_DENIED. A forward-slash host path gives INVALID_NAME. Text without #! gives
    // BAD_FORMAT, and a missing interpreter gives FILE_NOT_FOUND. A cbSize of 0 or 64 is refused,
    // while both known sizes are accepted. The verb print has no association, but open and an
    // empty verb are accepted.
    const struct {
        LPCWSTR file;
        LPCWSTR verb;
        DWORD cbSize;
        DWORD error;
    } cases[] = {
        {u"\\NAND FLASH\\Ex\\missing.exe", nullptr, kUnitShellExecuteInfoSize,
         ERROR_FILE_NOT_FOUND},
        {u"\\Storage Card\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe", nullptr, kUnitShellExecuteInfoSize,
         ERROR_PATH_NOT_FOUND},
        {u"\\NAND FLASH\\Ex\\readonly.exe", nullptr, kUnitShellExecuteInfoSize,
         ERROR_ACCESS_DENIED},
        {u"\\NAND FLASH\\Ex", nullptr, kUnitShellExecuteInfoSize, ERROR_ACCESS_DENIED},
        {u"\\NAND FLASH\\..\\..\\bin\\sh", nullptr, kUnitShellExecuteInfoSize, ERROR_ACCESS_DENIED},
        {u"/bin/sh", nullptr, kUnitShellExecuteInfoSize, ERROR_INVALID_NAME},
        {u"\\NAND FLASH\\Ex\\notes.exe", nullptr, kUnitShellExecuteInfoSize, ERROR_BAD_FORMAT},
        {u"\\NAND FLASH\\Ex\\badinterp.exe", nullptr, kUnitShellExecuteInfoSize,
         ERROR_FILE_NOT_FOUND},
        {u"", nullptr, kUnitShellExecuteInfoSize, ERROR_FILE_NOT_FOUND},
        {u"\\NAND FLASH\\Ex\\ok.exe", nullptr, 0, ERROR_INVALID_PARAMETER},
        {u"\\NAND FLASH\\Ex\\ok.exe", nullptr, 64, ERROR_INVALID_PARAMETER},
        {u"\\NAND FLASH\\Ex\\ok.exe", u"print", kUnitShellExecuteInfoSize, ERROR_NO_ASSOCIATION},
        {u"\\NAND FLASH\\Ex\\ok.exe", u"open", sizeof(SHELLEXECUTEINFOW), ERROR_SUCCESS},
        {u"\\NAND FLASH\\Ex\\ok.exe", u"", kUnitShellExecuteInfoSize, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
        SHELLEXECUTEINFOW info = Request(c.file, u"2");
        info.cbSize = c.cbSize;
        info.lpVerb = c.verb;
        // The return value must agree with the error: TRUE only when success is expected, and the
        // last error is reset to ERROR_SUCCESS on success too.
        EXPECT_EQ(ShellExecuteExW(&info), c.error == ERROR_SUCCESS ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SHELLEXECUTEINFOW missing = Request(u"\\NAND FLASH\\Ex\\missing.exe", u"");
    ShellExecuteExW(&missing);
    // For a missing file, hInstApp carries SE_ERR_FNF as well as the last error.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(missing.hInstApp), SE_ERR_FNF);
    // A null request fails with INVALID_PARAMETER.
    EXPECT_FALSE(ShellExecuteExW(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellExecute, TheRecordingDoubleSeesEveryLaunch) {
    platform::RecordingLauncher launcher;
    platform::InstallLauncher(&launcher);
    // FailFor makes the named path fail with the given code instead of launching.
    launcher.FailFor(u"\\Storage Card\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe", ERROR_FILE_NOT_FOUND);

    SHELLEXECUTEINFOW first = Request(u"\\Storage Card\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe", u"");
    EXPECT_FALSE(ShellExecuteExW(&first));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SHELLEXECUTEINFOW second = Request(u"\\NAND FLASH\\Ex\\fmt.exe", u"1");
    // No fmt.exe is written in this test, yet the call succeeds through the recording launcher.
    EXPECT_TRUE(ShellExecuteExW(&second));

    // The failed first launch is recorded too, which gives the count of two.
    const auto launches = launcher.Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].file, u"\\NAND FLASH\\Ex\\fmt.exe");
    EXPECT_EQ(launches[1].parameters, u"1");
}

}  // namespace

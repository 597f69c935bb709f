// Programs started by device path with CreateProcessW: the parameter text
// reaches the program exactly as given and is split there by the platform's
// rules, as on Linux; the unit's structure size and errors hold.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/shell/command_line.h"
#include "platform/shell/shell_execute.h"
#include "platform/storage/files.h"
#include "platform/storage/streams.h"
#include "tests/win32/check.h"

namespace {

constexpr char16_t kEcho[] = u"\\NAND FLASH\\Ex\\echo_args.exe";

// Builds a zeroed request holding only the unit's structure size, SEE_MASK_FLAG_NO_UI, the file,
// the parameters and nShow 1. Each test then changes a single field (cbSize, lpVerb or
// lpDirectory) to exercise it. SEE_MASK_NOCLOSEPROCESS is not among the flags, which is why a
// successful start leaves hProcess null.
SHELLEXECUTEINFOW Request(LPCWSTR file, LPCWSTR parameters) {
    SHELLEXECUTEINFOW info{};
    // The unit's size, not sizeof the host structure; any other value, such as the 64 tried below,
    // is refused with ERROR_INVALID_PARAMETER.
    info.cbSize = kUnitShellExecuteInfoSize;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = 1;
    return info;
}

// The report echo_args writes, once it is there (it is renamed into place
// whole); empty after 20 s without it.
std::string WaitForReport() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Opened in binary so the report's "\n" line ends compare byte for byte with the expected
        // text built below.
        if (FILE* file = _wfopen(u"\\args.txt", u"rb")) {
            std::string text;
            char buffer[512];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                text.append(buffer, got);
            }
            std::fclose(file);
            // The report is removed once read, so the next start's wait cannot pick up this run's
            // file.
            DeleteFileW(u"\\args.txt");
            return text;
        }
        // Polls every 20 ms, about a thousand tries before the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // An empty string stands for the timeout; callers check that the report is not empty.
    return {};
}

void ParametersArriveUninterpreted() {
    // The empty case yields no argument lines, so its report holds only the cmd, root and cwd
    // lines.
    const std::vector<std::u16string> cases = {
        u"\"hello \\\"big\\\" world\"",  // one argument with quotes
        u"say \"hello world\"  \"quote \\\"in\\\"\" \uD55C\uAE00 %PATH%",  // five
        u"",
    };
    for (const std::u16string& parameters : cases) {
        SHELLEXECUTEINFOW info = Request(kEcho, parameters.c_str());
        CHECK(ShellExecuteExW(&info));
        // By the ShellExecuteEx convention, an hInstApp above 32 means success.
        CHECK(reinterpret_cast<std::uintptr_t>(info.hInstApp) > 32);
        CHECK(info.hProcess == nullptr);
        const std::string report = WaitForReport();
        CHECK(!report.empty());
        std::string expected;
        // The expected report comes from the platform's own splitter, one argument a line. The
        // child's report therefore matches only if it received the text unchanged and split it by
        // the same rules.
        const std::vector<std::u16string> arguments = platform::SplitCommandLine(parameters);
        for (const std::u16string& argument : arguments) {
            expected += platform::ToUtf8(argument) + "\n";
        }
        // The cmd line is compared with the arguments rejoined, not with the raw text, so a
        // doubled space between arguments need not survive.
        expected += "cmd:" + platform::ToUtf8(platform::JoinCommandLine(arguments)) + "\n";
        // Without lpDirectory, both the root and the working folder are expected to be the unit's
        // root on the host.
        expected += "root:" + platform::UnitRoot().string() + "\n";
        expected += "cwd:" + platform::UnitRoot().string() + "\n";
        if (!CHECK(report == expected)) {
            std::fprintf(stderr, "report:\n%sexpected:\n%s", report.c_str(), expected.c_str());
        }
    }
    // A start folder below the root.
    SHELLEXECUTEINFOW info = Request(kEcho, u"");
    // A device path below the root; the child's working folder becomes the host path root/"NAND
    // FLASH".
    info.lpDirectory = u"\\NAND FLASH";
    CHECK(ShellExecuteExW(&info));
    const std::string report = WaitForReport();
    CHECK(report.find("\ncwd:" + (platform::UnitRoot() / "NAND FLASH").string() + "\n") !=
          std::string::npos);
    // These pin the argument counts given in the case comments: 1 and 5.
    CHECK_EQ(platform::SplitCommandLine(cases[0]).size(), 1u);
    CHECK_EQ(platform::SplitCommandLine(cases[1]).size(), 5u);
}

void FailuresCarryTheUnitsCodes() {
    struct Failure {
        const char16_t* file;
        DWORD error;
        std::uintptr_t instance;
    };
    // Each failure must set both the last error and the matching SE_ERR_ code in hInstApp. A path
    // climbing above the root with ".." and a folder given as the file are both refused as access
    // denied, not as not found.
    const std::vector<Failure> failures = {
        {u"\\tests\\no_such.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {u"\\no folder\\x.exe", ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {u"\\NAND FLASH\\..\\..\\echo_args.exe", ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
        {u"\\tests", ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
    };
    for (const Failure& f : failures) {
        SHELLEXECUTEINFOW info = Request(f.file, u"");
        CHECK(!ShellExecuteExW(&info));
        CHECK_EQ(GetLastError(), f.error);
        CHECK_EQ(reinterpret_cast<std::uintptr_t>(info.hInstApp), f.instance);
    }
    // The echo program exists, so the two failures below come from the field that was changed, not
    // from the file.
    SHELLEXECUTEINFOW info = Request(kEcho, u"");
    info.cbSize = 64;
    CHECK(!ShellExecuteExW(&info));
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    info = Request(kEcho, u"");
    // No association exists for the "print" verb, so the call fails even though the file is there.
    info.lpVerb = u"print";
    CHECK(!ShellExecuteExW(&info));
    CHECK_EQ(GetLastError(), ERROR_NO_ASSOCIATION);
}

}  // namespace

int main() {
    ParametersArriveUninterpreted();
    FailuresCarryTheUnitsCodes();
    return wintest::Finish("shell_test");
}

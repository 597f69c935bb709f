/*
 * Runs devctl's commands against a unit hosted in a Wine prefix, which counts as running while the
 * env file under the unit root's run folder exists. RunWineUnitCommand chooses the path: up and
 * down exec wine-unit.sh, log is read here from the root's system.log by FileLog, and every other
 * command replaces this process with devctl.exe under wine, in an environment WineEnvironment
 * builds from the env file. GrabWineScreen instead forks wine, captures devctl.exe's raw screen
 * dump through a pipe and accepts it only at exactly 800 by 480 RGB565 pixels.
 */
#include "unit/devctl/wine_unit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "platform/kernel/unit.h"
#include "unit/devctl/cli.h"
#include "unit/devctl/log_options.h"
#include "unit/devctl/unit_control.h"

// The process's own environment, which WineEnvironment copies into each program it starts.
extern char** environ;

namespace devctl {

namespace fs = std::filesystem;

namespace {

// How often a waiting log reader looks at the file again.
constexpr auto kLogPoll = std::chrono::milliseconds(50);
// The unit's screen, as devctl.exe dumps it.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 480;

fs::path EnvFile() {
    // Its presence alone is what WineUnitRuns takes as a running Wine unit; ReadEnv parses its
    // lines.
    return platform::UnitRoot() / "run" / "wine-unit.env";
}

// KEY=VALUE lines, as tools/wine-unit.sh writes them.
std::map<std::string, std::string> ReadEnv() {
    std::map<std::string, std::string> values;
    // A missing or unreadable file gives an empty map, since the first getline already fails.
    std::ifstream in(EnvFile());
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first '=', so a value may itself hold '='; a line without one is skipped,
        // and a repeated key keeps its last value.
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// The environment of a program in the unit's prefix.
std::vector<std::string> WineEnvironment() {
    const auto values = ReadEnv();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        // These four are dropped from the inherited environment and set below, so the child sees
        // at most one of each; a WINEPREFIX or DISPLAY missing from the env file is left unset,
        // not inherited.
        if (key != "WINEPREFIX" && key != "DISPLAY" && key != "UNIT_ROOT" && key != "WINEDEBUG") {
            env.push_back(entry);
        }
    }
    for (const char* key : {"WINEPREFIX", "DISPLAY"}) {
        if (const auto found = values.find(key); found != values.end()) {
            env.push_back(std::string(key) + "=" + found->second);
        }
    }
    // The root as the programs inside the prefix see it, a drive path rather than the host path;
    // WINEDEBUG=-all switches Wine's debug channels off.
    env.push_back("UNIT_ROOT=U:\\");
    env.push_back("WINEDEBUG=-all");
    return env;
}

// An argv or envp style array: pointers into `texts` ending in nullptr, valid only while `texts`
// lives unchanged, which holds because each result is used within the exec call's own expression.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> raw;
    for (auto& t : texts) {
        raw.push_back(t.data());
    }
    raw.push_back(nullptr);
    return raw;
}

std::vector<std::string> DevctlExe(const std::string& command,
                                   const std::vector<std::string>& args) {
    // devctl.exe is named by its path on the prefix's P: drive; the command and its arguments
    // follow unchanged.
    std::vector<std::string> argv{"wine", "P:\\devctl.exe", command};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Runs `argv` in the unit's prefix and gives back what it printed; nothing
// when it could not run or failed.
std::optional<std::string> Capture(std::vector<std::string> argv) {
    int out[2];
    if (pipe(out) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // In the child the pipe's write end becomes stdout and both original descriptors are
        // closed, so the parent's read sees end of file once every holder of the write end has
        // closed it.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        auto env = WineEnvironment();
        // The program searched for on PATH is always wine; argv is passed as given, its first
        // entry being "wine" from DevctlExe.
        execvpe("wine", Pointers(argv).data(), Pointers(env).data());
        // _exit rather than exit, so the child runs none of the parent's atexit handlers and
        // flushes none of its copied stdio buffers.
        _exit(127);
    }
    // The parent must close its own write end first, or read would never see end of file.
    close(out[1]);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        // Stops at end of file or on any read error, an interrupted read included; the exit status
        // then decides whether the text counts.
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A death by signal or any nonzero exit, 127 included when wine could not start, discards all
    // output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

[[noreturn]] void ExecInPrefix(std::vector<std::string> argv) {
    auto env = WineEnvironment();
    // Replaces this process; the lines after run only when exec fails, and 127 follows the shell's
    // code for a command that could not run.
    execvpe(argv[0].c_str(), Pointers(argv).data(), Pointers(env).data());
    std::fprintf(stderr, "devctl: cannot run %s: %s\n", argv[0].c_str(), std::strerror(errno));
    std::exit(127);
}

// The script that brings a Wine unit up and down, beside the programs.
int RunScript(const std::string& how, const std::vector<std::string>& extra) {
    // The script is taken from this program's folder and always gets the unit root as --root,
    // followed by `extra`.
    std::vector<std::string> argv{(ProgramFolder() / "wine-unit.sh").string(), how, "--root",
                                  platform::UnitRoot().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // execv does no PATH search and passes this process's environment on unchanged; on success
    // nothing returns.
    execv(argv[0].c_str(), Pointers(argv).data());
    return Fail("cannot run " + argv[0] + ": " + std::strerror(errno));
}

// The text of a log line after "TICK process[pid] ".
std::string EntryText(const std::string& line) {
    // Finds the first "] ": for "12 shell[4] started" it returns "started", and a line without it
    // is matched whole.
    const auto close = line.find("] ");
    return close == std::string::npos ? line : line.substr(close + 2);
}

// The log of a Wine unit is its root's system.log, written line by line by
// every program; a mark is a byte offset in it.
int FileLog(const std::vector<std::string>& args) {
    LogOptions options;
    if (const auto usage = ParseLogOptions(args, options)) {
        return *usage;
    }
    const bool follow = options.follow;
    const std::optional<std::regex>& wait = options.wait;
    const fs::path path = platform::UnitRoot() / "system.log";
    std::error_code error;
    // A missing log counts as size 0, so --mark then prints 0 and reading starts at the beginning.
    const auto size = [&] {
        const auto bytes = fs::file_size(path, error);
        return error ? 0LL : static_cast<long long>(bytes);
    };
    if (options.mark) {
        std::printf("%lld\n", size());
        return 0;
    }
    // With onlyNew only lines written from now on are shown; otherwise reading starts at the given
    // byte offset, such as one printed earlier by --mark.
    long long offset = options.onlyNew ? size() : options.after;
    std::string pending;
    bool matched = false;
    // Reads what was added since `offset`; whole lines only.
    auto readOn = [&] {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return;
        }
        // offset counts bytes moved into pending, not lines printed, so an unfinished last line
        // waits in pending for the next read and is never read twice.
        in.seekg(offset);
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset += static_cast<long long>(chunk.size());
        pending += chunk;
        std::size_t start = 0;
        for (auto end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n', start)) {
            std::string line = pending.substr(start, end - start);
            start = end + 1;
            // Trailing CRs are stripped so lines ending in CRLF print and match like the others.
            while (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!wait) {
                std::printf("%s\n", line.c_str());
            } else if (!matched && std::regex_search(EntryText(line), *wait)) {
                std::printf("%s\n", line.c_str());
                matched = true;
            }
        }
        // Keeps only the unfinished tail after the last newline.
        pending.erase(0, start);
        std::fflush(stdout);
    };
    readOn();
    // Without follow or wait, one pass over what is there is all.
    if (!follow && !wait) {
        return 0;
    }
    // timeout is in seconds: 2.5 gives a deadline 2500 ms away. Follow ignores the deadline,
    // running until a wait match or, without wait, forever.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(options.timeout * 1000));
    while (!matched && (follow || std::chrono::steady_clock::now() < deadline)) {
        std::this_thread::sleep_for(kLogPoll);
        readOn();
    }
    if (wait && !matched) {
        std::fprintf(stderr, "devctl: no log entry matched within %g s\n", options.timeout);
        return 1;
    }
    return 0;
}

}  // namespace

bool WineUnitRuns() {
    std::error_code error;
    // An error in the check counts as no unit running.
    return fs::exists(EnvFile(), error);
}

std::optional<int> RunWineUnitCommand(const std::string& command,
                                      const std::vector<std::string>& args) {
    // up --wine is handled even while no Wine unit runs, since it starts one; the arguments after
    // --wine go to the script.
    if (command == "up" && !args.empty() && args[0] == "--wine") {
        return RunScript("up", std::vector<std::string>(args.begin() + 1, args.end()));
    }
    // Without a running Wine unit every other command is left to the caller.
    if (!WineUnitRuns()) {
        return std::nullopt;
    }
    if (command == "up" || command == "down") {
        return RunScript(command, {});
    }
    if (command == "log") {
        return FileLog(args);
    }
    if (command == "screenshot" || command == "pixel") {
        return std::nullopt;  // from the dumped screen, by the shared code
    }
    if (command == "status" || command == "audio" || command == "trace") {
        return Fail(command + " is the emulated window server's; a unit on Wine has none");
    }
    // Any other command runs as devctl.exe inside the prefix; this never returns, so that
    // program's exit code becomes devctl's.
    ExecInPrefix(DevctlExe(command, args));
}

std::optional<Screen> GrabWineScreen() {
    const auto dump = Capture(DevctlExe("screen-dump", {}));
    // 800 by 480 pixels at 2 bytes each, 768000 bytes; a dump of any other size, or a failed run,
    // gives no screen.
    constexpr std::size_t kBytes = std::size_t{kScreenWidth} * kScreenHeight * 2;
    if (!dump || dump->size() != kBytes) {
        return std::nullopt;
    }
    Screen screen{kScreenWidth, kScreenHeight, {}};
    screen.pixels.resize(kBytes / 2);
    // The bytes go unchanged into the 16-bit pixels, so they keep the dump's byte order.
    std::memcpy(screen.pixels.data(), dump->data(), kBytes);
    return screen;
}

}  // namespace devctl

#include "unit/devctl/unit_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/kernel/objects.h"
#include "platform/kernel/unit.h"
#include "platform/window/client.h"
#include "platform/window/transport.h"
#include "platform/window/winuser.h"
#include "unit/devctl/click_sound.h"

extern char** environ;

namespace devctl {

namespace fs = std::filesystem;

namespace {

// Programs that live at device paths, as on the unit: a small launcher
// there starts the build's program.
struct Installed {
    const char* program;
    const char* devicePath;  // relative to the root
};
constexpr Installed kInstalled[] = {
    {"midsim", "ResidentFlash/tdmb_mid_e.exe"},
    {"navisim", "Storage Card/Wendmap_Orlu/Bin/Orlu_CAV.exe"},
    {"fmtx", "NAND FLASH/Ex/fmt.exe"},
};

// Started after the window server, in this order, each if it exists.
struct Started {
    const char* name;
    const char* path;  // relative to the root, or to the program folder when relative_to_bin
    bool relativeToBin;
};
constexpr Started kStarted[] = {
    {"tdmb_mid_e", "ResidentFlash/tdmb_mid_e.exe", false},
    {"shellsim", "shellsim", true},
    // From its storage-card path, as on the unit: the map lies under the
    // player, which can shrink into PIP over it at once.
    {"navisim", "Storage Card/Wendmap_Orlu/Bin/Orlu_CAV.exe", false},
    {"korvelin", "korvelin", true},
};

constexpr int kReadyTimeoutMs = 10000;
// How long a started program may take to show its first window before the
// next one starts; the order of the windows is then the order of the list.
constexpr int kWindowTimeoutMs = 10000;
constexpr int kStopWaitMs = 3000;

fs::path PidFile() {
    return platform::UnitRunDir() / "unit.pids";
}

pid_t Spawn(const fs::path& program, const std::vector<std::string>& arguments,
            const std::string& logName, int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const fs::path log = platform::UnitRunDir() / (logName + ".log");
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: a Ctrl-C in the terminal reaches devctl, which
    // then takes the unit down in order.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (auto& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, program.c_str(), &actions, &attributes, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    (void)keepFd;
    return error == 0 ? pid : -1;
}

void RecordPid(const std::string& name, pid_t pid) {
    std::ofstream out(PidFile(), std::ios::app);
    out << name << ' ' << pid << '\n';
}

std::vector<std::pair<std::string, pid_t>> RecordedPids() {
    std::vector<std::pair<std::string, pid_t>> list;
    std::ifstream in(PidFile());
    std::string name;
    pid_t pid;
    while (in >> name >> pid) {
        list.emplace_back(name, pid);
    }
    return list;
}

bool Alive(pid_t pid) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        return false;  // our child, now reaped
    }
    return kill(pid, 0) == 0;
}

bool ServerRunning() {
    const int fd = platform::transport::ConnectToServer();
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// Waits until the process has a window, or has ended, or the time is up.
bool WaitForWindowOf(pid_t pid) {
    auto& client = platform::window::Client::Get();
    for (int waited = 0; waited < kWindowTimeoutMs; waited += 20) {
        if (const auto list = client.Call(platform::protocol::ListWindows{})) {
            for (const auto& window : list->windows) {
                if (window.pid == static_cast<std::uint32_t>(pid)) {
                    return true;
                }
            }
        }
        if (!Alive(pid)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The player's window: the unit's one window of the dialog class.
constexpr char16_t kPlayerWindowClass[] = u"#32770";

// Asks the player's window to close (a dialog takes it as its cancel) and
// waits until the window has gone, which is after the player's farewell
// broadcast.
void ClosePlayerWindow() {
    HWND player = FindWindowW(kPlayerWindowClass, nullptr);
    if (player == nullptr || !PostMessageW(player, WM_CLOSE, 0, 0)) {
        return;
    }
    for (int waited = 0; waited < kStopWaitMs && IsWindow(player); waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

volatile sig_atomic_t interrupted = 0;
void OnInterrupt(int) {
    interrupted = 1;
}

}  // namespace

fs::path ProgramFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

bool PrepareDeviceRoot(const fs::path& programs) {
    const fs::path root = platform::UnitRoot();
    std::error_code error;
    for (const char* folder :
         {"NAND FLASH/Ex", "ResidentFlash", "Storage Card/Wendmap_Orlu/Bin", "Windows"}) {
        fs::create_directories(root / folder, error);
        if (error) {
            std::fprintf(stderr, "devctl: cannot make %s: %s\n", (root / folder).c_str(),
                         error.message().c_str());
            return false;
        }
    }
    ::chmod(root.c_str(), 0700);
    platform::UnitRunDir();
    if (!fs::exists(root / "Windows/effect.wav") && !WriteClick(root / "Windows/effect.wav")) {
        std::fprintf(stderr, "devctl: cannot write the click sound\n");
        return false;
    }
    for (const Installed& item : kInstalled) {
        const fs::path binary = programs / item.program;
        const fs::path launcher = root / item.devicePath;
        if (!fs::exists(binary)) {
            continue;
        }
        std::ofstream out(launcher, std::ios::trunc);
        out << "#!/bin/sh\nexec '" << binary.string() << "' \"$@\"\n";
        out.close();
        ::chmod(launcher.c_str(), 0700);
    }
    return true;
}

int Up(const UpOptions& options) {
    const fs::path programs = ProgramFolder();
    if (ServerRunning()) {
        std::printf("The unit at %s is already up.\n", platform::UnitRoot().c_str());
        return 0;
    }
    if (!PrepareDeviceRoot(programs)) {
        return 1;
    }
    fs::remove(PidFile());

    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return 1;
    }
    // The ready pipe's write end must survive into the server: duplicate it
    // without close-on-exec.
    const int readyForChild = dup(ready[1]);
    std::vector<std::string> serverArguments{"--ready-fd", std::to_string(readyForChild)};
    if (options.headless) {
        serverArguments.push_back("--headless");
    }
    const pid_t server = Spawn(programs / "windowserver", serverArguments, "windowserver");
    close(readyForChild);
    close(ready[1]);
    if (server < 0) {
        std::fprintf(stderr, "devctl: cannot start %s\n", (programs / "windowserver").c_str());
        close(ready[0]);
        return 1;
    }
    RecordPid("windowserver", server);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    const bool up = poll(&wait, 1, kReadyTimeoutMs) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!up) {
        std::fprintf(stderr, "devctl: the window server did not come up; see %s\n",
                     (platform::UnitRunDir() / "windowserver.log").c_str());
        kill(server, SIGTERM);
        return 1;
    }
    std::vector<std::string> notStarted;
    for (const Started& item : kStarted) {
        const fs::path path =
            item.relativeToBin ? programs / item.path : platform::UnitRoot() / item.path;
        if (!fs::exists(path)) {
            notStarted.push_back(item.name);
            continue;
        }
        const pid_t pid = Spawn(path, {}, item.name);
        if (pid > 0) {
            RecordPid(item.name, pid);
            if (!WaitForWindowOf(pid)) {
                const fs::path log = platform::UnitRunDir() / (std::string(item.name) + ".log");
                if (Alive(pid)) {
                    std::fprintf(stderr, "devctl: %s made no window within %d s; see %s\n",
                                 item.name, kWindowTimeoutMs / 1000, log.c_str());
                } else {
                    std::fprintf(stderr, "devctl: %s ended before it made a window; see %s\n",
                                 item.name, log.c_str());
                }
            }
        }
    }
    // The server's ready byte names its display: 'h' when it runs headless.
    const bool headless = byte == 'h';
    std::printf("The unit at %s is up (window server %s).\n", platform::UnitRoot().c_str(),
                headless ? "headless" : "with its display");
    if (headless && !options.headless) {
        std::printf("No display could be opened, so the unit runs headless (why: %s).\n",
                    (platform::UnitRunDir() / "windowserver.log").c_str());
    }
    if (!notStarted.empty()) {
        std::printf("Not part of the build yet, so not started:");
        for (const auto& name : notStarted) {
            std::printf(" %s", name.c_str());
        }
        std::printf("\n");
    }
    if (headless) {
        std::printf(
            "Reach it with devctl, for example:\n"
            "  devctl --root '%s' windows\n"
            "  devctl --root '%s' screenshot screen.png\n"
            "  devctl --root '%s' tap 400 240\n"
            "  devctl --root '%s' down\n",
            platform::UnitRoot().c_str(), platform::UnitRoot().c_str(),
            platform::UnitRoot().c_str(), platform::UnitRoot().c_str());
    }
    std::fflush(stdout);
    if (!options.foreground) {
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal takes its unit down too, rather than leaving it.
    sigaction(SIGHUP, &action, nullptr);
    int status = 0;
    while (!interrupted) {
        if (waitpid(server, &status, 0) == server) {
            break;
        }
    }
    return Down();
}

int Down() {
    auto pids = RecordedPids();
    pid_t server = -1;
    for (const auto& [name, pid] : pids) {
        if (name == "windowserver") {
            server = pid;
        }
    }
    // The player first, through its own exit sequence, while the middleware
    // and the shell are still there to hear it; also a player the shell
    // started, which has no entry of ours.
    if (ServerRunning()) {
        ClosePlayerWindow();
    }
    auto waitGone = [](pid_t pid) {
        for (int waited = 0; waited < kStopWaitMs && Alive(pid); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (Alive(pid)) {
            kill(pid, SIGKILL);
            for (int waited = 0; waited < 1000 && Alive(pid); waited += 20) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    };
    // Then the others, last started first, each gone before the next.
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
        if (it->first != "windowserver" && Alive(it->second)) {
            kill(it->second, SIGTERM);
            waitGone(it->second);
        }
    }
    if (ServerRunning()) {
        platform::window::Client::Get().Call(platform::protocol::Shutdown{}, -1, 2000);
    }
    if (server > 0) {
        waitGone(server);
    }
    std::error_code error;
    fs::remove(PidFile(), error);
    platform::ReclaimUnitObjects();
    std::printf("The unit at %s is down.\n", platform::UnitRoot().c_str());
    return 0;
}

}  // namespace devctl

// Programs of a Linux unit started with posix_spawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/shell/command_line.h"
#include "platform/shell/shell_execute.h"
#include "platform/storage/device_path.h"
#include "platform/storage/host_file_store.h"

namespace platform {

namespace {

constexpr std::string_view kRootVariable = "UNIT_ROOT";

// Maps posix_spawn's error number to the platform error that ShellExecuteExW reports; numbers not
// listed become ERROR_GEN_FAILURE.
DWORD SpawnErrorToPlatform(int error) {
    switch (error) {
        case ENOEXEC:
            return ERROR_BAD_FORMAT;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
        case EAGAIN:
            return ERROR_NOT_ENOUGH_MEMORY;
        case E2BIG:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The environment of the child: ours, with the unit's root stated explicitly
// (it may have come from --root rather than from the environment).
std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        // Every existing UNIT_ROOT entry is dropped, matched by its name with the equals sign, so
        // the child sees exactly one: the root this process uses.
        if (text.substr(0, kRootVariable.size() + 1) != std::string(kRootVariable) + "=") {
            variables.emplace_back(text);
        }
    }
    variables.push_back(std::string(kRootVariable) + "=" + UnitRoot().string());
    return variables;
}

// Builds the null-terminated pointer array that exec expects. The pointers point into `texts`,
// which must stay alive and unchanged until the spawn is done.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
        sigset_t signals;
        sigemptyset(&signals);
        // The child starts with no signal blocked and every signal at its default action, whatever
        // this process has set.
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

}  // namespace

DWORD SpawnLauncher::Launch(const LaunchRequest& request) {
    std::filesystem::path program;
    // The device path is mapped to a host path below the root; an error from the mapping is
    // returned unchanged.
    if (const DWORD error = MapDevicePath(request.file, program); error != ERROR_SUCCESS) {
        return error;
    }
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0) {
        return HostErrorToPlatform(errno, program.c_str());
    }
    // A folder, or a file without execute permission for this process, is refused before spawning
    // with ERROR_ACCESS_DENIED.
    if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    // With no start folder given, the program starts in the unit root; a given folder must map and
    // must be an existing directory.
    std::filesystem::path directory = UnitRoot();
    if (!request.directory.empty()) {
        if (const DWORD error = MapDevicePath(request.directory, directory);
            error != ERROR_SUCCESS) {
            return error;
        }
        if (!std::filesystem::is_directory(directory)) {
            return ERROR_PATH_NOT_FOUND;
        }
    }

    // argv[0] is the program's host path, followed by the parameter text split by the platform's
    // rules and converted to UTF-8.
    std::vector<std::string> arguments{program.string()};
    for (const std::u16string& argument : SplitCommandLine(request.parameters)) {
        arguments.push_back(ToUtf8(argument));
    }
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = PointersTo(arguments);
    std::vector<char*> envp = PointersTo(environment);

    SpawnSetup setup;
    // The change of folder is made in the child, so this process's own working directory stays as
    // it is.
    posix_spawn_file_actions_addchdir_np(&setup.actions, directory.c_str());
    // Descriptors of ours that lack close-on-exec (sockets of other
    // libraries) stay with us.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so result itself is the value
    // that gets mapped.
    const int result = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                   argv.data(), envp.data());
    if (result != 0) {
        return SpawnErrorToPlatform(result);
    }
    // Nobody waits for the program, so this thread does, lest it stay a zombie.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried when a signal interrupts it; any other failure ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return ERROR_SUCCESS;
}

}  // namespace platform

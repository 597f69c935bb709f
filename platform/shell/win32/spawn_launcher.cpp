// Programs of a Windows unit started with CreateProcessW: the program's
// Windows path below the root, quoted, then the parameter text exactly as
// given, which the program splits itself by the rules of command_line.h
// (as its C run-time library does): nothing interprets it on the way. The
// system's ShellExecuteExW and its structure are never used.
#include <string>

#include "platform/kernel/unit.h"
#include "platform/shell/shell_execute.h"
#include "platform/shell/win32/native_process.h"
#include "platform/storage/files.h"
#include "platform/storage/win32/native_files.h"
#include "platform/storage/win32/windows_file_store.h"

namespace platform {

namespace {

constexpr std::u16string_view kLiteralPrefix = u"\\\\?\\";
constexpr char16_t kRootVariable[] = u"UNIT_ROOT";
constexpr DWORD kSystemBadExeFormat = 193;

// A path to start a program from: without the literal prefix, which not
// every system accepts there.
std::u16string Plain(std::u16string path) {
    if (path.rfind(kLiteralPrefix, 0) == 0) {
        path.erase(0, kLiteralPrefix.size());
    }
    return path;
}

}  // namespace

DWORD SpawnLauncher::Launch(const LaunchRequest& request) {
    std::u16string program;
    if (const DWORD error = WindowsPathOf(request.file, false, program); error != ERROR_SUCCESS) {
        return error;
    }
    native::FileFacts facts;
    if (const DWORD error = native::Facts(program, facts); error != ERROR_SUCCESS) {
        return error;
    }
    if (facts.folder) {
        return ERROR_ACCESS_DENIED;
    }
    std::u16string directory;
    if (const DWORD error =
            WindowsPathOf(request.directory.empty() ? u"\\" : request.directory, true, directory);
        error != ERROR_SUCCESS) {
        return error;
    }
    if (native::Facts(directory, facts) != ERROR_SUCCESS || !facts.folder) {
        return ERROR_PATH_NOT_FOUND;
    }
    program = Plain(program);
    std::u16string commandLine = u"\"" + program + u"\"";
    if (!request.parameters.empty()) {
        commandLine += u' ';
        commandLine += request.parameters;
    }
    const DWORD error = native::StartProgram(program, commandLine, Plain(directory), kRootVariable,
                                             UnitRoot().u16string());
    return error == kSystemBadExeFormat ? ERROR_BAD_FORMAT : error;
}

}  // namespace platform

/*
 * Starts the unit's other programs through ShellExecuteExW with one fixed request, and logs
 * whether each attempt succeeded or which error it hit, without waiting for the program. The
 * navigation check looks for either path with FindFirstFileW; launching tries the first path
 * before the second.
 */
#include "device/launch.h"

#include <string>

#include "platform/kernel/debug_log.h"
#include "platform/kernel/last_error.h"
#include "platform/shell/shell_execute.h"
#include "platform/storage/files.h"
#include "platform/window/winuser.h"

namespace {

// Any match counts as existing; the search handle is closed at once because only the answer is
// needed.
bool FileExists(LPCWSTR path) {
    WIN32_FIND_DATAW data{};
    const HANDLE search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

// The request every launch uses: the unit's structure size, no error dialog,
// no owner, the default verb, no start folder, shown normally.
bool Execute(LPCWSTR file, LPCWSTR parameters) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = kUnitShellExecuteInfoSize;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

bool ExecuteLogged(LPCWSTR file, LPCWSTR parameters) {
    if (Execute(file, parameters)) {
        NKDbgPrintfW(u"ShellxecuteEx Suc=\n");
        return true;
    }
    // GetLastError is read directly after the failed call, before anything else can overwrite the
    // error.
    NKDbgPrintfW(u"ShellxecuteEx Fail=%d\n", GetLastError());
    return false;
}

}  // namespace

bool NaviExists() {
    return FileExists(kNaviPath1) || FileExists(kNaviPath2);
}

bool LaunchNavi() {
    // The second path is tried only when the first launch fails, so at most one copy starts.
    return ExecuteLogged(kNaviPath1, u"") || ExecuteLogged(kNaviPath2, u"");
}

bool LaunchMiddleware() {
    return ExecuteLogged(kMiddlewareProgram, u"");
}

void LaunchFMT(int on) {
    const std::u16string parameter = platform::FormatW(u"%d", on + 1);
    ExecuteLogged(kFmtProgram, parameter.c_str());
}

// Started by shell_test: writes what it was started with to <root>\args.txt
// (UTF-8, one line each): the arguments as the C run-time library splits
// the system's command line, then "cmd:" and the command line as the
// platform layer gives it to the program, then "root:" and UNIT_ROOT, then
// "cwd:" and the folder it runs in. A
// program of the system's own, not of the platform layer's API.
#include <windows.h>

#include <string>

#include "platform/shell/command_line.h"

namespace {

std::string Utf8(const std::wstring& text) {
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), needed,
                        nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string report;
    for (int i = 1; i < count; ++i) {
        report += Utf8(arguments[i]) + "\n";
    }
    LocalFree(arguments);
    report += "cmd:" + Utf8(Wide(platform::ProgramCommandLine(argc, argv))) + "\n";
    wchar_t root[MAX_PATH] = {};
    GetEnvironmentVariableW(L"UNIT_ROOT", root, MAX_PATH);
    report += "root:" + Utf8(root) + "\n";
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    report += "cwd:" + Utf8(folder) + "\n";
    // Written whole under another name, then renamed: the waiting test
    // never reads half a report.
    const std::wstring rootFolder = root;
    const std::wstring partial = rootFolder + L"\\args.part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), (rootFolder + L"\\args.txt").c_str(),
                       MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}

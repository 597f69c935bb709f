/*
 * Starts a Windows program with CreateProcessW, giving it a copy of this process's environment
 * with one variable replaced. The block is built from GetEnvironmentStringsW without any entry for
 * the name, then gets name=value and the block's closing terminator. The handles that
 * CreateProcessW returns are closed at once, so the caller never waits on the child.
 */
#include "platform/shell/win32/native_process.h"

#include <windows.h>

#include <vector>

namespace platform::native {

namespace {

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Whether "NAME=..." names `name` (compared without regard to case, as the
// system compares variable names).
bool Names(const wchar_t* variable, const std::u16string& name) {
    // The equals sign is part of the compared prefix, so UNIT_ROOT matches UNIT_ROOT=... but not
    // UNIT_ROOTS=....
    const std::wstring prefix = std::wstring(name.begin(), name.end()) + L"=";
    return CompareStringOrdinal(variable, static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

// The environment block: ours without `name`, then name=value.
std::vector<wchar_t> Environment(const std::u16string& name, const std::u16string& value) {
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* variable = strings; *variable != L'\0';
             variable += wcslen(variable) + 1) {
            if (!Names(variable, name)) {
                block.insert(block.end(), variable, variable + wcslen(variable) + 1);
            }
        }
        FreeEnvironmentStringsW(strings);
    }
    block.insert(block.end(), name.begin(), name.end());
    block.push_back(L'=');
    block.insert(block.end(), value.begin(), value.end());
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::uint32_t StartProgram(const std::u16string& program, const std::u16string& commandLine,
                           const std::u16string& directory, const std::u16string& name,
                           const std::u16string& value) {
    // CreateProcessW may write into the command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    std::vector<wchar_t> environment = Environment(name, value);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(Wide(program), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), Wide(directory), &startup,
                        &started)) {
        return GetLastError();
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return ERROR_SUCCESS;
}

}  // namespace platform::native

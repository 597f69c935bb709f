// The unit on Windows: its device root is a Windows folder, by default the
// drive U: onto which the unit's tools map the root (UNIT_ROOT="U:\").
// Paths are never resolved through the host: a Wine drive is the unit's.
#include "platform/kernel/unit.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace platform {

namespace {

constexpr wchar_t kRootVariable[] = L"UNIT_ROOT";
constexpr wchar_t kDefaultRoot[] = L"U:\\";

std::mutex rootMutex;
std::filesystem::path& SetRoot() {
    static std::filesystem::path root;
    return root;
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

std::wstring Environment(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    value.resize(length < needed ? length : 0);
    return value;
}

}  // namespace

std::filesystem::path DefaultUnitRoot() {
    return std::filesystem::path(kDefaultRoot);
}

void SetUnitRoot(const std::filesystem::path& root) {
    const std::filesystem::path absolute = Absolute(root);
    std::lock_guard lock(rootMutex);
    SetRoot() = absolute;
    // Programs started from here belong to the same unit.
    SetEnvironmentVariableW(kRootVariable, absolute.c_str());
}

std::filesystem::path UnitRoot() {
    {
        std::lock_guard lock(rootMutex);
        if (!SetRoot().empty()) {
            return SetRoot();
        }
    }
    const std::wstring given = Environment(kRootVariable);
    if (given.empty()) {
        return Absolute(DefaultUnitRoot());
    }
    return Absolute(std::filesystem::path(given));
}

std::filesystem::path UnitRunDir() {
    const std::filesystem::path run = UnitRoot() / "run";
    std::error_code error;
    std::filesystem::create_directories(run, error);
    return run;
}

std::string UnitId() {
    // FNV-1a over the root path's UTF-16 units: short, stable and the same
    // in every process.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const std::filesystem::path root = UnitRoot();
    for (const wchar_t unit : root.native()) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace platform

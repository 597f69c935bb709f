#include "platform/kernel/unit.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex rootMutex;
// The root set by SetUnitRoot, else the last one given through the
// environment or by default and where it resolved to. Made on first use:
// static objects of other files ask for the root while they are made.
struct Roots {
    std::filesystem::path set;
    std::filesystem::path given;
    std::filesystem::path resolved;
};
Roots& KnownRoots() {
    static Roots roots;
    return roots;
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
    if (error) {
        absolute = std::filesystem::absolute(path, error);
    }
    return absolute.lexically_normal();
}

}  // namespace

std::filesystem::path DefaultUnitRoot() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return std::filesystem::path(state) / "korvelin" / "unit";
    }
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = (home != nullptr && *home == '/') ? home : "/tmp";
    return base / ".local" / "state" / "korvelin" / "unit";
}

void SetUnitRoot(const std::filesystem::path& root) {
    const std::filesystem::path absolute = Absolute(root);
    std::lock_guard lock(rootMutex);
    KnownRoots().set = absolute;
    // Programs started from here belong to the same unit.
    setenv("UNIT_ROOT", absolute.c_str(), 1);
}

std::filesystem::path UnitRoot() {
    {
        std::lock_guard lock(rootMutex);
        if (!KnownRoots().set.empty()) {
            return KnownRoots().set;
        }
    }
    const char* env = std::getenv("UNIT_ROOT");
    const std::filesystem::path given =
        env != nullptr && *env != '\0' ? std::filesystem::path(env) : DefaultUnitRoot();
    if (given.is_relative()) {
        return Absolute(given);  // depends on the working folder
    }
    // Resolved once per root: it walks the path's folders, and a start asks
    // for the root a dozen times.
    std::lock_guard lock(rootMutex);
    Roots& roots = KnownRoots();
    if (given != roots.given) {
        roots.resolved = Absolute(given);
        roots.given = given;
    }
    return roots.resolved;
}

std::filesystem::path UnitRunDir() {
    const std::filesystem::path run = UnitRoot() / "run";
    std::error_code error;
    std::filesystem::create_directories(run, error);
    ::chmod(run.c_str(), 0700);
    return run;
}

std::string UnitId() {
    // FNV-1a over the root path: short, stable and the same in every process.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : UnitRoot().string()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace platform

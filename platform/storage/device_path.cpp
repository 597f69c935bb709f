/*
 * Turns a device path into its components and then into a host path below a root folder, refusing
 * anything that could lead out of it. SplitDevicePath checks the characters and leading
 * separators, then cuts at either separator, dropping empty and "." parts and refusing "..".
 * MapDevicePath splits first, canonicalizes the root and walks the components in order, replacing
 * each symbolic link by its canonical target only when that target stays within the root; the
 * components after the first missing one are appended unchanged.
 */
#include "platform/storage/device_path.h"

#include "platform/kernel/host_path.h"
#include "platform/kernel/unit.h"

namespace platform {

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr char16_t kSlash = u'/';
constexpr char16_t kFirstPrintable = 0x20;
constexpr std::u16string_view kForbiddenCharacters = u"<>:\"|?*";

bool IsSeparator(char16_t c) {
    return c == kBackslash || c == kSlash;
}

bool IsForbidden(char16_t c) {
    return c < kFirstPrintable || kForbiddenCharacters.find(c) != std::u16string_view::npos;
}

// Whether `path` is `base` or lies below it, comparing whole components.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& base) {
    // Each base component must equal the path component at the same place: with base /data/dev,
    // /data/dev/w passes but /data/devx fails at "devx", which a plain string prefix test would
    // accept.
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (p == path.end() || *p != *b) {
            return false;
        }
    }
    return true;
}

}  // namespace

DWORD SplitDevicePath(std::u16string_view devicePath, std::vector<std::u16string>& components) {
    components.clear();
    if (devicePath.empty()) {
        return ERROR_PATH_NOT_FOUND;
    }
    // Only '/' is refused as a first character; a single leading '\' is allowed and just yields an
    // empty first component.
    if (devicePath.front() == kSlash) {
        return ERROR_INVALID_NAME;
    }
    if (devicePath.size() >= 2 && IsSeparator(devicePath[0]) && IsSeparator(devicePath[1])) {
        return ERROR_INVALID_NAME;
    }
    for (const char16_t c : devicePath) {
        if (IsForbidden(c)) {
            return ERROR_INVALID_NAME;
        }
    }
    std::size_t start = 0;
    // The <= lets the part after the last separator be seen even when it is empty. For "a\b" the
    // parts are "a" (0..1) and "b" (2..3), then start becomes 4 and the loop ends; for "\" both
    // parts are empty, leaving no components, which names the root.
    while (start <= devicePath.size()) {
        std::size_t end = start;
        while (end < devicePath.size() && !IsSeparator(devicePath[end])) {
            ++end;
        }
        const std::u16string_view component = devicePath.substr(start, end - start);
        if (component == u"..") {
            components.clear();
            return ERROR_ACCESS_DENIED;
        }
        if (!component.empty() && component != u".") {
            components.emplace_back(component);
        }
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

DWORD MapDevicePath(const std::filesystem::path& root, std::u16string_view devicePath,
                    std::filesystem::path& hostPath) {
    hostPath.clear();
    std::vector<std::u16string> components;
    if (const DWORD error = SplitDevicePath(devicePath, components); error != ERROR_SUCCESS) {
        return error;
    }
    std::error_code ec;
    // The canonical root has its own links resolved, so it can be compared with link targets,
    // which canonical also resolves fully.
    const std::filesystem::path realRoot = std::filesystem::canonical(root, ec);
    if (ec) {
        return ERROR_PATH_NOT_FOUND;
    }
    // Walk down from the root, resolving every link on the way; below the
    // first component that does not exist there can be no link.
    std::filesystem::path current = realRoot;
    std::size_t index = 0;
    for (; index < components.size(); ++index) {
        const std::filesystem::path next = current / HostPathOf(components[index]);
        const auto status = std::filesystem::symlink_status(next, ec);
        // A component that cannot be examined is treated like a missing one: the walk stops and
        // the rest is joined without checks.
        if (ec || status.type() == std::filesystem::file_type::not_found) {
            break;
        }
        if (status.type() == std::filesystem::file_type::symlink) {
            // canonical fails when the link's target does not exist, so a dangling link is refused
            // just like a target outside the root.
            const std::filesystem::path target = std::filesystem::canonical(next, ec);
            if (ec || !IsWithin(target, realRoot)) {
                return ERROR_ACCESS_DENIED;
            }
            // Later components are joined to the resolved target, so a link to another folder
            // inside the root continues from there.
            current = target;
        } else {
            current = next;
        }
    }
    for (; index < components.size(); ++index) {
        current /= HostPathOf(components[index]);
    }
    hostPath = current;
    return ERROR_SUCCESS;
}

DWORD MapDevicePath(std::u16string_view devicePath, std::filesystem::path& hostPath) {
    return MapDevicePath(UnitRoot(), devicePath, hostPath);
}

}  // namespace platform

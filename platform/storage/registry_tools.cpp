/*
 * Parses key paths as people type them into a root handle and a subkey, and reads, writes or
 * deletes one value at a time through the registry's public functions, then renders a value as one
 * line of text. Each access builds a KeyHolder, which opens the key (or creates it, for setting)
 * and closes it when the call returns, so every call is one open, one value operation and one
 * close. Names and subkeys are copied into owned strings first, because the registry functions
 * take terminated pointers and a string_view has no terminator. Root names are matched through
 * FoldRegistryName, so their case does not matter.
 */
#include "platform/storage/registry_tools.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/text.h"
#include "platform/storage/registry_store.h"

namespace platform {

namespace {

// REG_DWORD data is exactly four bytes; reading, writing and describing all insist on this size.
constexpr DWORD kDwordSize = 4;

struct RootName {
    std::u16string_view name;
    HKEY root;
};

// Folds only the first prefix.size() characters, so "hkey_users" starts with "HKEY_"; a text
// shorter than the prefix never matches.
bool StartsWithFolded(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           FoldRegistryName(text.substr(0, prefix.size())) == FoldRegistryName(prefix);
}

std::u16string Terminated(std::u16string_view text) {
    return std::u16string(text);
}

// Opens the key of `path`, closing it when done.
class KeyHolder {
public:
    // RegCreateKeyExW refuses a leading backslash, which ParseRegistryKeyPath strips so that
    // setting accepts the same paths as getting.
    KeyHolder(const RegistryKeyPath& path, bool create) {
        const std::u16string subKey = Terminated(path.subKey);
        if (create) {
            error_ = RegCreateKeyExW(path.root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        } else {
            error_ = RegOpenKeyExW(path.root, subKey.c_str(), 0, KEY_ALL_ACCESS, &key_);
        }
    }
    // Only a key that opened successfully is closed; a failed open leaves nothing for the holder
    // to release.
    ~KeyHolder() {
        if (error_ == ERROR_SUCCESS) {
            RegCloseKey(key_);
        }
    }
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    LONG error() const { return error_; }
    HKEY key() const { return key_; }

private:
    HKEY key_ = nullptr;
    LONG error_;
};

// Two lowercase hex digits per byte, separated by single spaces with none at the end: {0x01, 0xff}
// gives "01 ff", an empty vector appends nothing. The four-byte buffer fits " ff" and its
// terminator.
void AppendHex(std::string& out, const std::vector<BYTE>& data) {
    char byte[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        static_cast<void>(std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", data[i]));
        out += byte;
    }
}

}  // namespace

// The first component counts as a root name only when it starts with "HKEY_" or is four characters
// starting "HK"; otherwise the whole text is a subkey under the default HKEY_CURRENT_USER. So
// "hklm\Software" gives HKEY_LOCAL_MACHINE and "Software", "Software\Shell" stays under
// HKEY_CURRENT_USER, and "HKEY_USERS\X" or "HKXX" return false.
bool ParseRegistryKeyPath(std::u16string_view text, RegistryKeyPath& path) {
    static const RootName kRoots[] = {
        {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {u"HKCU", HKEY_CURRENT_USER},
        {u"HKLM", HKEY_LOCAL_MACHINE},
    };
    path = RegistryKeyPath{};
    // Without a backslash this is npos and substr takes the whole text, so "HKLM" alone names the
    // root with an empty subkey.
    const std::size_t firstSeparator = text.find(u'\\');
    const std::u16string_view first = text.substr(0, firstSeparator);
    if (StartsWithFolded(first, u"HKEY_") ||
        (first.size() == 4 && StartsWithFolded(first, u"HK"))) {
        bool known = false;
        for (const RootName& root : kRoots) {
            if (FoldRegistryName(first) == FoldRegistryName(root.name)) {
                path.root = root.root;
                known = true;
            }
        }
        if (!known) {
            return false;
        }
        text = firstSeparator == std::u16string_view::npos ? std::u16string_view()
                                                           : text.substr(firstSeparator + 1);
    }
    // Only one backslash is dropped: "HKCU\\Software" (two separators) becomes "Software", while
    // three would leave one.
    if (!text.empty() && text.front() == u'\\') {
        text.remove_prefix(1);
    }
    path.subKey = text;
    return true;
}

// Asks for the size first, then fetches into a buffer of that size.
LONG RegistryGetValue(const RegistryKeyPath& key, std::u16string_view name, DWORD& type,
                      std::vector<BYTE>& data) {
    KeyHolder holder(key, false);
    if (holder.error() != ERROR_SUCCESS) {
        return holder.error();
    }
    const std::u16string valueName = Terminated(name);
    DWORD size = 0;
    LONG error = RegQueryValueExW(holder.key(), valueName.c_str(), nullptr, &type, nullptr, &size);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // Another process may grow the value between the two calls.
    do {
        data.resize(size);
        error =
            RegQueryValueExW(holder.key(), valueName.c_str(), nullptr, &type, data.data(), &size);
    } while (error == ERROR_MORE_DATA);
    // On any failure data is emptied, so the caller never sees a partly filled buffer.
    data.resize(error == ERROR_SUCCESS ? size : 0);
    return error;
}

LONG RegistryGetDword(const RegistryKeyPath& key, std::u16string_view name, DWORD& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (const LONG error = RegistryGetValue(key, name, type, data); error != ERROR_SUCCESS) {
        return error;
    }
    // A REG_DWORD of the wrong length, and every other type, is reported as invalid rather than
    // converted.
    if (type != REG_DWORD || data.size() != kDwordSize) {
        return ERROR_INVALID_DATA;
    }
    std::memcpy(&value, data.data(), kDwordSize);
    return ERROR_SUCCESS;
}

LONG RegistrySetDword(const RegistryKeyPath& key, std::u16string_view name, DWORD value) {
    KeyHolder holder(key, true);
    if (holder.error() != ERROR_SUCCESS) {
        return holder.error();
    }
    const std::u16string valueName = Terminated(name);
    return RegSetValueExW(holder.key(), valueName.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value), kDwordSize);
}

LONG RegistryDeleteValue(const RegistryKeyPath& key, std::u16string_view name) {
    // Opens without creating, so deleting from a missing key returns the open's error and leaves
    // no new key behind.
    KeyHolder holder(key, false);
    if (holder.error() != ERROR_SUCCESS) {
        return holder.error();
    }
    const std::u16string valueName = Terminated(name);
    return RegDeleteValueW(holder.key(), valueName.c_str());
}

// A REG_DWORD only gets the numeric form when it is four bytes long; type 4 with two bytes {7, 0}
// falls through to "type 4: 07 00".
std::string DescribeRegistryValue(DWORD type, const std::vector<BYTE>& data) {
    std::string out;
    if (type == REG_DWORD && data.size() == kDwordSize) {
        DWORD value = 0;
        std::memcpy(&value, data.data(), kDwordSize);
        char text[40];
        static_cast<void>(std::snprintf(text, sizeof text, "REG_DWORD %u (0x%x)", value, value));
        return text;
    }
    if (type == REG_SZ) {
        // An odd trailing byte is dropped, and the text ends at the first null, so the terminator
        // and anything after it are not shown: the bytes of "hi" plus a null give "REG_SZ hi".
        std::u16string text(data.size() / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
        if (const std::size_t end = text.find(u'\0'); end != std::u16string::npos) {
            text.resize(end);
        }
        return "REG_SZ " + ToUtf8(text);
    }
    if (type == REG_BINARY) {
        out = "REG_BINARY ";
    } else {
        out = "type " + std::to_string(type) + ": ";
    }
    AppendHex(out, data);
    return out;
}

}  // namespace platform

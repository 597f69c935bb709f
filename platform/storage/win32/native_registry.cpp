/*
 * Wrappers over the system's registry calls for the neutral interface of native_registry.h. Each
 * value call opens its key with only the access it needs through the Key guard, does one
 * operation, and closes the key when the guard leaves scope, so no handle outlives a call. An
 * empty path stands for the root key itself, which is used directly and never closed. Results are
 * the system's LONG codes returned as unsigned numbers.
 */
#include "platform/storage/win32/native_registry.h"

#include <windows.h>

namespace platform::native {

namespace {

HKEY RootKey(int root) {
    // Only 2 selects HKEY_LOCAL_MACHINE; 1 and any other number reach HKEY_CURRENT_USER.
    return root == 2 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// An open key, closed with this object; the root itself is never closed.
class Key {
public:
    Key(int root, const std::u16string& path, REGSAM access) {
        // No open happens here and opened_ stays false, so the destructor never closes the
        // predefined root key.
        if (path.empty()) {
            key_ = RootKey(root);
            error_ = ERROR_SUCCESS;
            return;
        }
        // After a failure error_ holds the system's code and get() must not be used.
        error_ = RegOpenKeyExW(RootKey(root), Wide(path), 0, access, &key_);
        opened_ = error_ == ERROR_SUCCESS;
    }
    ~Key() {
        if (opened_) {
            RegCloseKey(key_);
        }
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    LONG error() const { return error_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
    LONG error_ = ERROR_INVALID_HANDLE;
    bool opened_ = false;
};

}  // namespace

std::uint32_t CreateKey(int root, const std::u16string& path, bool& created) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Missing keys along the path are created and an existing key is just opened; KEY_READ
    // suffices because the handle is closed straight away.
    const LONG error =
        RegCreateKeyExW(RootKey(root), Wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                        nullptr, &key, &disposition);
    if (error == ERROR_SUCCESS) {
        // `created` is written only on success, so a caller must preset it.
        created = disposition == REG_CREATED_NEW_KEY;
        RegCloseKey(key);
    }
    return static_cast<std::uint32_t>(error);
}

std::uint32_t OpenKey(int root, const std::u16string& path) {
    const Key key(root, path, KEY_READ);
    return static_cast<std::uint32_t>(key.error());
}

std::uint32_t SetValue(int root, const std::u16string& path, const std::u16string& name,
                       std::uint32_t type, const std::uint8_t* data, std::size_t bytes) {
    const Key key(root, path, KEY_SET_VALUE);
    if (key.error() != ERROR_SUCCESS) {
        return static_cast<std::uint32_t>(key.error());
    }
    return static_cast<std::uint32_t>(
        RegSetValueExW(key.get(), Wide(name), 0, type, data, static_cast<DWORD>(bytes)));
}

std::uint32_t QueryValue(int root, const std::u16string& path, const std::u16string& name,
                         std::uint32_t& type, std::vector<std::uint8_t>& data) {
    const Key key(root, path, KEY_QUERY_VALUE);
    if (key.error() != ERROR_SUCCESS) {
        return static_cast<std::uint32_t>(key.error());
    }
    // Another writer may grow the value between the two calls: ask again.
    for (;;) {
        // The first query asks only for the size; the second reads into a buffer of that size. If
        // the value grew in between, ERROR_MORE_DATA starts over with the new size.
        DWORD valueType = 0;
        DWORD bytes = 0;
        LONG error = RegQueryValueExW(key.get(), Wide(name), nullptr, &valueType, nullptr, &bytes);
        if (error != ERROR_SUCCESS) {
            return static_cast<std::uint32_t>(error);
        }
        data.resize(bytes);
        error = RegQueryValueExW(key.get(), Wide(name), nullptr, &valueType, data.data(), &bytes);
        if (error == ERROR_MORE_DATA) {
            continue;
        }
        if (error == ERROR_SUCCESS) {
            // The read may report fewer bytes than the earlier size, so the buffer is trimmed to
            // what was written; `type` changes only on success.
            data.resize(bytes);
            type = valueType;
        }
        return static_cast<std::uint32_t>(error);
    }
}

std::uint32_t DeleteValue(int root, const std::u16string& path, const std::u16string& name) {
    const Key key(root, path, KEY_SET_VALUE);
    if (key.error() != ERROR_SUCCESS) {
        return static_cast<std::uint32_t>(key.error());
    }
    return static_cast<std::uint32_t>(RegDeleteValueW(key.get(), Wide(name)));
}

std::u16string UpperCase(std::u16string_view text) {
    std::u16string upper(text);
    // Upper-casing is done in place and keeps the length, so the string's size stays valid; an
    // empty text skips the call.
    if (!upper.empty()) {
        CharUpperBuffW(reinterpret_cast<wchar_t*>(upper.data()), static_cast<DWORD>(upper.size()));
    }
    return upper;
}

}  // namespace platform::native

/*
 * Writes the player's registry values and reads the shell's volume, mute and FM transmitter
 * settings. Each reader returns a default instead of an error, so start-up never stops on a bad
 * file. The volume is saved both to the shell's registry key and to a flash file that is replaced
 * as a whole.
 */
#include "device/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/storage/file_store.h"
#include "platform/storage/files.h"
#include "platform/storage/streams.h"

namespace {

constexpr DWORD kMuteBufferBytes = 10;

// Reads one native 4-byte integer. A missing or short file gives 1 and a negative value gives 1,
// so a stored 0 stays 0 and a stored -3 becomes 1.
int LoadFmtFile(const char16_t* path) {
    std::int32_t value = kFmtOn;
    FILE* file = _wfopen(path, u"rb");
    if (file == nullptr) {
        return kFmtOn;
    }
    // A short file leaves the value as it was.
    std::int32_t read = 0;
    if (std::fread(&read, sizeof read, 1, file) == 1) {
        value = read;
    }
    (void)std::fclose(file);  // only read: closing cannot lose anything
    return value < 0 ? kFmtOn : value;
}

}  // namespace

BOOL WriteRegDWORD(HKEY root, LPCWSTR keyPath, LPCWSTR valueName, DWORD value) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Non-volatile, so the value survives a restart; the disposition is not used.
    if (RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, &disposition) != ERROR_SUCCESS) {
        return FALSE;
    }
    const LONG result = RegSetValueExW(key, valueName, 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
}

DWORD LoadShellVolume() {
    const HANDLE file = CreateFileW(kVolumeFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return kDefaultVolume;
    }
    DWORD volume = 0;
    DWORD got = 0;
    // Only a failed read deletes the file.
    if (!ReadFile(file, &volume, sizeof volume, &got, nullptr)) {
        CloseHandle(file);
        DeleteFileW(kVolumeFile);
        return kDefaultVolume;
    }
    CloseHandle(file);
    // A file shorter than the number it should hold says nothing: default,
    // and the file stays for the next save to replace.
    if (got != sizeof volume) {
        return kDefaultVolume;
    }
    // The accepted range is 0 to 10: a stored 11 gives 5.
    return volume <= kMaxVolume ? volume : kDefaultVolume;
}

void SaveShellVolume(DWORD volume) {
    HKEY key = nullptr;
    // The registry value is set only when the shell's key opens; the file is written either way.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellVolumeKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegSetValueExW(key, kVolumeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&volume),
                       sizeof volume);
        RegCloseKey(key);
    }
    std::byte content[sizeof volume];
    std::memcpy(content, &volume, sizeof volume);
    platform::ReplaceFileContents(kVolumeFile, std::span<const std::byte>(content));
}

BYTE LoadShellMuteState() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellMuteKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    BYTE data[kMuteBufferBytes] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    const LONG result = RegQueryValueExW(key, kMuteValue, nullptr, &type, data, &size);
    RegCloseKey(key);
    // A failed query gives 0, the same as a missing key.
    return result == ERROR_SUCCESS ? data[0] : 0;
}

int LoadFMTMode() {
    return LoadFmtFile(kFmtModeFile);
}

int LoadFMTSpeaker() {
    return LoadFmtFile(kFmtSpeakerFile);
}

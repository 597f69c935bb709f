/*
 * Reads and writes the shell's persistent state: volume and mute as REG_DWORDs under the shell's
 * registry key, and the transmitter mode and speaker as 4-byte little-endian files. LoadShellState
 * prefers the registry volume and falls back to the stored-settings loaders. The registry store
 * functions report no result.
 */
#include "unit/shellsim/shell_store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/settings.h"
#include "platform/storage/file_store.h"
#include "platform/storage/registry.h"

namespace {

bool SetShellDword(const char16_t* name, DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellMuteKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The bytes are laid out little-endian by hand, as REG_DWORD holds them: 10 becomes 0A 00 00
    // 00.
    const std::array<BYTE, 4> data{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                   static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    const LONG result = RegSetValueExW(key, name, 0, REG_DWORD, data.data(), data.size());
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// The registry's "volume" when it is a REG_DWORD of 0 to 10.
bool RegistryVolume(int& volume) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellMuteKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    std::array<BYTE, 4> data{};
    DWORD size = data.size();
    const LONG result = RegQueryValueExW(key, kVolumeValue, nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    // A value of another type or size is not read at all, so LoadShellState falls back to the
    // volume file.
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != data.size()) {
        return false;
    }
    const DWORD value =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    // The value is unsigned, so only 0 to kShellMaxVolume passes; 11 and 0xFFFFFFFF both fail
    // here.
    if (value > static_cast<DWORD>(kShellMaxVolume)) {
        return false;
    }
    volume = static_cast<int>(value);
    return true;
}

}  // namespace

ShellState LoadShellState() {
    ShellState state;
    // RegistryVolume assigns only on success, so the player's volume file is the fallback whenever
    // that read fails.
    if (!RegistryVolume(state.volume)) {
        state.volume = static_cast<int>(LoadShellVolume());
    }
    state.muted = LoadShellMuteState() != 0;
    state.fmtMode = LoadFMTMode();
    state.fmtSpeaker = LoadFMTSpeaker();
    return state;
}

void StoreShellVolume(int volume) {
    SetShellDword(kVolumeValue, static_cast<DWORD>(volume));
}

void StoreShellMute(bool muted) {
    SetShellDword(kMuteValue, muted ? 1 : 0);
}

bool StoreFmtValue(const char16_t* devicePath, int value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const std::array<std::byte, 4> content{
        static_cast<std::byte>(bits), static_cast<std::byte>(bits >> 8),
        static_cast<std::byte>(bits >> 16), static_cast<std::byte>(bits >> 24)};
    return platform::ReplaceFileContents(devicePath, std::span<const std::byte>(content)) ==
           ERROR_SUCCESS;
}

bool StoreFmtFiles(int mode, int speaker) {
    // Both files are written even when the first write fails.
    const bool modeStored = StoreFmtValue(kFmtModeFile, mode);
    const bool speakerStored = StoreFmtValue(kFmtSpeakerFile, speaker);
    return modeStored && speakerStored;
}

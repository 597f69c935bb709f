#include "platform/window/win32/native_sound.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

namespace platform::native {

bool PlaySoundFile(const char16_t* path, std::uint32_t flags) {
    return PlaySoundW(reinterpret_cast<const wchar_t*>(path), nullptr, flags) != FALSE;
}

std::uint32_t SetWaveVolume(std::uint32_t volume) {
    return waveOutSetVolume(nullptr, volume);
}

std::uint32_t GetWaveVolume(std::uint32_t* volume) {
    DWORD value = 0;
    const MMRESULT result = waveOutGetVolume(nullptr, &value);
    *volume = value;
    return result;
}

}  // namespace platform::native

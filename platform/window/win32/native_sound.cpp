#include "platform/window/win32/native_sound.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

namespace platform::native {

bool PlaySoundFile(const char16_t* path, std::uint32_t flags) {
    return PlaySoundW(reinterpret_cast<const wchar_t*>(path), nullptr, flags) != FALSE;
}

namespace {

// A machine without a sound output (Wine on a server has none) still keeps
// the volume word, as the unit's sound device always does; it is this
// process's then.
std::uint32_t keptVolume = 0xFFFFFFFF;

}  // namespace

std::uint32_t SetWaveVolume(std::uint32_t volume) {
    if (waveOutGetNumDevs() == 0) {
        keptVolume = volume;
        return MMSYSERR_NOERROR;
    }
    return waveOutSetVolume(nullptr, volume);
}

std::uint32_t GetWaveVolume(std::uint32_t* volume) {
    if (waveOutGetNumDevs() == 0) {
        *volume = keptVolume;
        return MMSYSERR_NOERROR;
    }
    DWORD value = 0;
    const MMRESULT result = waveOutGetVolume(nullptr, &value);
    *volume = value;
    return result;
}

}  // namespace platform::native

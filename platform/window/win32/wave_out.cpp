// The master volume as the system's wave-out volume of its first device.
#include "platform/window/wave_out.h"

#include "platform/window/win32/native_sound.h"

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD volume) {
    if (hwo != nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return platform::native::SetWaveVolume(volume);
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* volume) {
    if (hwo != nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (volume == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    return platform::native::GetWaveVolume(volume);
}

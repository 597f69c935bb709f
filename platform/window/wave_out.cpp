/*
 * Serves the wave-out volume calls by asking the window server through Client. Only a null handle
 * is accepted. A missing or failed reply gives MMSYSERR_ERROR.
 */
#include "platform/window/wave_out.h"

#include "platform/window/client.h"

namespace {

// The only device: a null handle or device identifier 0.
bool IsTheDevice(HWAVEOUT hwo) {
    return hwo == nullptr;
}

}  // namespace

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD volume) {
    if (!IsTheDevice(hwo)) {
        return MMSYSERR_INVALHANDLE;
    }
    const auto ack =
        platform::window::Client::Get().Call(platform::protocol::SetWaveVolume{volume});
    return ack && ack->ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, DWORD* volume) {
    if (!IsTheDevice(hwo)) {
        return MMSYSERR_INVALHANDLE;
    }
    // A null pointer is rejected before any call is made.
    if (volume == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    const auto reply = platform::window::Client::Get().Call(platform::protocol::GetWaveVolume{});
    // Without a reply, *volume is left unchanged.
    if (!reply) {
        return MMSYSERR_ERROR;
    }
    *volume = reply->value;
    return MMSYSERR_NOERROR;
}

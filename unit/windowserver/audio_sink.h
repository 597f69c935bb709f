// Where the unit's mixed sound goes: an SDL2 audio device (PulseAudio,
// PipeWire or ALSA, whatever SDL finds), or, headless, nowhere but at the
// same real-time pace, so the mix is made exactly as a device would take it.
// Both take 48 kHz stereo signed 16-bit frames (platform/window/audio_stream.h).
#pragma once

#include <cstdint>
#include <memory>

namespace windowserver {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual const char* name() const = 0;
    // Frames written and not yet played; 0 also when the device ran dry.
    virtual std::uint32_t Queued() = 0;
    virtual void Write(const std::int16_t* samples, std::uint32_t frames) = 0;
};

// Plays nothing and takes frames at the real-time rate of the format.
std::unique_ptr<AudioSink> OpenClockSink();
// The default SDL2 audio device, or null when there is none.
std::unique_ptr<AudioSink> OpenSdlSink();

}  // namespace windowserver

// A service's programme from a media file, as the outputs take it: sound
// for the audio output, pictures for the video output. Where the build can
// decode media (FFmpeg: media_source.h) a file plays; elsewhere opening one
// fails with the reason, and the service plays its generated tune and test
// card instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace midsim {

class ProgrammeMedia {
public:
    virtual ~ProgrammeMedia() = default;
    virtual bool hasVideo() const = 0;
    virtual bool hasAudio() const = 0;
    // The next `frames` stereo frames at the device's rate, looping; silence
    // where the file has no sound.
    virtual void ReadAudio(std::int16_t* out, std::uint32_t frames) = 0;
    // How many of the frames read have been played.
    virtual void SetPlayed(std::uint64_t frames) = 0;
    // Draws the picture due now into width x height RGB565 pixels, rows
    // `stride` pixels apart, scaled to fit and centred on black. False
    // while there is no picture yet.
    virtual bool DrawPicture(std::uint16_t* pixels, int stride, int width, int height) = 0;
};

// Null with `error` set when the file cannot be played.
std::unique_ptr<ProgrammeMedia> OpenProgrammeMedia(const std::filesystem::path& path,
                                                   std::string& error);

}  // namespace midsim

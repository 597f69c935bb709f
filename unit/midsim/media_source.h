// A service's programme from a media file (any container and codecs
// FFmpeg reads: MPEG-TS, MP4, MP3, AAC ...), decoded with FFmpeg and played
// in a loop: sound as the mixer's format, pictures scaled into the video
// rectangle and letter-boxed in black as a television shows them.
//
// The sound is the clock. The audio output takes sound as the mixer asks
// for it and reports how much has been played; the video output asks for
// the picture due at that point. A file without sound plays silence at the
// same pace, so its pictures still move in real time. Both outputs call in
// from their own threads.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "unit/midsim/ffmpeg_handles.h"
#include "unit/midsim/programme_media.h"

namespace midsim {

class MediaSource final : public ProgrammeMedia {
public:
    // Null with `error` set when the file cannot be read or holds neither
    // sound nor pictures FFmpeg can decode.
    static std::unique_ptr<MediaSource> Open(const std::filesystem::path& path, std::string& error);
    ~MediaSource() override;

    bool hasVideo() const override { return video_ != nullptr; }
    bool hasAudio() const override { return audio_ != nullptr; }

    // The next `frames` stereo frames at the device's rate, looping; silence
    // where the file has no sound.
    void ReadAudio(std::int16_t* out, std::uint32_t frames) override;
    // How many of the frames read have been played.
    void SetPlayed(std::uint64_t frames) override;

    // Draws the picture due now into width x height RGB565 pixels, rows
    // `stride` pixels apart, scaled to fit and centred on black. False
    // while there is no picture yet.
    bool DrawPicture(std::uint16_t* pixels, int stride, int width, int height) override;

    // Pictures decoded so far (benchmarks, tests).
    std::uint64_t picturesDecoded() const;

private:
    struct Picture {
        ffmpeg::Frame frame;
        std::uint64_t at = 0;  // in played frames
    };

    MediaSource() = default;
    // Reads and decodes one packet. False at the end of the file (it then
    // starts over) or when the file gives nothing at all any more.
    bool DecodeMore();
    void Restart();
    bool SeekToStartTime();
    void TakeAudio(const AVFrame& frame);
    void TakeVideo(AVFrame& frame);
    std::uint64_t PictureTime(const AVFrame& frame) const;

    mutable std::mutex mutex_;
    std::string name_;
    ffmpeg::Input input_;
    ffmpeg::Codec audio_;
    ffmpeg::Codec video_;
    int audioIndex_ = -1;
    int videoIndex_ = -1;
    ffmpeg::Resampler resampler_;
    ffmpeg::Scaler scaler_;
    std::vector<std::uint16_t> scaled_;
    ffmpeg::Packet packet_;
    ffmpeg::Frame decoded_;

    std::vector<std::int16_t> sound_;  // decoded, not yet read
    std::size_t soundAt_ = 0;          // next sample of sound_ to read
    std::uint64_t soundMade_ = 0;      // frames decoded (or stood in by silence) in all
    std::uint64_t loopStart_ = 0;      // played frame at which this pass began
    std::uint64_t loopVideoEnd_ = 0;   // end of this pass's last picture
    // What this pass has given: a track that gives nothing for a whole
    // pass is given up, or a file whose sound never decodes would have its
    // pictures decoded for ever in the search for sound.
    bool passGaveSound_ = false;
    bool passGavePictures_ = false;
    std::uint64_t passPackets_ = 0;
    bool seekByTime_ = false;  // a byte seek left the container reading nothing
    bool dead_ = false;        // a whole pass gave nothing
    std::deque<Picture> pictures_;
    std::uint64_t played_ = 0;
    std::uint64_t picturesDecoded_ = 0;
};

}  // namespace midsim

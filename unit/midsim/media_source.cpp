#include "unit/midsim/media_source.h"

#include <algorithm>

#include "platform/window/audio_stream.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace midsim {

namespace {

using platform::audio::kChannels;
using platform::audio::kRate;

constexpr AVRational kPlayedBase{1, static_cast<int>(kRate)};
// Decoded pictures kept ahead of the one shown, and decoded sound kept
// ahead of what was read: bounds for files whose streams lie far apart.
constexpr std::size_t kMaxPictures = 16;
constexpr std::size_t kMaxSoundAhead = std::size_t{kRate} * kChannels * 2;  // 2 s
// A picture's length when the stream does not say.
constexpr std::uint64_t kDefaultPictureFrames = kRate / 25;
// Packets one call reads at most, so a file that gives what was asked for
// only slowly (or not at all) holds the source's lock for a moment, not for
// ever; the next call goes on where this one stopped.
constexpr int kMaxPacketsPerCall = 1024;
// The largest picture decoded: full HD. Sixteen kept ahead stay near 50 MB.
constexpr std::int64_t kMaxPicturePixels = 1920 * 1088;

}  // namespace

MediaSource::~MediaSource() = default;

std::unique_ptr<MediaSource> MediaSource::Open(const std::filesystem::path& path,
                                               std::string& error) {
    std::unique_ptr<MediaSource> media(new MediaSource());
    media->input_ = ffmpeg::OpenInput(path.string(), error);
    if (!media->input_) {
        return nullptr;
    }
    AVFormatContext& input = *media->input_;
    std::string why;
    media->audioIndex_ = av_find_best_stream(&input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (media->audioIndex_ >= 0) {
        media->audio_ = ffmpeg::OpenDecoder(input, media->audioIndex_, why);
    }
    media->videoIndex_ = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A still picture attached to a sound file (an album cover) is no video.
    if (media->videoIndex_ >= 0 &&
        (input.streams[media->videoIndex_]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
        media->video_ = ffmpeg::OpenDecoder(input, media->videoIndex_, why, kMaxPicturePixels);
    }
    if (!media->audio_ && !media->video_) {
        error = why.empty() ? "no sound or pictures in it" : why;
        return nullptr;
    }
    media->packet_.reset(av_packet_alloc());
    media->decoded_.reset(av_frame_alloc());
    return media;
}

std::uint64_t MediaSource::picturesDecoded() const {
    std::lock_guard lock(mutex_);
    return picturesDecoded_;
}

void MediaSource::SetPlayed(std::uint64_t frames) {
    std::lock_guard lock(mutex_);
    played_ = frames;
}

bool MediaSource::DecodeMore() {
    AVPacket* packet = packet_.get();
    if (av_read_frame(input_.get(), packet) < 0) {
        // Some containers (Matroska) take a byte seek to the start and then
        // read nothing: their passes start by time from then on.
        const bool playedBefore = picturesDecoded_ > 0 || soundMade_ > 0;
        if (passPackets_ == 0 && !seekByTime_ && playedBefore) {
            seekByTime_ = true;
            if (SeekToStartTime()) {
                return true;
            }
        }
        Restart();
        return false;
    }
    ++passPackets_;
    AVCodecContext* decoder = packet->stream_index == audioIndex_   ? audio_.get()
                              : packet->stream_index == videoIndex_ ? video_.get()
                                                                    : nullptr;
    // A damaged packet is passed over: the decoder picks up at the next one.
    if (decoder != nullptr && avcodec_send_packet(decoder, packet) >= 0) {
        while (avcodec_receive_frame(decoder, decoded_.get()) >= 0) {
            decoder == audio_.get() ? TakeAudio(*decoded_) : TakeVideo(*decoded_);
            av_frame_unref(decoded_.get());
        }
    }
    av_packet_unref(packet);
    return true;
}

void MediaSource::Restart() {
    // What the decoders still hold belongs to this pass.
    for (AVCodecContext* decoder : {audio_.get(), video_.get()}) {
        if (decoder != nullptr && avcodec_send_packet(decoder, nullptr) >= 0) {
            while (avcodec_receive_frame(decoder, decoded_.get()) >= 0) {
                decoder == audio_.get() ? TakeAudio(*decoded_) : TakeVideo(*decoded_);
                av_frame_unref(decoded_.get());
            }
        }
        if (decoder != nullptr) {
            avcodec_flush_buffers(decoder);
        }
    }
    // A track that gave nothing in a whole pass never will: the sound goes
    // silent (and keeps the clock), the pictures stop.
    if (audio_ && !passGaveSound_) {
        audio_.reset();
    }
    if (video_ && !passGavePictures_) {
        video_.reset();
    }
    if (!passGaveSound_ && !passGavePictures_) {
        dead_ = true;
        return;
    }
    passGaveSound_ = false;
    passGavePictures_ = false;
    passPackets_ = 0;
    loopStart_ = audio_ ? soundMade_ : std::max(loopStart_, loopVideoEnd_);
    // Back to the first byte where the container allows it (a transport
    // stream's timestamp search can land past the first key frame), else
    // to the first timestamp.
    const bool byBytes = !seekByTime_ && (input_->iformat->flags & AVFMT_NO_BYTE_SEEK) == 0 &&
                         av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    if (!byBytes && !SeekToStartTime()) {
        dead_ = true;
    }
}

bool MediaSource::SeekToStartTime() {
    const std::int64_t start = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
    return avformat_seek_file(input_.get(), -1, INT64_MIN, start, start, 0) >= 0;
}

void MediaSource::TakeAudio(const AVFrame& frame) {
    if (!resampler_) {
        AVChannelLayout layout{};
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame.ch_layout.nb_channels == 0) {
            av_channel_layout_default(&layout, std::max(frame.ch_layout.nb_channels, 1));
        } else {
            av_channel_layout_copy(&layout, &frame.ch_layout);
        }
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* raw = nullptr;
        const int code = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, kRate, &layout,
                                             static_cast<AVSampleFormat>(frame.format),
                                             frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        resampler_.reset(raw);
        if (code < 0 || swr_init(resampler_.get()) < 0) {
            // Sound this resampler cannot take is left out; the pictures still play.
            audio_.reset();
            resampler_.reset();
            return;
        }
    }
    const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    if (room <= 0) {
        return;
    }
    const std::size_t at = sound_.size();
    sound_.resize(at + static_cast<std::size_t>(room) * kChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(sound_.data() + at);
    const int got =
        swr_convert(resampler_.get(), &out, room,
                    const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
    sound_.resize(at + static_cast<std::size_t>(std::max(got, 0)) * kChannels);
    if (got > 0) {
        soundMade_ += static_cast<std::uint64_t>(got);
        passGaveSound_ = true;
    }
}

std::uint64_t MediaSource::PictureTime(const AVFrame& frame) const {
    const AVStream& stream = *input_->streams[videoIndex_];
    const std::int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        return loopVideoEnd_;
    }
    const std::int64_t start = input_->start_time != AV_NOPTS_VALUE
                                   ? av_rescale_q(input_->start_time, AV_TIME_BASE_Q, kPlayedBase)
                                   : 0;
    const std::int64_t at = av_rescale_q(pts, stream.time_base, kPlayedBase) - start;
    return loopStart_ + static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0));
}

void MediaSource::TakeVideo(AVFrame& frame) {
    if (static_cast<std::int64_t>(frame.width) * frame.height > kMaxPicturePixels) {
        return;  // a decoder that ignored its limit
    }
    Picture picture;
    picture.at = PictureTime(frame);
    const AVRational rate = input_->streams[videoIndex_]->avg_frame_rate;
    const std::uint64_t length =
        rate.num > 0 && rate.den > 0
            ? static_cast<std::uint64_t>(av_rescale(kRate, rate.den, rate.num))
            : kDefaultPictureFrames;
    loopVideoEnd_ = std::max(loopVideoEnd_, picture.at + length);
    picture.frame.reset(av_frame_alloc());
    av_frame_move_ref(picture.frame.get(), &frame);
    pictures_.push_back(std::move(picture));
    if (pictures_.size() > kMaxPictures) {
        pictures_.pop_front();
    }
    ++picturesDecoded_;
    passGavePictures_ = true;
}

void MediaSource::ReadAudio(std::int16_t* out, std::uint32_t frames) {
    std::lock_guard lock(mutex_);
    const std::size_t wanted = std::size_t{frames} * kChannels;
    for (int packets = 0;
         audio_ && !dead_ && sound_.size() - soundAt_ < wanted && packets < kMaxPacketsPerCall;
         ++packets) {
        DecodeMore();
    }
    const std::size_t take = std::min(wanted, sound_.size() - soundAt_);
    std::copy_n(sound_.data() + soundAt_, take, out);
    std::fill(out + take, out + wanted, std::int16_t{0});
    soundAt_ += take;
    if (!audio_) {
        soundMade_ += frames;  // silence keeps the clock for the pictures
    }
    if (soundAt_ > sound_.size() / 2) {
        sound_.erase(sound_.begin(), sound_.begin() + static_cast<std::ptrdiff_t>(soundAt_));
        soundAt_ = 0;
    }
}

bool MediaSource::DrawPicture(std::uint16_t* pixels, int stride, int width, int height) {
    std::lock_guard lock(mutex_);
    if (!video_ || width <= 0 || height <= 0) {
        return false;
    }
    for (int packets = 0;
         video_ && !dead_ && (pictures_.empty() || pictures_.back().at <= played_) &&
         sound_.size() - soundAt_ < kMaxSoundAhead && packets < kMaxPacketsPerCall;
         ++packets) {
        DecodeMore();
    }
    while (pictures_.size() > 1 && pictures_[1].at <= played_) {
        pictures_.pop_front();
    }
    if (pictures_.empty() || pictures_.front().at > played_) {
        return false;
    }
    const AVFrame& frame = *pictures_.front().frame;
    // Fit the picture's shape (its pixels' own shape included) into the rectangle.
    const AVRational sar =
        frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
    const double shape = static_cast<double>(frame.width) * sar.num / (frame.height * sar.den);
    int fitWidth = width;
    int fitHeight = static_cast<int>(width / shape + 0.5);
    if (fitHeight > height) {
        fitHeight = height;
        fitWidth = static_cast<int>(height * shape + 0.5);
    }
    fitWidth = std::clamp(fitWidth, 1, width);
    fitHeight = std::clamp(fitHeight, 1, height);
    scaler_.reset(sws_getCachedContext(
        scaler_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        fitWidth, fitHeight, AV_PIX_FMT_RGB565, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
        return false;
    }
    // Scaled into a buffer of its own: swscale may write a little past a
    // row's end, which would land in the bars or beyond the surface.
    const int scaledStride = FFALIGN(fitWidth, 64);
    scaled_.resize(static_cast<std::size_t>(scaledStride) * fitHeight + 64);
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(scaled_.data()), nullptr, nullptr,
                               nullptr};
    const int strides[4] = {scaledStride * 2, 0, 0, 0};
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    const int left = (width - fitWidth) / 2;
    const int top = (height - fitHeight) / 2;
    for (int y = 0; y < height; ++y) {
        std::uint16_t* row = pixels + static_cast<std::size_t>(y) * stride;
        std::fill_n(row, width, std::uint16_t{0});
        if (y >= top && y < top + fitHeight) {
            std::copy_n(scaled_.data() + static_cast<std::size_t>(y - top) * scaledStride, fitWidth,
                        row + left);
        }
    }
    return true;
}

}  // namespace midsim

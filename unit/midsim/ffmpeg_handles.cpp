/*
 * Opens FFmpeg inputs and decoders and returns them in the owning handles of the header, so each
 * failure path frees what was allocated. Failure is always a null handle with a readable reason
 * left in `error`.
 */
#include "unit/midsim/ffmpeg_handles.h"

#include <filesystem>

namespace midsim::ffmpeg {

Input OpenInput(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // A missing path, or one naming a directory, device or pipe, fails before FFmpeg sees it;
        // an error from the check itself gives its own message.
        error = ec ? ec.message() : "not a readable file";
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    if (const int code = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); code < 0) {
        error = ErrorText(code);
        return nullptr;  // FFmpeg frees the context itself on failure
    }
    // Owned from here, so a failing stream-info read closes the input on return.
    Input input(raw);
    if (const int code = avformat_find_stream_info(input.get(), nullptr); code < 0) {
        error = ErrorText(code);
        return nullptr;
    }
    return input;
}

Codec OpenDecoder(const AVFormatContext& input, int index, std::string& error,
                  std::int64_t maxPixels) {
    // index must name an existing stream of `input`; it is used without a bounds check.
    const AVCodecParameters* parameters = input.streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) {
        error = std::string("no decoder for ") + avcodec_get_name(parameters->codec_id);
        return nullptr;
    }
    Codec context(avcodec_alloc_context3(codec));
    if (!context) {
        error = "out of memory";
        return nullptr;
    }
    int code = avcodec_parameters_to_context(context.get(), parameters);
    if (code >= 0) {
        // The stream's time base tells the decoder how to read this stream's packet timestamps.
        context->pkt_timebase = input.streams[index]->time_base;
        // A maxPixels of 0 or less leaves FFmpeg's own limit in place.
        if (maxPixels > 0) {
            context->max_pixels = maxPixels;
        }
        code = avcodec_open2(context.get(), codec, nullptr);
    }
    // The parameter copy and the open both report through code, so either failure ends here and
    // frees the context.
    if (code < 0) {
        error = ErrorText(code);
        return nullptr;
    }
    return context;
}

}  // namespace midsim::ffmpeg

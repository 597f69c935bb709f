/*
 * Decodes the first picture of a JPEG or PNG file with FFmpeg and turns it into a slide of
 * blue-green-red bytes. ReadPictureFile opens the file, picks the best video stream and feeds its
 * packets to the decoder until one frame comes out. FitSlide then finds a size of the same shape
 * that SlideFits accepts, and one swscale pass converts the frame to that size and format. Each
 * failure sets `error` to the file's name and a reason and returns false, and `slide` is written
 * only after every check has passed.
 */
#include "unit/midsim/slide_picture.h"

#include <algorithm>

#include "unit/midsim/ffmpeg_handles.h"
#include "unit/midsim/slide_image.h"

namespace midsim {

namespace {

// The largest size of the picture's shape that a slide may have.
void FitSlide(int width, int height, int& fitWidth, int& fitHeight) {
    // The scale starts no higher than 1, so small pictures keep their size. A 1280 x 720 picture
    // gives min(1, 0.5, 0.667) = 0.5, which is 640 x 360.
    double scale = std::min({1.0, static_cast<double>(kMaxSlideWidth) / width,
                             static_cast<double>(kMaxSlideHeight) / height});
    // Each step takes 2% off the scale, keeping each side at least 1 pixel, until the byte limits
    // in SlideFits also hold.
    for (;; scale *= 0.98) {
        fitWidth = std::max(1, static_cast<int>(width * scale));
        fitHeight = std::max(1, static_cast<int>(height * scale));
        if (SlideFits(fitWidth, fitHeight)) {
            return;
        }
    }
}

}  // namespace

// A JPEG or PNG picture through FFmpeg, made smaller to fit a slide.
bool ReadPictureFile(const std::filesystem::path& path, SlideImage& slide, std::string& error) {
    const std::string fail = "cannot read the picture " + path.string() + ": ";
    std::string why;
    const ffmpeg::Input input = ffmpeg::OpenInput(path.string(), why);
    if (!input) {
        error = fail + why;
        return false;
    }
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A decoder is opened only when a video stream was found; otherwise the error names the
    // missing picture.
    const ffmpeg::Codec decoder = index >= 0 ? ffmpeg::OpenDecoder(*input, index, why) : nullptr;
    if (!decoder) {
        error = fail + (index < 0 ? "no picture in it" : why);
        return false;
    }
    const ffmpeg::Packet packet(av_packet_alloc());
    const ffmpeg::Frame frame(av_frame_alloc());
    bool got = false;
    // Packets of other streams are skipped, and each packet is unreferenced so the same packet can
    // be reused for the next read.
    while (!got && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index &&
            avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        }
        av_packet_unref(packet.get());
    }
    // Sending a null packet puts the decoder into draining, which releases a frame it may still be
    // holding once the input has run out.
    if (!got && avcodec_send_packet(decoder.get(), nullptr) >= 0) {
        got = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
    }
    if (!got || frame->width <= 0 || frame->height <= 0) {
        error = fail + "no picture could be decoded";
        return false;
    }
    int width = 0;
    int height = 0;
    FitSlide(frame->width, frame->height, width, height);
    // The source format comes from the decoded frame; the output is packed BGR24, matching the
    // slide's byte order.
    const ffmpeg::Scaler scaler(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                       width, height, AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) {
        error = fail + "its pixel format cannot be converted";
        return false;
    }
    slide.width = width;
    slide.height = height;
    slide.bgr.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // Packed BGR24 uses only the first plane. The stride of width * 3 leaves no padding, so the
    // rows land exactly where SlideImage expects them.
    std::uint8_t* planes[4] = {slide.bgr.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 3, 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return true;
}

}  // namespace midsim

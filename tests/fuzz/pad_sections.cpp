// The two programme-associated-data sections as the player reads them: the
// label in "TWPAD_DLS" and the slide with its width and height header in
// "TWPAD_SLS". A slide is taken only when its header is sound and its pixels
// fit the section and the player's buffer.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "middleware/link_protocol.h"
#include "middleware/pad_link.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace link_protocol;

// Each buffer is a heap block of exactly `capacity` bytes, so a copy past
// its end is caught; the player's own buffer is made once.
void CheckSlide(BYTE* pixels, std::size_t capacity) {
    int width = -1;
    int height = -1;
    if (ReadSLS(&width, &height, pixels, capacity)) {
        if (width < 0 || height < 0) {
            abort();
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(width) *
                                    static_cast<std::uint64_t>(height) * kSlideBytesPerPixel;
        if (bytes > capacity || bytes > kSlideMaxPixelBytes) {
            abort();
        }
    }
    // Only the size, as the player asks before it has a buffer.
    ReadSLS(&width, &height, nullptr, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    // Made once per process and closed when it ends, so that the unit's
    // named objects go with it.
    static const struct Sections {
        bool mapped = InitPAD() == TRUE;
        ~Sections() { ClosePAD(); }
    } sections;
    if (!sections.mapped) {
        abort();
    }
    PadLink& pad = ThePadLink();
    fuzzsupport::Input in(data, size);
    const std::uint32_t capacityPick = in.U32();
    const std::vector<std::uint8_t> label = in.Bytes(kLabelSectionSize);
    std::vector<std::uint8_t> slide = in.Rest();

    std::memset(pad.labelView, 0, kLabelSectionSize);
    fuzzsupport::CopyTo(pad.labelView, label);
    auto text = std::make_unique<BYTE[]>(kLabelTextBytes);
    if (!ReadDLS(text.get())) {
        abort();
    }

    // Only the header is cleared: pixels left from an earlier input change
    // no decision.
    std::memset(pad.slideView, 0, kSlidePixelsOffset);
    if (slide.size() > kSlideSectionSize) {
        slide.resize(kSlideSectionSize);
    }
    fuzzsupport::CopyTo(pad.slideView, slide);
    static const std::unique_ptr<BYTE[]> playerBuffer(new BYTE[kPlayerSlideBufferBytes]);
    CheckSlide(playerBuffer.get(), kPlayerSlideBufferBytes);
    const std::size_t capacity = capacityPick % (kSlideMaxPixelBytes + 1);
    const std::unique_ptr<BYTE[]> buffer(new BYTE[capacity == 0 ? 1 : capacity]);
    CheckSlide(buffer.get(), capacity);
    return 0;
}

// Decoding every message type of the window-server protocol from a raw
// frame body. A body either decodes, and then encodes back to exactly the
// same bytes (the encoding has one form per value), or is refused.
#include <cstdlib>

#include "platform/window/protocol.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace platform::protocol;

template <typename T>
void TryDecode(const std::vector<std::uint8_t>& body) {
    RawFrame frame;
    frame.id = MessageId<T>::value;
    frame.seq = 7;
    frame.body = body;
    T message;
    if (!Decode(frame, message)) {
        return;
    }
    const std::vector<std::uint8_t> again = Encode(message, frame.seq);
    if (again.size() != kHeaderSize + body.size() ||
        !std::equal(body.begin(), body.end(), again.begin() + kHeaderSize)) {
        abort();  // accepted a body that is not the encoding of what it decoded to
    }
    // A frame of another message's number is never taken for this one.
    frame.id = static_cast<std::uint16_t>(MessageId<T>::value + 1000);
    if (Decode(frame, message)) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> body(data, data + size);
#define KV_TRY(name, number) TryDecode<name>(body);
    KV_PROTOCOL_MESSAGES(KV_TRY)
#undef KV_TRY
    return 0;
}

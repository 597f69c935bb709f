/*
 * Encodes and decodes the protocol's composite values. Counted UTF-16 text and byte strings carry
 * a uint32 count first, and a RECT travels as four int32 fields: left, top, right, bottom. Writer
 * only appends to its byte vector; each Reader method returns false rather than read past the
 * bytes left.
 */
#include "platform/window/wire.h"

namespace platform::wire {

void Writer::Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void Writer::Text(const std::u16string& v) {
    U32(static_cast<std::uint32_t>(v.size()));
    for (const char16_t c : v) {
        U16(static_cast<std::uint16_t>(c));
    }
}

void Writer::Bytes(const std::string& v) {
    U32(static_cast<std::uint32_t>(v.size()));
    Raw(v.data(), v.size());
}

void Writer::Rect(const RECT& r) {
    I32(r.left);
    I32(r.top);
    I32(r.right);
    I32(r.bottom);
}

bool Reader::Raw(void* out, std::size_t size) {
    if (size > left_) {
        return false;
    }
    std::memcpy(out, data_, size);
    data_ += size;
    left_ -= size;
    return true;
}

bool Reader::Bool(bool& v) {
    std::uint8_t b = 0;
    // Any byte other than 0 or 1 is rejected, so a corrupt flag fails decoding.
    if (!U8(b) || b > 1) {
        return false;
    }
    v = b != 0;
    return true;
}

bool Reader::Text(std::u16string& v) {
    std::uint32_t count = 0;
    // The count is checked against whole code units left: with 5 bytes left at most 2 units fit,
    // so a count of 3 fails before the string is resized.
    if (!U32(count) || count > left_ / 2) {
        return false;
    }
    v.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t unit = 0;
        U16(unit);
        v[i] = static_cast<char16_t>(unit);
    }
    return true;
}

bool Reader::Bytes(std::string& v) {
    std::uint32_t count = 0;
    if (!U32(count) || count > left_) {
        return false;
    }
    v.assign(reinterpret_cast<const char*>(data_), count);
    data_ += count;
    left_ -= count;
    return true;
}

bool Reader::Rect(RECT& r) { return I32(r.left) && I32(r.top) && I32(r.right) && I32(r.bottom); }

}  // namespace platform::wire

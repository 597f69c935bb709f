// Byte-level encoding of the window-server protocol: little-endian numbers,
// counted strings and byte blocks. The reader checks every length against
// what is left, so a hostile frame can only make decoding fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::wire {

class Writer {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v) { Raw(&v, 2); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void U64(std::uint64_t v) { Raw(&v, 8); }
    void I32(std::int32_t v) { Raw(&v, 4); }
    void I64(std::int64_t v) { Raw(&v, 8); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void Text(const std::u16string& v);
    void Bytes(const std::string& v);
    void Rect(const RECT& r);
    void Raw(const void* data, std::size_t size);

    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    bool U8(std::uint8_t& v) { return Raw(&v, 1); }
    bool U16(std::uint16_t& v) { return Raw(&v, 2); }
    bool U32(std::uint32_t& v) { return Raw(&v, 4); }
    bool U64(std::uint64_t& v) { return Raw(&v, 8); }
    bool I32(std::int32_t& v) { return Raw(&v, 4); }
    bool I64(std::int64_t& v) { return Raw(&v, 8); }
    bool Bool(bool& v);
    bool Text(std::u16string& v);
    bool Bytes(std::string& v);
    bool Rect(RECT& r);
    bool Raw(void* out, std::size_t size);

    std::size_t left() const { return left_; }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};

}  // namespace platform::wire

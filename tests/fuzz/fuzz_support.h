// Helpers shared by the fuzz targets: taking typed values off the fuzzer's
// bytes, a log sink that formats every line but keeps none, and a unit root
// of its own for each fuzzing process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// Reads the input front to back; past its end every value is zero and every
// block empty, so a target never has to check what is left.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    std::uint8_t U8() { return Take<std::uint8_t>(); }
    std::uint16_t U16() { return Take<std::uint16_t>(); }
    std::uint32_t U32() { return Take<std::uint32_t>(); }
    bool Bool() { return (U8() & 1) != 0; }
    // Up to `count` bytes.
    std::vector<std::uint8_t> Bytes(std::size_t count);
    // Everything still unread.
    std::vector<std::uint8_t> Rest() { return Bytes(left_); }
    std::size_t left() const { return left_; }

private:
    template <typename T>
    T Take() {
        T value{};
        const std::size_t n = left_ < sizeof value ? left_ : sizeof value;
        std::memcpy(&value, data_, n);
        data_ += n;
        left_ -= n;
        return value;
    }

    const std::uint8_t* data_;
    std::size_t left_;
};

// Copies a block to `to` (nothing for an empty block, whose data may be null).
inline void CopyTo(void* to, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) {
        std::memcpy(to, bytes.data(), bytes.size());
    }
}

// Installs a log sink that drops every line (the lines are still formatted,
// so the formatting of hostile values is exercised too) and gives the
// process a fresh unit root below the temporary folder. Idempotent.
void QuietUnit();

}  // namespace fuzzsupport

// Small helpers of the player's tests: the bytes of values, as the wire
// carries them.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "tests/player/fake_middleware.h"

namespace playertest {

template <typename T>
requires std::is_trivially_copyable_v<T> Bytes BytesOf(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Little-endian 32-bit values one after another.
inline Bytes Int32s(std::initializer_list<std::int32_t> values) {
    Bytes bytes;
    for (const std::int32_t value : values) {
        const Bytes one = BytesOf(value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

}  // namespace playertest

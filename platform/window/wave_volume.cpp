/*
 * Converts a volume word to linear amplitude gain.
 */
#include <cmath>

#include "platform/window/wave_out.h"

namespace platform::audio {

double VolumeWordGain(std::uint16_t word) {
    if (word == 0) {
        return 0.0;
    }
    // 0xFFFF gives 1.0; 32768 gives about 256^-0.5, which is 0.0625.
    return std::pow(256.0, word / 65535.0 - 1.0);
}

}  // namespace platform::audio

#include "unit/windowserver/sound.h"

#include <cstring>
#include <fstream>

#include "platform/kernel/clock.h"
#include "platform/storage/device_path.h"
#include "platform/window/winuser.h"
#include "unit/windowserver/display.h"

namespace windowserver {

std::optional<std::uint32_t> WavDurationMs(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::uint32_t byteRate = 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        char header[8];
        if (!in.read(header, 8)) {
            return std::nullopt;
        }
        std::uint32_t size;
        std::memcpy(&size, header + 4, 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
            char format[16];
            in.read(format, 16);
            std::memcpy(&byteRate, format + 8, 4);
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (byteRate == 0) {
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) * 1000 / byteRate);
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

DWORD SoundPlayer::Play(const std::u16string& devicePath, DWORD flags) {
    std::filesystem::path host;
    if (const DWORD error = platform::MapDevicePath(devicePath, host); error != ERROR_SUCCESS) {
        return error;
    }
    const auto duration = WavDurationMs(host);
    if (!duration) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::uint64_t now = platform::CurrentClock().NowMs();
    if ((flags & SND_NOSTOP) != 0 && now < busyUntil_) {
        return ERROR_GEN_FAILURE;
    }
    display_.PlayWav(host.string());
    busyUntil_ = now + *duration;
    ++played_;
    last_ = devicePath;
    return ERROR_SUCCESS;
}

}  // namespace windowserver

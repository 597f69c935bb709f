// PlaySoundW of a device path, played from the unit's root (UNIT_ROOT) by
// the system, and the wave-out volume word kept as the unit keeps it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/kernel/last_error.h"
#include "platform/window/wave_out.h"
#include "platform/window/winuser.h"
#include "tests/win32/check.h"

namespace {

// A tenth of a second of silence: 8-bit mono at 8 kHz.
void WriteWav(const std::filesystem::path& path) {
    constexpr std::uint32_t kRate = 8000;
    constexpr std::uint32_t kBytes = kRate / 10;
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + kBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate);  // bytes a second
    put16(1);      // bytes a frame
    put16(8);      // bits a sample
    out.write("data", 4);
    put32(kBytes);
    for (std::uint32_t i = 0; i < kBytes; ++i) {
        out.put(static_cast<char>(0x80));
    }
}

}  // namespace

int main() {
    const char* root = std::getenv("UNIT_ROOT");
    CHECK(root != nullptr);
    if (root == nullptr) {
        return wintest::Finish("sound_test");
    }
    const std::filesystem::path windows = std::filesystem::path(root) / "Windows";
    std::filesystem::create_directories(windows);
    WriteWav(windows / "click.wav");

    CHECK(PlaySoundW(u"\\Windows\\click.wav", nullptr, SND_ASYNC | SND_NOSTOP));
    SetLastError(0);
    CHECK(!PlaySoundW(u"\\Windows\\missing.wav", nullptr, SND_ASYNC));
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A host path is no device path, even where the file exists.
    const std::u16string host = (windows / "click.wav").u16string();
    CHECK(!PlaySoundW(host.c_str(), nullptr, SND_ASYNC));
    CHECK(PlaySoundW(nullptr, nullptr, 0));

    CHECK_EQ(waveOutSetVolume(nullptr, 0x8000C000), MMSYSERR_NOERROR);
    DWORD volume = 0;
    CHECK_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    CHECK_EQ(volume, 0x8000C000u);
    CHECK_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(1), 0), MMSYSERR_INVALHANDLE);
    return wintest::Finish("sound_test");
}

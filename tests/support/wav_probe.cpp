// wav_probe: what the end-to-end scripts hear in a recording of the unit's
// output (devctl audio record), 48 kHz stereo 16-bit; the left channel is
// analysed.
//
//   wav_probe FILE.wav tone HZ   the loudest 20 ms of that frequency, in dBFS
//                                (Goertzel; a full-scale sine reads -3.01)
//   wav_probe FILE.wav gap       the longest run of silence, in ms
//   wav_probe FILE.wav level     the RMS of the whole recording, in dBFS
// Silence prints -inf.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr std::size_t kWindow = 960;  // 20 ms

bool ReadLeft(const char* path, std::vector<double>& left) {
    std::ifstream in(path, std::ios::binary);
    char header[44];
    if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0) {
        return false;
    }
    std::int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        left.push_back(frame[0] / 32768.0);
    }
    return true;
}

void PrintDb(double power) {
    if (power <= 0) {
        std::printf("-inf\n");
    } else {
        std::printf("%.2f\n", 10 * std::log10(power));
    }
}

double TonePower(const std::vector<double>& x, std::size_t from, double hz) {
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = from; i < from + kWindow; ++i) {
        const double s = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double magnitude = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // The power of a sine of that amplitude: (2 |X| / N)^2 / 2.
    return 2 * magnitude / (static_cast<double>(kWindow) * kWindow);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> left;
    if (argc < 3 || !ReadLeft(argv[1], left)) {
        std::fputs("usage: wav_probe FILE.wav tone HZ | gap | level\n", stderr);
        return 2;
    }
    const std::string what = argv[2];
    if (what == "tone" && argc == 4) {
        const double hz = std::atof(argv[3]);
        double loudest = 0;
        for (std::size_t at = 0; at + kWindow <= left.size(); at += kWindow / 2) {
            loudest = std::max(loudest, TonePower(left, at, hz));
        }
        PrintDb(loudest);
        return 0;
    }
    if (what == "gap") {
        std::size_t run = 0;
        std::size_t longest = 0;
        for (double v : left) {
            run = v == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        std::printf("%.0f\n", longest * 1000 / kRate);
        return 0;
    }
    if (what == "level") {
        double sum = 0;
        for (double v : left) {
            sum += v * v;
        }
        PrintDb(left.empty() ? 0 : sum / static_cast<double>(left.size()));
        return 0;
    }
    std::fputs("usage: wav_probe FILE.wav tone HZ | gap | level\n", stderr);
    return 2;
}

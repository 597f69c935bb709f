// devctl audio: the unit's sound output as the window server mixes it.
//
//   audio level                        RMS of the last 200 ms in dBFS ("-inf": silence)
//   audio record FILE.wav --seconds S  the next S seconds of output as a WAV file
#pragma once

#include <string>
#include <vector>

namespace devctl {

int Audio(const std::vector<std::string>& args);

}  // namespace devctl

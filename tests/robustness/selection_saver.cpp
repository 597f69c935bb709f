// Saves the selection and the volume as the player does, round after round
// as fast as it can, until it is killed: the subject of the power-cut test.
//
//   selection_saver --root DIR
//
// Round n stores band 1 + n % 2, radio index n % 40, television index
// n % 20 and volume n % 11, in that order (the selection files, then the
// shell's registry value and file). It writes "ready" on its standard
// output once the first round is complete.
#include <unistd.h>

#include <cstdio>

#include "channels/channel_state.h"
#include "device/settings.h"
#include "platform/kernel/unit.h"
#include "platform/storage/registry.h"

int main(int argc, char** argv) {
    if (!platform::ConsumeRootOption(argc, argv)) {
        std::fprintf(stderr, "selection_saver: --root needs a folder\n");
        return 2;
    }
    // The shell makes its key at its first start; the player only opens it.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellVolumeKey + 1, 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(key);
    }
    for (unsigned round = 0;; ++round) {
        SaveChannelState(1 + static_cast<int>(round % 2), static_cast<int>(round % 40),
                         static_cast<int>(round % 20));
        SaveShellVolume(round % 11);
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

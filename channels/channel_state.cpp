#include "channels/channel_state.h"

#include <cstddef>
#include <cstdio>
#include <span>

#include "channels/channel_info.h"
#include "platform/storage/file_store.h"
#include "platform/storage/streams.h"

namespace {

void SaveByte(const char16_t* path, int value) {
    const std::byte content[1] = {static_cast<std::byte>(value & 0xFF)};
    platform::ReplaceFileContents(path, std::span<const std::byte>(content));
}

int LoadByte(const char16_t* path, int fallback) {
    FILE* file = _wfopen(path, u"rb");
    if (file == nullptr) {
        return fallback;
    }
    unsigned char byte = 0;
    const std::size_t got = std::fread(&byte, 1, 1, file);
    (void)std::fclose(file);  // only read: closing cannot lose anything
    return got == 1 ? byte : fallback;
}

// Only the two bands are a place to start from: any other byte (a corrupt
// file) is read as a missing file, else the start-up would select nothing.
int LoadBand() {
    const int band = LoadByte(kCurModeFile, kDefaultCurMode);
    return band == BAND_DMB || band == BAND_DAB ? band : kDefaultCurMode;
}

}  // namespace

void SaveChannelState(int curMode, int dabIndex, int dmbIndex) {
    SaveByte(kCurModeFile, curMode);
    SaveByte(kChannelDabFile, dabIndex);
    SaveByte(kChannelDmbFile, dmbIndex);
}

void LoadChannelState(int* curMode, int* dabIndex, int* dmbIndex) {
    *curMode = LoadBand();
    *dabIndex = LoadByte(kChannelDabFile, kDefaultServiceIndex);
    *dmbIndex = LoadByte(kChannelDmbFile, kDefaultServiceIndex);
}

// The small files and registry values the player shares with the device
// shell, as the player reads them: the three selection files, the volume and
// FM transmitter files, and the shell's "mute state" value, all on the
// in-memory stores. Whatever they hold, every value read is inside its
// documented range, and what the player saves it reads back (a band other
// than 1 or 2 as the default band).
#include <cstdlib>
#include <span>

#include "channels/channel_state.h"
#include "device/settings.h"
#include "platform/storage/file_store.h"
#include "platform/storage/memory_file_store.h"
#include "platform/storage/memory_registry_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace platform;

constexpr const char16_t* kFiles[] = {kCurModeFile, kChannelDabFile, kChannelDmbFile,
                                      kVolumeFile,  kFmtModeFile,    kFmtSpeakerFile};
constexpr std::size_t kMaxFileBytes = 16;
constexpr std::size_t kMaxValueBytes = 32;

void PutFile(MemoryFileStore& files, const char16_t* path, fuzzsupport::Input& in) {
    const std::uint8_t control = in.U8();
    if ((control & 1) == 0) {
        return;  // the file is missing
    }
    const std::vector<std::uint8_t> bytes = in.Bytes(in.U8() % (kMaxFileBytes + 1));
    std::vector<std::byte> content(bytes.size());
    fuzzsupport::CopyTo(content.data(), bytes);
    files.Put(path, std::move(content));
}

void PutValue(MemoryRegistryStore& registry, const char16_t* key, const char16_t* name,
              fuzzsupport::Input& in) {
    const std::uint8_t control = in.U8();
    if ((control & 1) == 0) {
        return;
    }
    bool created = false;
    registry.CreateKey(RegistryRoot::kCurrentUser, key, created);
    if ((control & 2) == 0) {
        return;  // the key without the value
    }
    const DWORD type = in.U32();
    const std::vector<std::uint8_t> bytes = in.Bytes(in.U8() % (kMaxValueBytes + 1));
    registry.SetValue(RegistryRoot::kCurrentUser, key, name, type,
                      std::span<const BYTE>(bytes.data(), bytes.size()));
}

void CheckReads() {
    int curMode = -1;
    int dab = -1;
    int dmb = -1;
    LoadChannelState(&curMode, &dab, &dmb);
    if (curMode != 1 && curMode != 2) {
        abort();
    }
    for (const int value : {dab, dmb}) {
        if (value < 0 || value > 255) {
            abort();
        }
    }
    if (LoadShellVolume() > kMaxVolume) {
        abort();
    }
    LoadShellMuteState();
    if (LoadFMTMode() < 0 || LoadFMTSpeaker() < 0) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    MemoryFileStore files;
    MemoryRegistryStore registry;
    files.AddFolder(u"\\NAND FLASH");
    InstallFileStore(&files);
    InstallRegistryStore(&registry);

    fuzzsupport::Input in(data, size);
    for (const char16_t* path : kFiles) {
        PutFile(files, path, in);
    }
    PutValue(registry, kShellMuteKey, kMuteValue, in);
    PutValue(registry, kShellMuteKey, kVolumeValue, in);
    CheckReads();

    // What the player saves over whatever was there, it reads back.
    const int curMode = in.U8();
    const int dab = in.U8();
    const int dmb = in.U8();
    const DWORD volume = in.U8() % (kMaxVolume + 1);
    SaveChannelState(curMode, dab, dmb);
    SaveShellVolume(volume);
    int readMode = -1;
    int readDab = -1;
    int readDmb = -1;
    LoadChannelState(&readMode, &readDab, &readDmb);
    const int expectedMode = curMode == 1 || curMode == 2 ? curMode : 1;  // else the default
    if (readMode != expectedMode || readDab != dab || readDmb != dmb ||
        LoadShellVolume() != volume) {
        abort();
    }
    CheckReads();

    InstallRegistryStore(nullptr);
    InstallFileStore(nullptr);
    return 0;
}

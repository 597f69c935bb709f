// Power cuts while the player saves: a helper saves the selection and the
// volume in a loop and is killed at random moments, hundreds of times. Each
// file must then hold a whole value that a save wrote, and the loaders the
// next start runs must read exactly that. Killing the process is as far as
// a test can cut power here: the page cache survives it, so what is checked
// is that no reader ever sees a half-written file or a mixture. What a real
// cut keeps depends on the order of the calls to the medium, which a
// recording store checks below. No order across files is promised: the
// selection's renames are not waited for, so after a real cut one file may
// come back older than another.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "channels/channel_state.h"
#include "device/settings.h"
#include "platform/storage/file_store.h"
#include "platform/storage/host_file_store.h"
#include "platform/storage/registry.h"
#include "tests/support/temp_unit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kCuts = 200;
constexpr int kRandomSeed = 20261213;
constexpr std::chrono::microseconds kLongestRun{3000};

// What one file or value holds; nullopt when it is missing or not whole.
struct Stored {
    std::optional<unsigned> curMode;
    std::optional<unsigned> dab;
    std::optional<unsigned> dmb;
    std::optional<unsigned> registryVolume;
    std::optional<unsigned> fileVolume;
};

std::optional<std::vector<unsigned char>> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::optional<unsigned> OneByte(const fs::path& path) {
    const auto bytes = ReadAll(path);
    if (!bytes || bytes->size() != 1) {
        return std::nullopt;
    }
    return (*bytes)[0];
}

std::optional<unsigned> FourBytes(const fs::path& path) {
    const auto bytes = ReadAll(path);
    if (!bytes || bytes->size() != 4) {
        return std::nullopt;
    }
    return static_cast<unsigned>((*bytes)[0] | ((*bytes)[1] << 8) | ((*bytes)[2] << 16) |
                                 ((*bytes)[3] << 24));
}

std::optional<unsigned> RegistryVolume() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellVolumeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG result =
        RegQueryValueExW(key, kVolumeValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

Stored ReadStored(const fs::path& root) {
    const fs::path flash = root / "NAND FLASH";
    return {OneByte(flash / "CurMode_DMB.dat"), OneByte(flash / "Channel_DAB.dat"),
            OneByte(flash / "Channel_DMB.dat"), RegistryVolume(),
            FourBytes(flash / "Volume_Shell.dat")};
}

// True when every file holds a whole value that some round saved.
bool EachIsAWholeSavedValue(const Stored& stored) {
    constexpr unsigned kBands[] = {1, 2};
    const auto in = [](const std::optional<unsigned>& value, unsigned below) {
        return value.has_value() && *value < below;
    };
    return stored.curMode.has_value() &&
           std::ranges::find(kBands, *stored.curMode) != std::end(kBands) && in(stored.dab, 40) &&
           in(stored.dmb, 20) && in(stored.registryVolume, 11) && in(stored.fileVolume, 11);
}

class Saver {
public:
    explicit Saver(const fs::path& root) {
        const char* bin = std::getenv("KORVELIN_BIN_DIR");
        const std::string program = std::string(bin != nullptr ? bin : ".") + "/selection_saver";
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string flag = "--root";
        std::string rootText = root.string();
        char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), rootText.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output_ = out[0];
    }
    ~Saver() {
        Kill();
        if (output_ >= 0) {
            close(output_);
        }
    }
    // Waits for the first whole round.
    bool Ready() const {
        pollfd wait{output_, POLLIN, 0};
        char line[8] = {};
        return pid_ > 0 && poll(&wait, 1, 20000) == 1 && read(output_, line, 5) == 5 &&
               std::string(line, 5) == "ready";
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

TEST(PowerCut, EachFileHoldsAWholeSavedValueAndTheNextStartReadsIt) {
    testsupport::TempUnit unit;
    fs::create_directories(unit.root() / "NAND FLASH");
    std::mt19937 random(kRandomSeed);
    std::uniform_int_distribution<long> runFor(0, kLongestRun.count());
    for (int cut = 0; cut < kCuts; ++cut) {
        Saver saver(unit.root());
        ASSERT_TRUE(saver.Ready()) << "cut " << cut;
        std::this_thread::sleep_for(std::chrono::microseconds(runFor(random)));
        saver.Kill();

        const Stored stored = ReadStored(unit.root());
        ASSERT_TRUE(EachIsAWholeSavedValue(stored))
            << "cut " << cut << ": mode " << stored.curMode.value_or(999) << " dab "
            << stored.dab.value_or(999) << " dmb " << stored.dmb.value_or(999) << " registry "
            << stored.registryVolume.value_or(999) << " file " << stored.fileVolume.value_or(999);

        // What the next start reads.
        int curMode = 0;
        int dab = 0;
        int dmb = 0;
        LoadChannelState(&curMode, &dab, &dmb);
        EXPECT_EQ(curMode, static_cast<int>(*stored.curMode)) << "cut " << cut;
        EXPECT_EQ(dab, static_cast<int>(*stored.dab)) << "cut " << cut;
        EXPECT_EQ(dmb, static_cast<int>(*stored.dmb)) << "cut " << cut;
        EXPECT_EQ(LoadShellVolume(), *stored.fileVolume) << "cut " << cut;
    }
    // A cut may leave a temporary file behind; the next save of that file
    // clears it, so the folder holds the four files and nothing else.
    SaveChannelState(1, 0, 0);
    SaveShellVolume(5);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(unit.root() / "NAND FLASH")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Channel_DAB.dat", "Channel_DMB.dat",
                                               "CurMode_DMB.dat", "Volume_Shell.dat"}));
}

// What the saves ask of the medium, one line a call, temporaries named by
// the file they replace.
std::vector<std::string> Calls(const std::vector<platform::MediumCallRecord>& record) {
    std::vector<std::string> lines;
    for (const platform::MediumCallRecord& r : record) {
        const std::string file = r.name.substr(0, r.name.find(".~"));
        switch (r.call) {
            case platform::MediumCall::kWrite:
                lines.push_back("write " + file);
                break;
            case platform::MediumCall::kFlushFile:
                lines.push_back("flush " + file);
                break;
            case platform::MediumCall::kRename:
                lines.push_back("rename " + file + " over " + r.target);
                break;
            case platform::MediumCall::kFlushFolder:
                lines.push_back("flush folder " + file);
                break;
        }
    }
    return lines;
}

TEST(PowerCut, ASaveFlushesTheNewContentBeforeItsRenameAndOnlyTheVolumeWaitsForTheFolder) {
    testsupport::TempUnit unit;
    fs::create_directories(unit.root() / "NAND FLASH");
    std::vector<platform::MediumCallRecord> record;
    platform::HostFileStore store(&record);
    platform::InstallFileStore(&store);

    SaveChannelState(1, 3, 4);
    const std::vector<std::string> first = Calls(record);
    record.clear();
    // A new television service: the band and the radio service are kept.
    SaveChannelState(1, 3, 5);
    const std::vector<std::string> second = Calls(record);
    record.clear();
    SaveShellVolume(7);
    const std::vector<std::string> volume = Calls(record);
    platform::InstallFileStore(nullptr);

    EXPECT_EQ(first, (std::vector<std::string>{"write CurMode_DMB.dat", "flush CurMode_DMB.dat",
                                               "rename CurMode_DMB.dat over CurMode_DMB.dat",
                                               "write Channel_DAB.dat", "flush Channel_DAB.dat",
                                               "rename Channel_DAB.dat over Channel_DAB.dat",
                                               "write Channel_DMB.dat", "flush Channel_DMB.dat",
                                               "rename Channel_DMB.dat over Channel_DMB.dat"}));
    EXPECT_EQ(second, (std::vector<std::string>{"write Channel_DMB.dat", "flush Channel_DMB.dat",
                                                "rename Channel_DMB.dat over Channel_DMB.dat"}));
    EXPECT_EQ(volume, (std::vector<std::string>{"write Volume_Shell.dat", "flush Volume_Shell.dat",
                                                "rename Volume_Shell.dat over Volume_Shell.dat",
                                                "flush folder NAND FLASH"}));
}

}  // namespace

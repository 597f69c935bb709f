// Power cuts while the player saves: a helper saves the selection and the
// volume in a loop and is killed at random moments, hundreds of times. Each
// file must then hold a whole value, old or new, the files together must be
// a state that the order of the saves can leave behind, and the loaders the
// next start runs must read exactly that. Killing the process is as far as
// a test can cut power here: the page cache survives it, so what is checked
// is that no reader ever sees a half-written file or a mixture.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// The values of round n, in the order the helper saves them.
std::array<unsigned, 5> RoundValues(unsigned n) {
    return {1 + n % 2, n % 40, n % 20, n % 11, n % 11};
}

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

// True when some round n >= 1 had saved its first `written` values when the
// cut came, the others still holding round n - 1.
bool IsACutBetweenSaves(const Stored& stored) {
    const std::array<std::optional<unsigned>, 5> got{stored.curMode, stored.dab, stored.dmb,
                                                     stored.registryVolume, stored.fileVolume};
    constexpr unsigned kCycle = 2 * 40 * 11;  // every value repeats after this many rounds
    for (unsigned n = 1; n <= kCycle; ++n) {
        const auto now = RoundValues(n);
        const auto before = RoundValues(n - 1);
        for (std::size_t written = 0; written <= got.size(); ++written) {
            bool matches = true;
            for (std::size_t k = 0; k < got.size() && matches; ++k) {
                matches = got[k] == (k < written ? now[k] : before[k]);
            }
            if (matches) {
                return true;
            }
        }
    }
    return false;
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

TEST(PowerCut, EachFileHoldsAWholeOldOrNewValueAndTheNextStartReadsIt) {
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
        ASSERT_TRUE(IsACutBetweenSaves(stored))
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

}  // namespace

// The selection store against one flushed write, measured side by side in
// one run in a scratch device root on the machine's own file system:
//   SaveSelection  SaveChannelState with one service index changed, as a
//                  next-service or previous-service press saves it / one
//                  byte written over a file of the same folder and flushed
//                  to the medium (fsync). The two do not promise the same:
//                  the reference survives a power cut, while the selection
//                  flushes its new file before the rename but not the
//                  folder, so a cut may bring the old selection back. The
//                  reference is the floor of one flush, not an equal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/ratio.h"
#include "channels/channel_state.h"
#include "platform/kernel/unit.h"
#include "platform/storage/device_path.h"

namespace {

constexpr char16_t kFlashFolder[] = u"\\NAND FLASH";
constexpr char16_t kReferenceFile[] = u"\\NAND FLASH\\Reference.dat";
constexpr int kServices = 40;

// A scratch device root with its flash folder, removed at the end.
class ScratchRoot {
public:
    ScratchRoot() {
        char pattern[] = "/tmp/korvelin-store-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        platform::SetUnitRoot(root_);
        std::filesystem::path folder;
        platform::MapDevicePath(kFlashFolder, folder);
        std::filesystem::create_directories(folder);
    }
    ~ScratchRoot() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

private:
    std::string root_;
};

void WriteDurably(const std::filesystem::path& path, unsigned char byte) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    if (::write(fd, &byte, 1) == 1) {
        ::fsync(fd);
    }
    ::close(fd);
}

void SaveSelection(benchmark::State& state) {
    ScratchRoot root;
    std::filesystem::path reference;
    platform::MapDevicePath(kReferenceFile, reference);
    SaveChannelState(1, 0, 0);
    bench::Ratio ratio;
    int round = 0;
    for (auto _ : state) {
        ++round;
        ratio.Measure([&] { SaveChannelState(1, 0, round % kServices); },
                      [&] { WriteDurably(reference, static_cast<unsigned char>(round)); });
    }
    ratio.Report(state);
}
BENCHMARK(SaveSelection)->UseRealTime();

}  // namespace

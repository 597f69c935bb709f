// Framing of a byte stream with descriptors: the fuzzer's bytes arrive in
// chunks on a Unix socket, some chunks with a descriptor beside them, and the
// receiving channel cuts frames out of them. Every frame it gives out must
// be whole, carry a descriptor exactly when its flag says so, and no
// descriptor may outlive the channel.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/window/transport.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace platform;

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

// The most a chunk carries: the socket buffer takes all chunks of an input
// without the writer blocking.
constexpr std::size_t kMaxChunk = 4096;
constexpr std::size_t kMaxInput = 64 * 1024;

void ReadAllFrames(transport::Channel& reader) {
    bool malformed = false;
    while (auto frame = reader.NextFrame(malformed)) {
        if ((frame->flags & protocol::kFlagHasFd) != 0) {
            if (frame->fd < 0) {
                abort();
            }
            close(frame->fd);
        } else if (frame->fd >= 0) {
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    const int before = OpenDescriptors();
    {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            abort();
        }
        transport::Channel writer(pair[0]);
        transport::Channel reader(pair[1]);
        fuzzsupport::Input in(data, size);
        while (in.left() > 0) {
            const std::uint8_t control = in.U8();
            const std::vector<std::uint8_t> chunk = in.Bytes(in.U16() % kMaxChunk);
            int passed = -1;
            if ((control & 1) != 0) {
                passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            if (!chunk.empty()) {
                writer.Send(chunk, passed);
            }
            if (passed >= 0) {
                close(passed);
            }
            // Read as the server does, between arrivals.
            if ((control & 2) != 0) {
                reader.ReadAvailable();
                ReadAllFrames(reader);
            }
        }
        reader.ReadAvailable();
        ReadAllFrames(reader);
    }
    if (OpenDescriptors() != before) {
        abort();  // a passed descriptor was kept by nobody
    }
    return 0;
}

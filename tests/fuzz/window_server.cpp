// The whole window server, from its socket: several connections of this one
// process send frames (well made or raw bytes, whole or cut in two), some
// with descriptors beside them: window surfaces sealed as the client library
// makes them, unsealed ones that could shrink under the compositor, and
// descriptors no frame asks for. Nothing may crash the server; while they
// talk each connection holds at most one passed descriptor; once they are
// all closed the server has no client, no window and no descriptor more
// than before.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/window/client.h"
#include "platform/window/protocol.h"
#include "platform/window/transport.h"
#include "tests/fuzz/fuzz_support.h"
#include "unit/windowserver/audio_sink.h"
#include "unit/windowserver/display.h"
#include "unit/windowserver/server.h"

namespace {

namespace protocol = platform::protocol;

constexpr std::uint16_t kKnownIds[] = {
#define KV_ID(name, number) number,
    KV_PROTOCOL_MESSAGES(KV_ID)
#undef KV_ID
};
constexpr std::size_t kKnownCount = sizeof kKnownIds / sizeof kKnownIds[0];
constexpr std::size_t kMaxBody = 1024;
constexpr std::size_t kMaxConnections = 3;

enum class Passed { kNone, kSealedSurface, kUnsealedSurface, kStray };

windowserver::Server& TheServer() {
    static windowserver::Server* server = [] {
        fuzzsupport::QuietUnit();
        auto* made = new windowserver::Server(std::make_unique<windowserver::HeadlessDisplay>(),
                                              windowserver::OpenClockSink());
        if (!made->Listen()) {
            abort();
        }
        made->Start(-1);
        return made;
    }();
    return *server;
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1;  // the iterator's own
}

int MakeDescriptor(Passed kind) {
    switch (kind) {
        case Passed::kSealedSurface:
        case Passed::kUnsealedSurface: {
            const bool sealed = kind == Passed::kSealedSurface;
            const int fd = memfd_create("fuzz-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
            if (fd >= 0) {
                (void)!ftruncate(fd, static_cast<off_t>(platform::window::kSurfaceBytes));
                if (sealed) {
                    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
                }
            }
            return fd;
        }
        case Passed::kStray:
            return open("/dev/null", O_RDONLY | O_CLOEXEC);
        case Passed::kNone:
            break;
    }
    return -1;
}

// Sends bytes with `count` descriptors of `kind` beside them; the server
// may have hung up already.
void SendBytes(int socket, const std::vector<std::uint8_t>& bytes, Passed kind, int count) {
    if (bytes.empty()) {
        return;
    }
    std::vector<int> fds;
    for (int i = 0; kind != Passed::kNone && i < count; ++i) {
        if (const int fd = MakeDescriptor(kind); fd >= 0) {
            fds.push_back(fd);
        }
    }
    iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * std::max<std::size_t>(fds.size(), 1)));
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    }
    (void)!sendmsg(socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    for (const int fd : fds) {
        close(fd);
    }
}

// Lets the server serve everything that is waiting for it, and throws away
// what it sent back, so no socket fills.
void Serve(windowserver::Server& server, const std::vector<int>& sockets) {
    for (int turn = 0; turn < 4; ++turn) {
        server.Step(0);
    }
    std::vector<std::uint8_t> drain(64 * 1024);
    for (const int socket : sockets) {
        if (socket < 0) {
            continue;
        }
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        for (;;) {
            iovec iov{drain.data(), drain.size()};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            if (recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) <= 0) {
                break;
            }
        }
    }
}

std::vector<std::uint8_t> Frame(std::uint16_t id, std::uint16_t flags, std::uint32_t seq,
                                const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> frame(protocol::kHeaderSize);
    const auto length = static_cast<std::uint32_t>(protocol::kHeaderSize - 4 + body.size());
    std::memcpy(frame.data(), &length, 4);
    std::memcpy(frame.data() + 4, &id, 2);
    std::memcpy(frame.data() + 6, &flags, 2);
    std::memcpy(frame.data() + 8, &seq, 4);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    windowserver::Server& server = TheServer();
    const std::size_t before = OpenDescriptors();
    fuzzsupport::Input in(data, size);
    const std::size_t count = 1 + in.U8() % kMaxConnections;
    const std::uint8_t greeted = in.U8();
    std::vector<int> sockets;
    for (std::size_t i = 0; i < count; ++i) {
        sockets.push_back(platform::transport::ConnectToServer());
        if (sockets.back() < 0) {
            abort();
        }
        if ((greeted >> i & 1) != 0) {
            protocol::Hello hello;
            hello.process = "fuzzed";
            SendBytes(sockets.back(), protocol::Encode(hello, 1), Passed::kNone, 0);
        }
    }
    Serve(server, sockets);

    std::uint32_t seq = 2;
    while (in.left() > 0) {
        const std::size_t who = in.U8() % count;
        const std::uint8_t control = in.U8();
        const auto kind = static_cast<Passed>(control & 3);
        const int passed = 1 + (control >> 2 & 3);
        const bool flagged = (control & 0x10) != 0;
        const bool split = (control & 0x20) != 0;
        const bool raw = (control & 0x40) != 0;
        const bool closeAfter = (control & 0x80) != 0;
        const std::uint8_t pick = in.U8();
        std::uint16_t id = pick < kKnownCount ? kKnownIds[pick] : in.U16();
        if (id == protocol::MessageId<protocol::Shutdown>::value) {
            id = protocol::MessageId<protocol::Status>::value;  // the server stays up
        }
        const std::vector<std::uint8_t> body = in.Bytes(in.U16() % kMaxBody);
        const std::vector<std::uint8_t> bytes =
            raw ? body : Frame(id, flagged ? protocol::kFlagHasFd : 0, seq++, body);
        int& socket = sockets[who];
        if (socket < 0) {
            continue;
        }
        if (split && bytes.size() > 1) {
            const std::size_t cut = 1 + in.U8() % (bytes.size() - 1);
            SendBytes(socket, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut), kind,
                      passed);
            Serve(server, sockets);
            SendBytes(socket, std::vector<std::uint8_t>(bytes.begin() + cut, bytes.end()),
                      Passed::kNone, 0);
        } else {
            SendBytes(socket, bytes, kind, passed);
        }
        if (closeAfter) {
            close(socket);
            socket = -1;
        }
        Serve(server, sockets);
        // Each connection: our end, the server's, and at most the one
        // descriptor of a frame not yet complete.
        if (OpenDescriptors() > before + 3 * count) {
            abort();
        }
    }

    for (int& socket : sockets) {
        if (socket >= 0) {
            close(socket);
            socket = -1;
        }
    }
    for (int turn = 0; turn < 100 && server.clients() > 0; ++turn) {
        server.Step(10);
    }
    const protocol::StatusReply status = server.Status();
    if (server.clients() != 0 || status.windows != 0 || status.audioStreams != 0) {
        abort();  // something outlived the connection that made it
    }
    if (OpenDescriptors() > before) {
        abort();  // a descriptor leaked
    }
    return 0;
}

// A client of the window server that means it harm, for the end-to-end
// check of a unit under attack (hostile_client_e2e.sh). Each case is one
// way in; the program prints what the server made of it and exits 0 when
// the server refused what it should, 1 when not.
//
//   hostile_client [--root DIR] surface | sends N | sound | descriptors |
//                  name | streams | sounds N | probe N
//
// "sends" and "streams" keep what they took until killed. Two more serve
// the figures of docs/robustness.md: "sounds N" asks N times for the
// longest sound the server takes at its lowest rate, "probe N" times N
// Status round trips and prints the median and the largest.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/unit.h"
#include "platform/window/audio_stream.h"
#include "platform/window/client.h"
#include "platform/window/protocol.h"
#include "platform/window/transport.h"

namespace {

namespace protocol = platform::protocol;
using platform::window::kSurfaceBytes;

constexpr int kAnswerMs = 10000;

// The wire protocol by hand, as in the unit tests' hostile clients.
class RawClient {
public:
    explicit RawClient(const std::string& name) : channel_(platform::transport::ConnectToServer()) {
        protocol::Hello hello;
        hello.process = name;
        greeted_ = Call(hello).has_value();
    }
    bool greeted() const { return greeted_; }
    int fd() const { return channel_.fd(); }

    template <typename Request>
    std::uint32_t Start(const Request& request, int passFd = -1) {
        const std::uint32_t seq = nextSeq_++;
        return channel_.Send(protocol::Encode(request, seq, passFd >= 0), passFd) ? seq : 0;
    }
    template <typename Request>
    std::optional<typename Request::Reply> Call(const Request& request, int passFd = -1) {
        const std::uint32_t seq = Start(request, passFd);
        return seq == 0 ? std::nullopt : Await<typename Request::Reply>(seq);
    }
    template <typename Notice>
    bool Notify(const Notice& notice) {
        return channel_.Send(protocol::Encode(notice, 0));
    }
    template <typename Reply>
    std::optional<Reply> Await(std::uint32_t seq) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
        for (;;) {
            bool malformed = false;
            while (auto frame = channel_.NextFrame(malformed)) {
                if (frame->fd >= 0) {
                    close(frame->fd);
                }
                Reply reply;
                if (frame->seq == seq && protocol::Decode(*frame, reply)) {
                    return reply;
                }
            }
            if (malformed || std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            if (channel_.WaitReadable(50) && !channel_.ReadAvailable()) {
                return std::nullopt;
            }
        }
    }
    // Whether the server hung up, reading (and forgetting) what it sends.
    bool Dropped(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (channel_.WaitReadable(50) && !channel_.ReadAvailable()) {
                return true;
            }
            bool malformed = false;
            while (channel_.NextFrame(malformed)) {
            }
        }
        return false;
    }

private:
    platform::transport::Channel channel_;
    std::uint32_t nextSeq_ = 1;
    bool greeted_ = false;
};

int Surface(bool sealed) {
    const int fd = memfd_create("hostile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(kSurfaceBytes)) == 0 && sealed) {
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    }
    return fd;
}

// Holds on to what it took, reading what the server sends, until killed
// or the server goes. With `taking`, it reports taken posts all along, so
// it never counts as hung and its sends stay ones that wait for it.
int Hold(std::vector<std::unique_ptr<RawClient>>& clients, bool taking = false) {
    for (;;) {
        for (auto& client : clients) {
            if (taking) {
                client->Notify(protocol::PostsTaken{0});
            }
            if (client->Dropped(100)) {
                return 0;
            }
        }
    }
}

int ShrinkingSurfaces() {
    bool ok = true;
    {
        RawClient client("hostile-surface");
        const int surface = Surface(false);
        protocol::CreateWindow create;
        create.rect = RECT{0, 0, 800, 480};
        create.visible = true;
        create.topmost = true;
        const auto hwnd = client.Call(create, surface);
        if (hwnd && hwnd->hwnd != 0) {
            ftruncate(surface, 0);
            client.Notify(protocol::Damage{hwnd->hwnd, RECT{0, 0, 800, 480}});
        }
        close(surface);
        const bool dropped = client.Dropped(3000);
        std::printf("unsealed window surface: %s\n", dropped ? "refused" : "taken");
        ok = ok && dropped;
    }
    RawClient overlay("hostile-overlay");
    const int plane = Surface(false);
    const auto unsealed = overlay.Call(protocol::OverlayAttach{}, plane);
    ftruncate(plane, 0);
    overlay.Notify(protocol::OverlaySet{RECT{0, 0, 800, 480}, true, false, 0});
    overlay.Notify(protocol::OverlayDamage{RECT{0, 0, 800, 480}});
    close(plane);
    std::printf("unsealed overlay: %s\n", unsealed && !unsealed->ok ? "refused" : "taken");
    const int sealedPlane = Surface(true);
    const auto sealed = overlay.Call(protocol::OverlayAttach{}, sealedPlane);
    close(sealedPlane);
    std::printf("the middleware's overlay: %s\n", sealed && !sealed->ok ? "kept" : "taken");
    return ok && unsealed && !unsealed->ok && sealed && !sealed->ok ? 0 : 1;
}

// Sends to a window of its own that never answers, `count` and one more
// from each of two connections; the last of each must be refused.
int PendingSends(int count) {
    std::vector<std::unique_ptr<RawClient>> clients;
    int refused = 0;
    for (int c = 0; c < 2; ++c) {
        clients.push_back(std::make_unique<RawClient>("hostile-sends"));
        RawClient& client = *clients.back();
        const int surface = Surface(true);
        const auto hwnd = client.Call(protocol::CreateWindow{u"", u"", RECT{0, 0, 1, 1}}, surface);
        close(surface);
        if (!hwnd || hwnd->hwnd == 0) {
            return 1;
        }
        protocol::SendTimeout send;
        send.send.target = hwnd->hwnd;
        send.send.message = 0x0400;
        send.flags = 0x0002;  // SMTO_ABORTIFHUNG
        // Taking posts all along, it is never hung: its sends keep waiting
        // for it rather than being given up.
        std::uint32_t last = 0;
        for (int i = 0; i <= count; ++i) {
            last = client.Start(send);
            if (i % 64 == 0) {
                client.Notify(protocol::PostsTaken{0});
            }
        }
        if (const auto outcome = client.Await<protocol::SendOutcome>(last);
            outcome && !outcome->ok) {
            ++refused;
        }
    }
    std::printf("pending sends: the last of each connection %s\n",
                refused == 2 ? "refused" : "taken");
    std::fflush(stdout);
    return Hold(clients, true);
}

void WriteWav(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t bytes) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    out.write("data", 4);
    u32(bytes);
    out.write(std::string(bytes, '\x80').data(), bytes);
}

// The worst small file (16,044 bytes at 10 Hz), one too long, a FIFO, and a
// file swapped for a FIFO and back while it is asked for.
int Sounds() {
    const auto folder = platform::UnitRoot() / "Windows";
    std::filesystem::create_directories(folder);
    WriteWav(folder / "hostile-slow.wav", 10, 16000);
    WriteWav(folder / "hostile-long.wav", 8000, 8000 * 40);
    WriteWav(folder / "hostile-swap.wav", 8000, 800);
    WriteWav(folder / "hostile-click.wav", 8000, 800);
    mkfifo((folder / "hostile-fifo.wav").c_str(), 0600);
    mkfifo((folder / "hostile-fifo-spare.wav").c_str(), 0600);
    RawClient client("hostile-sound");
    int taken = 0;
    auto play = [&](const char16_t* path) {
        const auto ack =
            client.Call(protocol::PlaySound{path, 0x00020001 /* SND_FILENAME | SND_ASYNC */});
        taken += ack && ack->ok ? 1 : 0;
        return ack.has_value();
    };
    bool answered = true;
    for (int i = 0; i < 20; ++i) {
        answered = play(u"Windows\\hostile-slow.wav") && answered;
        answered = play(u"Windows\\hostile-long.wav") && answered;
        answered = play(u"Windows\\hostile-fifo.wav") && answered;
    }
    std::printf("sounds beyond the limits: %d of 60 taken\n", taken);
    // A regular file and a FIFO change places while the server is asked.
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        const auto file = folder / "hostile-swap.wav";
        const auto spare = folder / "hostile-swap-spare.wav";
        const auto fifo = folder / "hostile-fifo-spare.wav";
        while (swapping) {
            std::filesystem::rename(file, spare);
            std::filesystem::rename(fifo, file);
            std::filesystem::rename(file, fifo);
            std::filesystem::rename(spare, file);
        }
    });
    for (int i = 0; i < 200 && answered; ++i) {
        answered =
            client.Call(protocol::PlaySound{u"Windows\\hostile-swap.wav", 0x00020001}).has_value();
    }
    swapping = false;
    swapper.join();
    std::printf("a file swapped for a FIFO: %s\n", answered ? "answered" : "no answer");
    const bool click = play(u"Windows\\hostile-click.wav") && taken == 1;
    return answered && taken == 1 && click ? 0 : 1;
}

int Descriptors() {
    RawClient client("hostile-fds");
    constexpr int kFrames = 200;
    constexpr int kPerFrame = 8;
    const auto frame = protocol::Encode(protocol::PostsTaken{0}, 0);
    for (int i = 0; i < kFrames; ++i) {
        int fds[kPerFrame];
        for (int& fd : fds) {
            fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        iovec iov{const_cast<std::uint8_t*>(frame.data()), frame.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(cmsg), fds, sizeof fds);
        const bool sent = sendmsg(client.fd(), &msg, MSG_NOSIGNAL) > 0;
        for (const int fd : fds) {
            close(fd);
        }
        if (!sent) {
            break;
        }
    }
    const bool dropped = client.Dropped(3000);
    std::printf("descriptors passed for nothing: %s\n", dropped ? "dropped" : "kept");
    return dropped ? 0 : 1;
}

int Name() {
    RawClient client("hostile\n0 forged[1]: line\x1b[2J\x1b]0;title\x07");
    const int surface = Surface(true);
    client.Call(protocol::CreateWindow{u"Hostile", u"named", RECT{0, 0, 1, 1}}, surface);
    close(surface);
    client.Notify(protocol::Log{u"a line from a hostile name\n"});
    const auto long_name = client.Call(protocol::RegisterMessage{std::u16string(100000, u'x')});
    std::printf("a registered name of 100000 characters: %s\n",
                long_name && long_name->value == 0 ? "refused" : "taken");
    std::fflush(stdout);
    std::vector<std::unique_ptr<RawClient>> clients;
    clients.push_back(std::make_unique<RawClient>("hostile-name-holder"));
    // The window stays while the script looks at the lists.
    for (int i = 0; i < 50; ++i) {
        client.Dropped(100);
    }
    return long_name && long_name->value == 0 ? 0 : 1;
}

// The costliest sound within the limits: 30 s at 8 kHz, 8-bit mono.
int ManySounds(int count) {
    const auto folder = platform::UnitRoot() / "Windows";
    std::filesystem::create_directories(folder);
    WriteWav(folder / "hostile-longest.wav", 8000, 8000 * 30);
    RawClient client("hostile-sounds");
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const auto ack =
            client.Call(protocol::PlaySound{u"Windows\\hostile-longest.wav", 0x00020001});
        taken += ack && ack->ok ? 1 : 0;
    }
    std::printf("%d of %d sounds taken\n", taken, count);
    return 0;
}

int Probe(int count) {
    RawClient client("probe");
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!client.Call(protocol::Status{})) {
            std::printf("no answer\n");
            return 1;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("Status round trip: median %.2f ms, largest %.2f ms (%d)\n", ms[ms.size() / 2],
                ms.back(), count);
    return 0;
}

int Streams() {
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<std::unique_ptr<platform::window::AudioStream>> streams;
    int taken = 0;
    for (int c = 0; c < 6; ++c) {
        clients.push_back(std::make_unique<RawClient>("hostile-streams"));
        for (int s = 0; s < 4; ++s) {
            streams.push_back(std::make_unique<platform::window::AudioStream>());
            const auto id = clients.back()->Call(protocol::AudioAttach{}, streams.back()->fd());
            taken += id && id->value != 0 ? 1 : 0;
        }
    }
    std::printf("audio streams from 6 connections: %d taken\n", taken);
    std::fflush(stdout);
    if (taken > 4) {
        return 1;
    }
    return Hold(clients);
}

}  // namespace

int main(int argc, char** argv) {
    if (!platform::ConsumeRootOption(argc, argv) || argc < 2) {
        std::fputs(
            "usage: hostile_client [--root DIR] surface | sends N | sound | descriptors | "
            "name | streams | sounds N | probe N\n",
            stderr);
        return 2;
    }
    const std::string what = argv[1];
    if (what == "surface") {
        return ShrinkingSurfaces();
    }
    if (what == "sends" && argc == 3) {
        return PendingSends(std::atoi(argv[2]));
    }
    if (what == "sound") {
        return Sounds();
    }
    if (what == "descriptors") {
        return Descriptors();
    }
    if (what == "name") {
        return Name();
    }
    if (what == "streams") {
        return Streams();
    }
    if (what == "sounds" && argc == 3) {
        return ManySounds(std::atoi(argv[2]));
    }
    if (what == "probe" && argc == 3 && std::atoi(argv[2]) > 0) {
        return Probe(std::atoi(argv[2]));
    }
    return 2;
}

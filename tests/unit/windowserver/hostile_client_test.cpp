// The window server against clients that mean it harm or are badly broken:
// raw frames on the server's socket, each case followed by proof that the
// server still answers everyone else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/audio_stream.h"
#include "platform/window/client.h"
#include "platform/window/protocol.h"
#include "platform/window/transport.h"
#include "platform/window/winuser.h"
#include "tests/support/unit_server.h"

namespace {

namespace protocol = platform::protocol;
using platform::window::kSurfaceBytes;

constexpr int kAnswerMs = 5000;

// A client speaking the wire protocol by hand, so it can say what the client
// library never would.
class RawClient {
public:
    explicit RawClient(std::string name = "hostile")
        : channel_(platform::transport::ConnectToServer()) {
        protocol::Hello hello;
        hello.process = std::move(name);
        hello.pid = static_cast<std::uint32_t>(getpid());
        greeted_ = Call(hello).has_value();
    }

    bool greeted() const { return greeted_; }
    int fd() const { return channel_.fd(); }

    template <typename Request>
    std::optional<typename Request::Reply> Call(const Request& request, int passFd = -1) {
        const std::uint32_t seq = Start(request, passFd);
        return seq == 0 ? std::nullopt : Await<typename Request::Reply>(seq);
    }

    // Sends a request without waiting for its reply: its sequence number,
    // 0 when it could not be sent.
    template <typename Request>
    std::uint32_t Start(const Request& request, int passFd = -1) {
        const std::uint32_t seq = nextSeq_++;
        return channel_.Send(protocol::Encode(request, seq, passFd >= 0), passFd) ? seq : 0;
    }

    // The reply to request `seq`; what comes before it is passed over.
    template <typename Reply>
    std::optional<Reply> Await(std::uint32_t seq) {
        auto frame = AwaitFrame(seq);
        Reply reply;
        if (!frame || !protocol::Decode(*frame, reply)) {
            return std::nullopt;
        }
        return reply;
    }

    template <typename Notice>
    bool Notify(const Notice& notice, int passFd = -1) {
        return channel_.Send(protocol::Encode(notice, 0, passFd >= 0), passFd);
    }

    // Whether the server hung up on us, waiting up to `ms` for it.
    bool DroppedWithin(int ms) {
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
    std::optional<protocol::RawFrame> AwaitFrame(std::uint32_t seq) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
        for (;;) {
            bool malformed = false;
            while (auto frame = channel_.NextFrame(malformed)) {
                if (frame->fd >= 0) {
                    close(frame->fd);
                }
                if (frame->seq == seq) {
                    return frame;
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

    platform::transport::Channel channel_;
    std::uint32_t nextSeq_ = 1;
    bool greeted_ = false;
};

// A window surface as a careless client would make it: the right size,
// but free to shrink.
int UnsealedSurface() {
    const int fd = memfd_create("unsealed-surface", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(kSurfaceBytes)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Open descriptors of a process.
std::size_t OpenDescriptors(pid_t pid) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

// One frame with `count` descriptors (copies of /dev/null) passed along,
// none of which the frame claims.
bool SendWithDescriptors(int socket, const std::vector<std::uint8_t>& frame, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    iovec iov{const_cast<std::uint8_t*>(frame.data()), frame.size()};
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    const bool sent = sendmsg(socket, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    for (const int fd : fds) {
        close(fd);
    }
    return sent;
}

// Lines of the system log containing `text`.
std::size_t LogLinesWith(const std::u16string& text) {
    std::size_t count = 0;
    std::uint64_t after = 0;
    for (;;) {
        const auto batch =
            platform::window::Client::Get().Call(protocol::ReadLog{after, 0, false}, -1, kAnswerMs);
        if (!batch || batch->entries.empty()) {
            return count;
        }
        for (const auto& entry : batch->entries) {
            count += entry.text.find(text) != std::u16string::npos ? 1 : 0;
        }
        after = batch->next;
    }
}

// A surface made as the client library makes it: sealed at its size.
int SealedSurface() {
    const int fd = memfd_create("sealed-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && (ftruncate(fd, static_cast<off_t>(kSurfaceBytes)) != 0 ||
                    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// An 8-bit mono WAV file of `bytes` samples at `rate`.
void WriteWav(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t bytes) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    out.write("data", 4);
    u32(bytes);
    out.write(std::string(bytes, '\x80').data(), bytes);
}

// Resident memory of a process in kB.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A second window server started by hand: `ready` once it accepts
// connections; otherwise it has ended, with `status`.
struct SpawnedServer {
    pid_t pid = -1;
    bool ready = false;
    int status = -1;
};

SpawnedServer SpawnServer(std::vector<std::string> arguments) {
    SpawnedServer server;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        return server;
    }
    const char* bin = std::getenv("KORVELIN_BIN_DIR");
    const std::string program = std::string(bin != nullptr ? bin : ".") + "/windowserver";
    server.pid = fork();
    if (server.pid == 0) {
        const int readyFd = dup(ready[1]);  // without close-on-exec
        arguments.insert(arguments.begin(),
                         {program, "--headless", "--ready-fd", std::to_string(readyFd)});
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    server.ready = poll(&wait, 1, 10000) == 1 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!server.ready) {
        int status = 0;
        if (waitpid(server.pid, &status, 0) == server.pid && WIFEXITED(status)) {
            server.status = WEXITSTATUS(status);
        }
        server.pid = -1;
    }
    return server;
}

void StopServer(SpawnedServer& server) {
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
        server.pid = -1;
    }
}

class HostileClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(unit.running()); }

    // The server is alive and answers this test's own, well-behaved client.
    bool ServerAnswers() {
        int status = 0;
        if (waitpid(unit.serverPid(), &status, WNOHANG) != 0) {
            return false;
        }
        return platform::window::Client::Get().Call(protocol::Status{}, -1, kAnswerMs).has_value();
    }

    testsupport::UnitServer unit;
};

TEST_F(HostileClient, ASurfaceThatCanShrinkIsRefusedSoShrinkingItCannotCrashTheServer) {
    RawClient client;
    ASSERT_TRUE(client.greeted());
    const int surface = UnsealedSurface();
    ASSERT_GE(surface, 0);
    protocol::CreateWindow create;
    create.rect = RECT{0, 0, 800, 480};
    create.visible = true;
    const auto hwnd = client.Call(create, surface);
    if (hwnd) {
        ASSERT_EQ(ftruncate(surface, 0), 0);
        client.Notify(protocol::Damage{hwnd->hwnd, RECT{0, 0, 800, 480}});
    }
    close(surface);
    EXPECT_TRUE(client.DroppedWithin(2000)) << "an unsealed surface is a broken request";
    EXPECT_TRUE(ServerAnswers());

    // The overlay takes the same kind of file: refused as well.
    RawClient overlay("overlay");
    const int plane = UnsealedSurface();
    ASSERT_GE(plane, 0);
    const auto attached = overlay.Call(protocol::OverlayAttach{}, plane);
    ASSERT_TRUE(attached);
    EXPECT_FALSE(attached->ok);
    ASSERT_EQ(ftruncate(plane, 0), 0);
    overlay.Notify(protocol::OverlaySet{RECT{0, 0, 800, 480}, true, false, 0});
    overlay.Notify(protocol::OverlayDamage{RECT{0, 0, 800, 480}});
    close(plane);
    EXPECT_TRUE(overlay.Call(protocol::Status{}).has_value());
    EXPECT_TRUE(ServerAnswers());
}

// Descriptors are passed only with the frames that take one; a client that
// passes others would fill the server's table.
TEST_F(HostileClient, AClientPassingDescriptorsNobodyClaimsIsDroppedAndTheyAreClosed) {
    const std::size_t before = OpenDescriptors(unit.serverPid());
    RawClient client;
    ASSERT_TRUE(client.greeted());
    constexpr int kFrames = 50;
    constexpr int kPerFrame = 8;
    for (int i = 0; i < kFrames; ++i) {
        if (!SendWithDescriptors(client.fd(), protocol::Encode(protocol::PostsTaken{0}, 0),
                                 kPerFrame)) {
            break;  // dropped already
        }
    }
    EXPECT_TRUE(client.DroppedWithin(2000));
    EXPECT_TRUE(ServerAnswers());
    // Its socket and every descriptor it passed are gone again (a little
    // slack for whatever the server opened meanwhile).
    EXPECT_LT(OpenDescriptors(unit.serverPid()), before + kPerFrame);
}

// A descriptor passed with the greeting, which takes none, is closed like
// any other nobody takes.
TEST_F(HostileClient, ADescriptorPassedWithTheGreetingIsClosed) {
    const std::size_t before = OpenDescriptors(unit.serverPid());
    for (const std::uint32_t version : {protocol::kVersion, protocol::kVersion + 1}) {
        platform::transport::Channel channel(platform::transport::ConnectToServer());
        protocol::Hello hello;
        hello.version = version;  // the second is refused
        hello.process = "greeter";
        const int passed = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(channel.Send(protocol::Encode(hello, 1, true), passed));
        close(passed);
        ASSERT_TRUE(channel.WaitReadable(kAnswerMs));
    }
    // The server has served both (and seen them go) once it answers.
    for (int i = 0; i < 50 && OpenDescriptors(unit.serverPid()) > before; ++i) {
        ASSERT_TRUE(ServerAnswers());
    }
    EXPECT_LE(OpenDescriptors(unit.serverPid()), before);
}

// A flood of connections would use up the server's descriptors: it takes
// as many as leave it room for its own work, lets the others wait instead
// of trying to accept them as fast as it can, says so once, and lets new
// clients in once some have gone.
TEST_F(HostileClient, AFloodOfConnectionsWaitsAtTheClientLimitAndTheServerRecovers) {
    constexpr std::size_t kTries = 6000;  // above the server's own limit
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < kTries + 100) {
        GTEST_SKIP() << "this process may not open enough descriptors to flood the server";
    }
    own.rlim_cur = own.rlim_max == RLIM_INFINITY ? kTries + 100 : own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    std::vector<int> flood;
    const std::u16string notice = u"new clients wait";
    for (std::size_t i = 0; i < kTries && (i % 64 != 0 || LogLinesWith(notice) == 0); ++i) {
        if (i % 16 == 0) {
            ASSERT_TRUE(ServerAnswers());  // lets it accept what is waiting
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0) << "this test's own limit";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = platform::transport::ServerSocketPath();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            ASSERT_TRUE(ServerAnswers());  // the backlog is full: the server is behind
            continue;
        }
        flood.push_back(fd);
    }
    ASSERT_EQ(LogLinesWith(notice), 1u);
    // Still serving those it has, while the flood stays.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(ServerAnswers());
    }
    EXPECT_EQ(LogLinesWith(notice), 1u) << "logged once, not at every try";
    EXPECT_LE(OpenDescriptors(unit.serverPid()), 4096u);
    for (const int fd : flood) {
        close(fd);
    }
    RawClient late("late");
    EXPECT_TRUE(late.greeted());
    EXPECT_TRUE(ServerAnswers());
}

// Sends the target never answers stay pending; one process may have only
// so many, and learns at once when it has reached them.
TEST_F(HostileClient, SendsWaitingForAnswersAreLimitedPerProcess) {
    RawClient client;
    ASSERT_TRUE(client.greeted());
    const int surface = SealedSurface();
    ASSERT_GE(surface, 0);
    const auto hwnd =
        client.Call(protocol::CreateWindow{u"", u"silent", RECT{0, 0, 10, 10}}, surface);
    close(surface);
    ASSERT_TRUE(hwnd);
    ASSERT_NE(hwnd->hwnd, 0u);
    constexpr std::size_t kLimit = 1000;  // kPendingSendLimit
    protocol::SendTimeout send;
    send.send.target = hwnd->hwnd;
    send.send.message = 0x0400;
    send.flags = 0x0002;  // SMTO_ABORTIFHUNG
    std::vector<std::uint32_t> sent;
    for (std::size_t i = 0; i <= kLimit; ++i) {
        sent.push_back(client.Start(send));
        ASSERT_NE(sent.back(), 0u);
    }
    // Never answered: the one beyond the limit fails at once, with the
    // platform's error for a full queue.
    const auto beyond = client.Await<protocol::SendOutcome>(sent.back());
    ASSERT_TRUE(beyond);
    EXPECT_FALSE(beyond->ok);
    EXPECT_EQ(beyond->error, ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_TRUE(ServerAnswers());
}

// A small file may hold hours of sound at a rate of a few samples a
// second; converted to the device's rate it would take gigabytes.
TEST_F(HostileClient, PlaySoundTakesOnlyRegularFilesOfBoundedRateAndLength) {
    const auto folder = unit.root() / "Windows";
    std::filesystem::create_directories(folder);
    WriteWav(folder / "slow.wav", 10, 16000);        // 27 minutes at 10 Hz
    WriteWav(folder / "long.wav", 8000, 8000 * 40);  // 40 s
    WriteWav(folder / "click.wav", 8000, 800);       // 100 ms
    const long residentBefore = ResidentKb(unit.serverPid());
    const DWORD flags = SND_FILENAME | SND_ASYNC;
    EXPECT_FALSE(PlaySoundW(u"Windows\\slow.wav", nullptr, flags));
    EXPECT_FALSE(PlaySoundW(u"Windows\\long.wav", nullptr, flags));
    EXPECT_TRUE(PlaySoundW(u"Windows\\click.wav", nullptr, flags));
    EXPECT_TRUE(ServerAnswers());
    EXPECT_LT(ResidentKb(unit.serverPid()) - residentBefore, 64 * 1024)
        << "nothing near the size of the slow file's converted sound";
}

// The greeting's name goes into the system log, the trace and devctl's
// lists, each entry a line: it may not break a line or drive a terminal.
TEST_F(HostileClient, ProcessNamesAreCleanedAndRegisteredNamesBounded) {
    RawClient client("evil\n[1] forged line\x1b[2J\xff");
    ASSERT_TRUE(client.greeted());
    const int surface = SealedSurface();
    ASSERT_GE(surface, 0);
    const auto hwnd =
        client.Call(protocol::CreateWindow{u"", u"named", RECT{0, 0, 10, 10}}, surface);
    close(surface);
    ASSERT_TRUE(hwnd);
    const auto list = platform::window::Client::Get().Call(protocol::ListWindows{}, -1, kAnswerMs);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->windows.size(), 1u);
    EXPECT_EQ(list->windows[0].process, "evil?[1] forged line?[2J?");

    EXPECT_EQ(client.Call(protocol::RegisterMessage{std::u16string(256, u'x')})->value, 0u);
    EXPECT_GE(client.Call(protocol::RegisterMessage{std::u16string(255, u'x')})->value, 0xC000u);
}

// One process holds at most four of the sixteen streams however many
// connections it opens, and the overlay stays with the process that has it.
TEST_F(HostileClient, AudioStreamsAndTheOverlayGoPerProcessNotPerConnection) {
    std::vector<std::unique_ptr<RawClient>> connections;
    std::vector<std::unique_ptr<platform::window::AudioStream>> streams;
    std::size_t attached = 0;
    for (int i = 0; i < 6; ++i) {
        connections.push_back(std::make_unique<RawClient>("greedy"));
        streams.push_back(std::make_unique<platform::window::AudioStream>());
        ASSERT_GE(streams.back()->fd(), 0);
        const auto id = connections.back()->Call(protocol::AudioAttach{}, streams.back()->fd());
        ASSERT_TRUE(id);
        attached += id->value != 0 ? 1 : 0;
    }
    EXPECT_EQ(attached, 4u);

    auto owner = std::make_unique<RawClient>("owner");
    RawClient other("other");
    const int first = SealedSurface();
    const int second = SealedSurface();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(owner->Call(protocol::OverlayAttach{}, first)->ok);
    EXPECT_FALSE(other.Call(protocol::OverlayAttach{}, second)->ok)
        << "taken while its owner lives";
    EXPECT_TRUE(owner->Call(protocol::OverlayAttach{}, second)->ok) << "its owner may change it";
    owner.reset();  // the owner goes
    EXPECT_TRUE(ServerAnswers());
    bool taken = false;
    for (int i = 0; i < 100 && !taken; ++i) {
        taken = other.Call(protocol::OverlayAttach{}, first)->ok;
    }
    EXPECT_TRUE(taken) << "free again once its owner went";
    close(first);
    close(second);
}

// Two servers on one root: the second must stand down even where the first
// cannot be reached by its socket (as in the moment between a start's probe
// and its bind).
TEST_F(HostileClient, ASecondServerOnTheSameRootStandsDown) {
    std::filesystem::remove(platform::transport::ServerSocketPath());
    SpawnedServer second = SpawnServer({});
    EXPECT_FALSE(second.ready);
    EXPECT_EQ(second.status, 1);
    StopServer(second);
}

// The server's files in the unit's root are its own: a link planted in
// their place is not followed, and a root it makes is the user's alone.
TEST_F(HostileClient, TheServerFollowsNoLinkToItsFilesAndMakesItsRootPrivate) {
    unit.KillServer();
    const auto victim = unit.root() / "victim";
    std::ofstream(victim).flush();
    for (const char* name : {"trace.log", "system.log"}) {
        std::filesystem::remove(unit.root() / name);
        std::filesystem::create_symlink(victim, unit.root() / name);
    }
    SpawnedServer server = SpawnServer({});
    ASSERT_TRUE(server.ready);
    {
        RawClient client("writer");
        ASSERT_TRUE(client.greeted());
        client.Notify(protocol::Log{u"a line for the log\n"});
        EXPECT_TRUE(client.Call(protocol::Status{}).has_value());
    }
    StopServer(server);  // writes out what it kept
    EXPECT_EQ(std::filesystem::file_size(victim), 0u);

    const auto fresh = unit.root() / "elsewhere" / "unit";
    const mode_t saved = umask(022);
    SpawnedServer maker = SpawnServer({"--root", fresh.string()});
    umask(saved);
    ASSERT_TRUE(maker.ready);
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    StopServer(maker);
}

}  // namespace

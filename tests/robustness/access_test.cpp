// Access: what the unit shares between its processes (the window server's
// socket and the named sections, mutexes and events) is its user's only, and
// clients of the window server that send garbage are dropped while the
// others go on.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/kernel/handles.h"
#include "platform/kernel/objects.h"
#include "platform/kernel/unit.h"
#include "platform/window/protocol.h"
#include "platform/window/transport.h"
#include "platform/window/winuser.h"
#include "tests/support/test_windows.h"
#include "tests/support/unit_server.h"

namespace {

namespace fs = std::filesystem;

constexpr mode_t kOthersAndGroup = 077;
constexpr int kGarbageClients = 150;
constexpr int kRandomSeed = 7;

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0777;
}

class Access : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(unit.running()); }
    void TearDown() override { testsupport::ResetTestWindows(); }
    testsupport::UnitServer unit;
};

TEST_F(Access, TheSocketAndTheNamedObjectsAreTheUsersOnly) {
    const fs::path run = fs::path(platform::transport::ServerSocketPath()).parent_path();
    EXPECT_EQ(ModeOf(run) & 0777, 0700u);
    EXPECT_EQ(ModeOf(platform::transport::ServerSocketPath()) & kOthersAndGroup, 0u);

    const HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"TDMB_MSG_BUF");
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, u"TDMB_MSG_EXEC");
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"TDMB_EVENT");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(event, nullptr);
    const std::string prefix = "kv-" + platform::UnitId() + "-";
    int objects = 0;
    for (const auto& entry : fs::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            ++objects;
            EXPECT_EQ(ModeOf(entry.path()) & kOthersAndGroup, 0u) << entry.path();
        }
    }
    EXPECT_GE(objects, 3);
    CloseHandle(section);
    CloseHandle(mutex);
    CloseHandle(event);
}

// Random bytes, some after a proper greeting, from many connections: each is
// hung up on, and a window of a well-behaved client still answers another
// process afterwards.
TEST_F(Access, GarbageFromManyClientsIsDroppedAndTheOthersGoOn) {
    constexpr UINT kAsk = WM_USER + 42;
    const HWND survivor = testsupport::MakeTestWindow(u"survivor", RECT{0, 0, 10, 10}, false);
    testsupport::Answer(survivor, [](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        return message == kAsk ? static_cast<LRESULT>(wParam * 2) : 0;
    });
    std::mt19937 random(kRandomSeed);
    std::uniform_int_distribution<int> length(1, 4096);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int client = 0; client < kGarbageClients; ++client) {
        const int fd = platform::transport::ConnectToServer();
        ASSERT_GE(fd, 0) << "client " << client;
        std::vector<unsigned char> bytes;
        if (client % 2 == 1) {
            platform::protocol::Hello hello;
            hello.process = "garbage";
            const auto frame = platform::protocol::Encode(hello, 1);
            bytes.assign(frame.begin(), frame.end());
        }
        const int count = length(random);
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<unsigned char>(byte(random)));
        }
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // An unfinished frame waits for its end: there is none.
        ::shutdown(fd, SHUT_WR);
        char drain[4096];
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ssize_t got = 0;
        while ((got = ::read(fd, drain, sizeof drain)) > 0) {
        }
        EXPECT_EQ(got, 0) << "client " << client << " was not hung up on";
        ::close(fd);
    }
    const pid_t peer = unit.StartPeer([] {
        const HWND target = FindWindowW(nullptr, u"survivor");
        return target != nullptr && SendMessageW(target, kAsk, 21, 0) == 42 ? 0 : 1;
    });
    // The peer's send is answered while this process pumps its messages.
    int status = -1;
    ASSERT_TRUE(
        testsupport::PumpUntil([&] { return ::waitpid(peer, &status, WNOHANG) == peer; }, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the survivor did not answer";
}

}  // namespace

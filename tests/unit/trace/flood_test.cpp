// A flood of messages through a real window server: the trace keeps its
// ring at the capacity, and the server's memory stays where it was once the
// ring was full, whatever the messages carry (names, notes, copied data).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/window/client.h"
#include "platform/window/trace_notes.h"
#include "platform/window/winuser.h"
#include "tests/support/test_windows.h"
#include "tests/support/unit_server.h"

namespace {

namespace protocol = platform::protocol;

constexpr UINT kNamed = WM_USER + 7;
constexpr UINT kQuit = WM_USER + 8;

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// An environment variable for the server this test starts.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A ring of 2000 records: the flood fills it several times over in seconds.
constexpr int kCapacity = 2000;

// Messages of every kind the recorder keeps text for, to the sink.
void Flood(HWND sink, UINT posted, int count, int& serial) {
    std::string bytes(300, 'x');
    for (int i = 0; i < count; ++i, ++serial) {
        switch (serial % 4) {
            case 0:
                PostMessageW(sink, posted, static_cast<WPARAM>(serial), 0);
                break;
            case 1: {
                COPYDATASTRUCT copy{static_cast<DWORD>(serial), static_cast<DWORD>(serial % 300),
                                    bytes.data()};
                SendMessageW(sink, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
                break;
            }
            default:
                SendMessageW(sink, kNamed, static_cast<WPARAM>(serial), 0);
                platform::window::NoteTraceSend(
                    sink, kNamed, std::string(static_cast<std::size_t>(serial % 200), 'n'));
                break;
        }
    }
}

TEST(TraceFlood, KeepsTheRingAtItsCapacityAndTheServersMemoryFlat) {
    const ScopedEnv records("UNIT_TRACE_RECORDS", std::to_string(kCapacity));
    // ASan holds freed blocks back in a quarantine of up to 256 MB, which
    // would read as growth; without it the resident memory is what is kept.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ScopedEnv quiet("ASAN_OPTIONS",
                          std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0");
    testsupport::UnitServer unit;
    ASSERT_TRUE(unit.running());
    testsupport::ResetTestWindows();
    const pid_t peer = unit.StartPeer([] {
        testsupport::MakeTestWindow(u"sink", RECT{0, 0, 10, 10}, false);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) && msg.message != kQuit) {
            DispatchMessageW(&msg);
        }
        return 0;
    });
    HWND sink = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return (sink = FindWindowW(nullptr, u"sink")); }));
    const UINT posted = RegisterWindowMessageW(u"FLOOD_POSTED");
    const std::string longName(200, 'N');
    const platform::window::TraceMessageName names[] = {{kNamed, longName}};
    platform::window::NameTraceMessages(sink, true, names);

    int serial = 0;
    Flood(sink, posted, 2 * kCapacity, serial);  // the ring full twice over
    const long before = ResidentKb(unit.serverPid());
    Flood(sink, posted, 4 * kCapacity, serial);
    const long after = ResidentKb(unit.serverPid());
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 1024) << "resident " << before << " kB, then " << after << " kB";

    // Exactly the newest `capacity` records are kept, one after the other.
    std::vector<protocol::TraceRecord> kept;
    std::uint64_t next = 0;
    for (;;) {
        const auto batch =
            platform::window::Client::Get().Call(protocol::ReadTrace{next, 0, false});
        ASSERT_TRUE(batch);
        if (batch->records.empty()) {
            break;
        }
        kept.insert(kept.end(), batch->records.begin(), batch->records.end());
        next = batch->next;
    }
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kCapacity));
    for (std::size_t i = 1; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i].seq, kept[i - 1].seq + 1);
    }
    EXPECT_EQ(kept.back().name.size(), 64u) << "names are cut";
    PostMessageW(sink, kQuit, 0, 0);
    EXPECT_EQ(unit.WaitPeer(peer), 0);
}

}  // namespace

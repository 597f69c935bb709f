// shell_storm: a window-system client of a running unit that sends the
// player the shell's registered messages at a steady rate for a while: every
// other message a volume level, the rest in turn a mute request at the last
// level and a mute announcement on or off, and every so often a switch
// between the PIP window and the full screen. It ends with the full screen
// and prints what it sent and how many posts the player's full queue
// refused, so a script can check the unit afterwards.
//
//   shell_storm [--root DIR] [--seconds N] [--rate N] [--switch-ms N]
//               [--until-refused N]
//
// --seconds: how long (default 60); --rate: messages a second (default
// 2000, half of them levels); --switch-ms: time between presentation
// switches (default 500); --until-refused: end early once the player's full
// queue has refused this many posts (a script waiting for the queue's limit
// then waits for that, not for a time). The levels sent run from 0 to
// kHighestStormLevel, so a script can send a higher one afterwards and know
// the player has handled everything before it once that one shows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/last_error.h"
#include "platform/kernel/unit.h"
#include "platform/window/client.h"
#include "platform/window/winuser.h"

namespace {

constexpr int kDefaultSeconds = 60;
constexpr int kDefaultRate = 2000;
constexpr int kDefaultSwitchMs = 500;
// Of every four messages: a level, a mute request, a level, an announcement.
constexpr long long kPatternLength = 4;
constexpr long long kMuteRequestSlot = 1;
constexpr long long kAnnouncementSlot = 3;
constexpr int kHighestStormLevel = 8;
constexpr LPARAM kSetLevel = 0;
constexpr LPARAM kMute = 1;
// Messages go out in small batches this often, so the rate holds over any
// second and the player is never handed a whole second's worth at once.
constexpr std::chrono::milliseconds kBatchPeriod{5};
constexpr char16_t kPlayerWindowClass[] = u"#32770";
// How long a refused last post is asked again: as long as a player that
// still takes its messages could need for a full queue on a busy machine;
// only one that stopped for good outlasts it.
constexpr std::chrono::seconds kFinalPostWait{180};

struct Options {
    int seconds = kDefaultSeconds;
    int rate = kDefaultRate;
    int switchMs = kDefaultSwitchMs;
    int untilRefused = 0;  // 0: the whole time
};

bool ParsePositive(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > 1000000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        int* target = nullptr;
        if (name == "--seconds") {
            target = &options.seconds;
        } else if (name == "--rate") {
            target = &options.rate;
        } else if (name == "--switch-ms") {
            target = &options.switchMs;
        } else if (name == "--until-refused") {
            target = &options.untilRefused;
        }
        if (target == nullptr || i + 1 >= argc || !ParsePositive(argv[i + 1], *target)) {
            return false;
        }
        ++i;
    }
    return true;
}

struct Messages {
    UINT volumeSet = RegisterWindowMessageW(u"WM_SH_VOLSET");
    UINT muteSet = RegisterWindowMessageW(u"WM_APP_MUTESET");
    UINT pip = RegisterWindowMessageW(u"WM_SH_DMBPIP");
    UINT full = RegisterWindowMessageW(u"WM_SH_DMBFULL");

    bool Registered() const { return volumeSet != 0 && muteSet != 0 && pip != 0 && full != 0; }
};

struct Counts {
    long long sent = 0;
    long long refused = 0;
    long long switches = 0;
    long long levels = 0;
    int lastLevel = 0;
};

void Post(HWND player, UINT message, WPARAM w, LPARAM l, Counts& counts) {
    if (PostMessageW(player, message, w, l)) {
        ++counts.sent;
    } else {
        ++counts.refused;
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::ConsumeRootOption(argc, argv);
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        (void)std::fputs(
            "usage: shell_storm [--root DIR] [--seconds N] [--rate N] [--switch-ms N] "
            "[--until-refused N]\n",
            stderr);
        return 2;
    }
    if (!platform::window::Client::Get().Connected()) {
        (void)std::fputs("shell_storm: no unit runs at this root\n", stderr);
        return 1;
    }
    const Messages messages;
    const HWND player = FindWindowW(kPlayerWindowClass, nullptr);
    if (!messages.Registered() || player == nullptr) {
        (void)std::fputs("shell_storm: no player window\n", stderr);
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(options.seconds);
    const auto switchPeriod = std::chrono::milliseconds(options.switchMs);
    const double perBatch = options.rate * std::chrono::duration<double>(kBatchPeriod).count();
    auto nextSwitch = start + switchPeriod;
    auto nextBatch = start;
    double owed = 0;
    long long round = 0;
    Counts counts;
    const auto refusedEnough = [&] {
        return options.untilRefused > 0 && counts.refused >= options.untilRefused;
    };
    while (Clock::now() < end && !refusedEnough()) {
        owed += perBatch;
        for (; owed >= 1; owed -= 1, ++round) {
            const long long slot = round % kPatternLength;
            if (slot == kMuteRequestSlot) {
                Post(player, messages.volumeSet, static_cast<WPARAM>(counts.lastLevel), kMute,
                     counts);
            } else if (slot == kAnnouncementSlot) {
                Post(player, messages.muteSet, static_cast<WPARAM>((round / kPatternLength) % 2), 0,
                     counts);
            } else {
                const int level = static_cast<int>(counts.levels % (kHighestStormLevel + 1));
                Post(player, messages.volumeSet, static_cast<WPARAM>(level), kSetLevel, counts);
                ++counts.levels;
                counts.lastLevel = level;
            }
        }
        if (Clock::now() >= nextSwitch) {
            Post(player, counts.switches % 2 == 0 ? messages.pip : messages.full, 0, 0, counts);
            ++counts.switches;
            nextSwitch += switchPeriod;
        }
        // A client that falls behind (a slow, shared machine) carries on at
        // the pace it manages rather than rushing to catch up.
        nextBatch = std::max(nextBatch + kBatchPeriod, Clock::now() - kBatchPeriod);
        std::this_thread::sleep_until(nextBatch);
    }
    // The storm ends in the full screen whatever the last switch was. A
    // full queue refuses that until the player has taken some of it: it is
    // asked again meanwhile, as a shell would, except at a player stopped
    // on purpose (--until-refused).
    for (const auto giveUp = Clock::now() + kFinalPostWait;;) {
        if (PostMessageW(player, messages.full, 0, 0)) {
            ++counts.sent;
            break;
        }
        ++counts.refused;
        if (options.untilRefused > 0 || GetLastError() != ERROR_NOT_ENOUGH_QUOTA ||
            Clock::now() >= giveUp) {
            break;
        }
        std::this_thread::sleep_for(kBatchPeriod);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "shell_storm: sent %lld refused %lld levels %lld switches %lld last level %d in %.1f s\n",
        counts.sent, counts.refused, counts.levels, counts.switches, counts.lastLevel, seconds);
    // Refusals are the player's full queue speaking; the script judges them.
    return 0;
}

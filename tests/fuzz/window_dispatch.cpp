// The window server's handling of a whole sequence of frames from one
// client, after its Hello, with another client beside it. Nothing the
// fuzzed client sends may crash the server or touch what belongs to the
// other client: its window stays, and only its own windows' surfaces are
// reported damaged.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "platform/window/request_dispatcher.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace platform;
using namespace platform::window;

// A client that answers every send addressed to it once the frame at hand
// has been handled, as a client's message loop would.
class RecordingPeer final : public Peer {
public:
    void Posted(const protocol::PostedEvent&) override {}
    void Sent(const protocol::SendEvent& event) override { unanswered.push_back(event.sendId); }
    void Exposed(const protocol::ExposeEvent&) override {}

    std::vector<std::uint32_t> unanswered;
};

class StubServices final : public UnitServices {
public:
    explicit StubServices(WindowManager& manager) : manager_(manager) {}

    bool AttachSurface(PeerId, std::uint32_t, int fd) override {
        close(fd);
        return true;
    }
    void SurfaceDamaged(PeerId peer, std::uint32_t hwnd, const RECT&) override {
        const Window* window = manager_.Find(hwnd);
        if (window == nullptr || window->owner != peer) {
            abort();  // a client reported damage on a window not its own
        }
    }
    bool AttachOverlay(PeerId, int fd) override {
        close(fd);
        return true;
    }
    void SetOverlay(PeerId, const protocol::OverlaySet&) override {}
    void OverlayDamaged(PeerId, const RECT&) override {}
    void Log(PeerId, const std::u16string&) override {}
    protocol::Ack PlaySound(PeerId, const protocol::PlaySound&) override { return {true, 0}; }
    protocol::Frame Screenshot() override { return {2, 1, std::string(4, '\0')}; }
    protocol::LogBatch ReadLog(PeerId, const protocol::ReadLog&) override { return {}; }
    protocol::Ack Shutdown() override { return {true, 0}; }
    protocol::StatusReply Status() override { return {}; }

private:
    WindowManager& manager_;
};

// Message numbers the fuzzer picks by index, so that most frames are of a
// kind the server knows; an index past the table sends a raw number.
constexpr std::uint16_t kKnownIds[] = {
#define KV_ID(name, number) number,
    KV_PROTOCOL_MESSAGES(KV_ID)
#undef KV_ID
};
constexpr std::size_t kKnownCount = sizeof kKnownIds / sizeof kKnownIds[0];
constexpr std::size_t kMaxBody = 512;

void AnswerSends(WindowManager& manager, PeerId id, RecordingPeer& peer) {
    std::vector<std::uint32_t> pending;
    pending.swap(peer.unanswered);
    for (const std::uint32_t sendId : pending) {
        manager.SendDone(id, sendId, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    std::size_t replies = 0;
    {
        RecordingPeer other;
        RecordingPeer fuzzed;
        WindowManager manager;
        StubServices services(manager);
        RequestDispatcher dispatcher(manager, services);

        const PeerId otherId = manager.AddPeer(&other, 100, "other");
        protocol::CreateWindow otherWindow;
        otherWindow.className = u"Other";
        otherWindow.title = u"other";
        otherWindow.rect = RECT{0, 0, 800, 480};
        otherWindow.visible = true;
        const std::uint32_t otherHwnd = manager.CreateWindow(otherId, otherWindow);
        manager.ShowWindow(otherHwnd, 5);

        const PeerId fuzzedId = manager.AddPeer(&fuzzed, 200, "fuzzed");
        const RequestDispatcher::Reply reply = [&replies](std::vector<std::uint8_t> frame) {
            if (frame.size() < protocol::kHeaderSize) {
                abort();
            }
            ++replies;
        };
        {
            protocol::Hello hello;
            hello.pid = 200;
            hello.process = "fuzzed";
            const std::vector<std::uint8_t> bytes = protocol::Encode(hello, 1);
            protocol::RawFrame frame;
            frame.id = protocol::MessageId<protocol::Hello>::value;
            frame.seq = 1;
            frame.body.assign(bytes.begin() + protocol::kHeaderSize, bytes.end());
            if (!dispatcher.Handle(fuzzedId, frame, reply)) {
                abort();
            }
        }

        fuzzsupport::Input in(data, size);
        std::uint32_t seq = 2;
        while (in.left() > 0) {
            const std::uint8_t pick = in.U8();
            const std::uint8_t control = in.U8();
            protocol::RawFrame frame;
            frame.id = pick < kKnownCount ? kKnownIds[pick] : in.U16();
            frame.seq = (control & 2) != 0 ? 0 : seq++;
            frame.body = in.Bytes(in.U16() % kMaxBody);
            if ((control & 1) != 0) {
                frame.flags = protocol::kFlagHasFd;
                frame.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            // A frame refused here makes the server drop the client.
            const bool valid = dispatcher.Handle(fuzzedId, frame, reply);
            AnswerSends(manager, otherId, other);
            if ((control & 4) != 0) {
                AnswerSends(manager, fuzzedId, fuzzed);
            }
            if (!valid) {
                break;
            }
        }

        const Window* survivor = manager.Find(otherHwnd);
        if (survivor == nullptr || survivor->owner != otherId || survivor->className != u"Other") {
            abort();  // the fuzzed client took the other client's window
        }
        manager.RemovePeer(fuzzedId);
        survivor = manager.Find(otherHwnd);
        if (survivor == nullptr || manager.PeerCount() != 1) {
            abort();
        }
        for (const Window* window : manager.WindowsBottomUp()) {
            if (window->owner != otherId) {
                abort();  // a window outlived the client that made it
            }
        }
    }
    return 0;
}

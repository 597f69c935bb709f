/*
 * The middleware side of a shared-memory link. Open maps four named sections and creates a named
 * event and a mutex. HandleRequest turns a known window message into a payload read from the
 * request section, hands it to the simulator, and writes a status byte, plus any data, into the
 * reply section. The simulator reports back through the observer methods. Each of them writes its
 * data into the reply, label or slide section before posting a notification to the window handle
 * that TDMB_Init recorded. SetSimulator must run before the first request, because simulator_ is
 * dereferenced without a check.
 */
#include "unit/midsim/link_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_log.h"
#include "platform/kernel/objects.h"
#include "platform/window/winuser.h"

namespace midsim {

namespace lp = link_protocol;

namespace {

// Values of the status byte at kReplyStatusOffset: 1 means success, 0 means a refusal or a
// failure.
constexpr std::uint8_t kStatusOk = 1;
constexpr std::uint8_t kStatusFailed = 0;
// The exit status of a program ended by a fault, as MIDSIM_CRASH's.
constexpr int kExitInsideInit = 3;

// memcpy reads correctly from any offset, aligned or not, in the mapped section; the value comes
// out in host byte order.
std::uint32_t ReadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

std::int32_t ReadS32(const std::uint8_t* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteU32(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof(value));
}

// Whether a payload length suits the request's kind.
bool LengthFits(const lp::RequestInfo& request, std::uint32_t length) {
    // kNone accepts any length, since nothing is read. Wide strings need a whole, non-zero number
    // of char16_t units up to kMaxPayload: length 6 passes as three units, 7 fails. Plan rows need
    // whole rows. Every other kind must match payloadBytes exactly.
    switch (request.payload) {
        case lp::PayloadKind::kNone:
            return true;
        case lp::PayloadKind::kWideString:
            return length >= sizeof(char16_t) && length % sizeof(char16_t) == 0 &&
                   length <= lp::kMaxPayload;
        case lp::PayloadKind::kPlanRows:
            return length >= lp::kFrequencyEntrySize && length % lp::kFrequencyEntrySize == 0 &&
                   length <= lp::kMaxPayload;
        default:
            return length == request.payloadBytes;
    }
}

}  // namespace

// Each handle is released only if Open got that far, and the view is unmapped before its mapping
// handle is closed.
MappedSection::~MappedSection() {
    if (view_ != nullptr) {
        UnmapViewOfFile(view_);
    }
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
}

bool MappedSection::Open(const char16_t* name, std::uint32_t size) {
    // With INVALID_HANDLE_VALUE the section is backed by the paging file; if a section of that
    // name already exists, it is opened instead. A view length of 0 maps the whole section.
    handle_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
    if (handle_ == nullptr) {
        return false;
    }
    view_ = static_cast<std::uint8_t*>(MapViewOfFile(handle_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    // size_ is recorded even when mapping the view fails; the return value tells which happened.
    size_ = size;
    return view_ != nullptr;
}

LinkServer::LinkServer(ServiceStore& store) : store_(store) {}

LinkServer::~LinkServer() {
    if (doneEvent_ != nullptr) {
        CloseHandle(doneEvent_);
    }
    if (execLock_ != nullptr) {
        CloseHandle(execLock_);
    }
}

bool LinkServer::Open() {
    // The && chain stops at the first section that fails, so later sections stay unopened. The
    // event and the mutex are still created either way.
    const bool sections = request_.Open(lp::kRequestSectionName, lp::kLinkSectionSize) &&
                          reply_.Open(lp::kReplySectionName, lp::kLinkSectionSize) &&
                          label_.Open(lp::kLabelSectionName, lp::kLabelSectionSize) &&
                          slide_.Open(lp::kSlideSectionName, lp::kSlideSectionSize);
    // Auto-reset and initially unsignalled; the mutex is created unowned.
    doneEvent_ = CreateEventW(nullptr, FALSE, FALSE, lp::kDoneEventName);
    execLock_ = CreateMutexW(nullptr, FALSE, lp::kExecLockName);
    return sections && doneEvent_ != nullptr && execLock_ != nullptr;
}

// The steps run in order: look up the request, apply a hang fault, apply a fail-all fault, check
// the length, then answer. Every known request returns true, even when it is refused.
bool LinkServer::HandleRequest(UINT message) {
    const lp::RequestInfo* request = lp::FindRequest(message);
    if (request == nullptr) {
        return false;
    }
    Faults& faults = simulator_->faults();
    // A hangRequest of 0 matches any request. Clearing hangArmed makes the hang happen once.
    if (faults.hangArmed && (faults.hangRequest == 0 || faults.hangRequest == message)) {
        faults.hangArmed = false;
        NKDbgPrintfW(u"[MIDSIM] %s hangs for %u ms (fault)\r\n", request->name, faults.hangMs);
        Sleep(faults.hangMs);
    }
    if (faults.failAll) {
        // Refused before the payload is looked at: nothing of the request
        // reaches the simulator, so its state stays as it was.
        NKDbgPrintfW(u"[MIDSIM] %s refused (fault)\r\n", request->name);
        Reply(kStatusFailed);
        SetEvent(doneEvent_);
        return true;
    }
    std::uint32_t length = 0;
    const std::uint8_t* payload = nullptr;
    if (request->payload != lp::PayloadKind::kNone) {
        // Only payload-carrying kinds read the length; a kNone request reaches Answer with a null
        // payload and length 0.
        length = ReadU32(request_.view() + lp::kRequestLengthOffset);
        payload = request_.view() + lp::kRequestPayloadOffset;
        if (!LengthFits(*request, length)) {
            NKDbgPrintfW(u"[MIDSIM] %s refused: payload of %u bytes\r\n", request->name, length);
            Reply(kStatusFailed);
            // This refusal returns without setting doneEvent_, unlike the other paths.
            return true;
        }
    }
    // Answer returns false whenever it wrote no status, so status 0 is written here. Cases that
    // reply themselves return true.
    if (!Answer(*request, payload, length)) {
        Reply(kStatusFailed);
    }
    // Nobody waits on the done event; it is set as the original middleware
    // would, for a client that does.
    SetEvent(doneEvent_);
    return true;
}

void LinkServer::Reply(std::uint8_t status) {
    reply_.view()[lp::kReplyStatusOffset] = status;
}

void LinkServer::ReplyData(const void* data, std::uint32_t length) {
    // The length and the data go in before the status, which Reply writes last. The caller keeps
    // length within the reply section.
    WriteU32(reply_.view() + lp::kReplyLengthOffset, length);
    std::memcpy(reply_.view() + lp::kReplyDataOffset, data, length);
    Reply(kStatusOk);
}

bool LinkServer::Answer(const lp::RequestInfo& request, const std::uint8_t* payload,
                        std::uint32_t length) {
    Simulator& sim = *simulator_;
    // done writes the status and returns true, so each case can end with return done(...).
    auto done = [&](bool ok) {
        Reply(ok ? kStatusOk : kStatusFailed);
        return true;
    };
    switch (request.number) {
        case lp::TDMB_INIT: {
            const std::uint32_t window = ReadU32(payload);
            Faults& faults = sim.faults();
            if (faults.dieInInit) {
                NKDbgPrintfW(u"[MIDSIM] TDMB_Init from 0x%x: the program ends (fault)\r\n", window);
                std::fflush(nullptr);
                // _Exit skips destructors and atexit handlers, so stdio buffers are flushed first
                // to keep the log lines.
                std::_Exit(kExitInsideInit);
            }
            // failInit refuses every TDMB_Init. refusedInits counts down instead: with 2, the next
            // two are refused and the third succeeds.
            if (faults.failInit || faults.refusedInits > 0) {
                if (faults.refusedInits > 0) {
                    --faults.refusedInits;
                }
                NKDbgPrintfW(u"[MIDSIM] TDMB_Init from 0x%x refused (fault)\r\n", window);
                return false;
            }
            player_ = HwndFromValue(window);
            NKDbgPrintfW(u"[MIDSIM] TDMB_Init: notifications go to 0x%x\r\n", window);
            return done(true);
        }
        case lp::TDMB_CLOSE:
            if (sim.faults().failClose) {
                NKDbgPrintfW(u"[MIDSIM] TDMB_Close refused (fault)\r\n");
                return false;
            }
            // Let go first: nothing of the cancelled search reaches the player.
            player_ = nullptr;
            sim.CancelSearch();
            sim.StopService();
            NKDbgPrintfW(u"[MIDSIM] TDMB_Close: the player let go\r\n");
            return done(true);
        case lp::TDMB_PLAYSERVICE: {
            const std::int32_t index = ReadS32(payload);
            const std::int32_t band = ReadS32(payload + 4);
            NKDbgPrintfW(u"[MIDSIM] TDMB_PlayService %d band %d\r\n", index, band);
            return done(sim.PlayService(index, band));
        }
        case lp::TDMB_STOPSERVICE:
            return done(sim.StopService());
        case lp::TDMB_STARTSEARCH:
            return done(sim.StartSearch());
        case lp::TDMB_CANCELSEARCH:
            return done(sim.CancelSearch());
        case lp::TDMB_GETCHANNELINFO: {
            const ChannelInfo& lists = sim.Lists();
            // The whole ChannelInfo is copied byte for byte as the reply data.
            ReplyData(&lists, sizeof(lists));
            return true;
        }
        case lp::TDMB_CHECKSERVICE: {
            const std::int32_t index = ReadS32(payload);
            const std::int32_t band = ReadS32(payload + 4);
            const std::optional<std::int32_t> answer = sim.CheckService(index, band);
            NKDbgPrintfW(u"[MIDSIM] TDMB_CheckService %d band %d: %d\r\n", index, band,
                         answer ? *answer : -1);
            // An empty optional is a failure (status 0); otherwise the 4-byte value becomes the
            // reply data.
            if (!answer) {
                return false;
            }
            ReplyData(&*answer, sizeof(*answer));
            return true;
        }
        case lp::TDMB_PREPARESERVICE:
            return done(sim.PrepareService());
        case lp::TDMB_SETVIDEOWINDOW: {
            const std::int32_t x = ReadS32(payload);
            const std::int32_t y = ReadS32(payload + 4);
            const std::int32_t w = ReadS32(payload + 8);
            const std::int32_t h = ReadS32(payload + 12);
            NKDbgPrintfW(u"[MIDSIM] TDMB_SetVideoWindow %d,%d %dx%d\r\n", x, y, w, h);
            // The overlay plane is the screen; a rectangle beyond it is refused.
            constexpr std::int32_t kScreenWidth = 800;
            constexpr std::int32_t kScreenHeight = 480;
            // The tests are written as x > width - w rather than x + w > width, so nothing can
            // overflow. For example, x 700 with w 200 gives 700 > 600, which is refused. Passing
            // rectangles keep x + w within 800.
            if (x < 0 || y < 0 || w < 0 || h < 0 || w > kScreenWidth || h > kScreenHeight ||
                x > kScreenWidth - w || y > kScreenHeight - h) {
                return false;
            }
            sim.SetVideoWindow(RECT{x, y, x + w, y + h});
            return done(true);
        }
        case lp::TDMB_SHOWVIDEO:
            NKDbgPrintfW(u"[MIDSIM] TDMB_ShowVideo %d\r\n", payload[0]);
            sim.ShowVideo(payload[0] != 0);
            return done(true);
        case lp::TDMB_SETCOLORKEYMODE:
            NKDbgPrintfW(u"[MIDSIM] TDMB_SetColorKeyMode %d\r\n", payload[0]);
            sim.SetColourKeyMode(payload[0] != 0);
            return done(true);
        case lp::TDMB_SETCOLORKEY:
            NKDbgPrintfW(u"[MIDSIM] TDMB_SetColorKey 0x%06x\r\n", ReadU32(payload));
            // Only the low 24 bits are kept: 0xFF102030 becomes 0x102030.
            sim.SetColourKey(ReadU32(payload) & 0x00FFFFFF);
            return done(true);
        case lp::TDMB_SETDECODING: {
            // The first value is only logged; the second alone switches decoding.
            const std::int32_t on = ReadS32(payload + 4);
            NKDbgPrintfW(u"[MIDSIM] TDMB_SetDecoding %d, %d\r\n", ReadS32(payload), on);
            sim.SetDecoding(on != 0);
            return done(true);
        }
        case lp::TDMB_SETAUDIOLEVEL:
            NKDbgPrintfW(u"[MIDSIM] %s %u\r\n", request.name, ReadU32(payload));
            sim.SetAudioLevel(ReadU32(payload));
            return done(true);
        // These two are only logged and acknowledged.
        case lp::TDMB_SETINITPARAM:
        case lp::TDMB_SETEXITPARAM:
            NKDbgPrintfW(u"[MIDSIM] %s %u\r\n", request.name, ReadU32(payload));
            return done(true);
        case lp::TDMB_SETFREQUENCYTABLE: {
            std::vector<std::uint32_t> plan;
            // One kHz value is taken from each row at kFrequencyKhzOffset. LengthFits guaranteed
            // whole rows, so three rows' worth of bytes gives three entries.
            for (std::uint32_t at = 0; at < length; at += lp::kFrequencyEntrySize) {
                plan.push_back(ReadU32(payload + at + lp::kFrequencyKhzOffset));
            }
            NKDbgPrintfW(u"[MIDSIM] TDMB_SetFrequencyTable %d rows\r\n",
                         static_cast<int>(plan.size()));
            sim.SetPlan(std::move(plan));
            return done(true);
        }
        case lp::TDMB_SETDATAPATH: {
            // The text ends at its terminator, which must lie inside the payload.
            std::u16string path(length / sizeof(char16_t), u'\0');
            std::memcpy(path.data(), payload, path.size() * sizeof(char16_t));
            const std::size_t end = path.find(u'\0');
            if (end == std::u16string::npos) {
                return false;
            }
            path.resize(end);
            NKDbgPrintfW(u"[MIDSIM] TDMB_SetDataPath %s\r\n", path);
            // If the store refuses the folder, the status is 0 and the simulator keeps its lists.
            // Otherwise the lists loaded from the new folder replace them.
            if (!store_.SetFolder(path)) {
                return false;
            }
            ChannelInfo lists;
            store_.Load(lists);
            sim.SetLists(lists);
            return done(true);
        }
        default:
            return false;
    }
}

void LinkServer::Post(UINT message, WPARAM wParam) {
    // Without a player, notifications are dropped. A failed post also clears player_, so later
    // events are dropped until the next TDMB_Init.
    if (player_ == nullptr) {
        return;
    }
    if (!PostMessageW(player_, message, wParam, 0)) {
        // A player that ended without TDMB_Close: wait for the next one.
        NKDbgPrintfW(u"[MIDSIM] the player's window is gone\r\n");
        player_ = nullptr;
    }
}

void LinkServer::FrequencyDone(std::uint32_t frequencyKhz) {
    // The notification carries no frequency; wParam is always 0.
    Post(lp::WM_MID_TDMB_FREQDONE, 0);
}

void LinkServer::ServiceFound(std::int32_t band, const ServiceEntry& entry) {
    // The entry goes into the same reply area that request answers use, with the band passed in
    // wParam.
    WriteU32(reply_.view() + lp::kReplyLengthOffset, sizeof(entry));
    std::memcpy(reply_.view() + lp::kReplyDataOffset, &entry, sizeof(entry));
    Post(lp::WM_MID_TDMB_SERVICEFOUND, static_cast<WPARAM>(band));
}

void LinkServer::SearchDone() {
    Post(lp::WM_MID_TDMB_SEARCHDONE, 0);
}

void LinkServer::ListsChanged(const ChannelInfo& table) {
    // A failed save is only logged; the simulator's lists are left as they are.
    if (!store_.Save(table)) {
        NKDbgPrintfW(u"[MIDSIM] could not store the service lists\r\n");
    }
}

void LinkServer::PlayStarted(std::int32_t band) {
    NKDbgPrintfW(u"[MIDSIM] play start, band %d\r\n", band);
    // The DMB band gets the video play-start message; every other band gets the plain one.
    Post(band == lp::kBandDmb ? lp::WM_MID_TDMB_PLAYSTART_VIDEO : lp::WM_MID_TDMB_PLAYSTART, 0);
}

void LinkServer::SignalReport(const SignalBlock& block) {
    // The signal block sits in the reply section at kSignalStatusOffset.
    std::memcpy(reply_.view() + lp::kSignalStatusOffset, block.data(), block.size());
    Post(lp::WM_MID_TDMB_SIGNAL, 0);
}

void LinkServer::LabelChanged(const std::u16string& text) {
    std::uint8_t* view = label_.view();
    // Zeroing the whole text area first leaves nothing of an earlier, longer label behind the new
    // one.
    std::memset(view, 0, lp::kLabelTextBytes);
    std::size_t units = std::min(text.size(), lp::kLabelMaxUnits);
    // If the cut would end on a high surrogate (0xD800 to 0xDBFF), that unit is dropped as well.
    if (units < text.size() && units > 0 && text[units - 1] >= 0xD800 && text[units - 1] < 0xDC00) {
        --units;  // a character is cut whole or kept whole, never half a pair
    }
    for (std::size_t i = 0; i < units; ++i) {
        // Bytes are written low byte first, whatever the host's byte order.
        view[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        view[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    Post(lp::WM_MID_TDMB_DLS, 0);
}

void LinkServer::SlideChanged(const SlideImage& slide) {
    const std::size_t bytes = slide.bgr.size();
    // The size must equal width × height × kSlideBytesPerPixel and stay within
    // kSlideMaxPixelBytes; otherwise nothing is written and nothing is posted.
    if (bytes > lp::kSlideMaxPixelBytes ||
        bytes != static_cast<std::size_t>(slide.width) * slide.height * lp::kSlideBytesPerPixel) {
        return;  // the parser never lets such a slide in
    }
    std::uint8_t* view = slide_.view();
    WriteU32(view + lp::kSlideWidthOffset, static_cast<std::uint32_t>(slide.width));
    WriteU32(view + lp::kSlideHeightOffset, static_cast<std::uint32_t>(slide.height));
    std::memcpy(view + lp::kSlidePixelsOffset, slide.bgr.data(), bytes);
    Post(lp::WM_MID_TDMB_SLS, 0);
}

void LinkServer::AudioChanged(const AudioState& audio) {
    // The listeners are optional; with none set, the changes go nowhere.
    if (audioListener_) {
        audioListener_(audio);
    }
}

void LinkServer::VideoChanged(const VideoState& video) {
    if (videoListener_) {
        videoListener_(video);
    }
}

}  // namespace midsim

// Writes the seed corpus of every fuzz target into <folder>/<target>/: a few
// small, valid inputs built with the project's own encoders and layouts, from
// which the fuzzers mutate. Run: fuzz_seeds tests/fuzz/corpus
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "channels/channel_info.h"
#include "middleware/link_protocol.h"
#include "platform/graphics/bmp_file.h"
#include "platform/window/protocol.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
namespace proto = platform::protocol;
using namespace link_protocol;

fs::path gRoot;

// Folder under which every seed lands; main sets it from its only argument before any seed
// function runs.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
    // Each target gets its own subfolder, made on demand; trunc replaces a seed of the same name,
    // so a rerun rewrites the corpus rather than growing it.
    const fs::path folder = gRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Raw object bytes in host memory order; AppendValue goes through it, so every integer seed field
// is in the host's byte order.
void Append(Bytes& to, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    to.insert(to.end(), p, p + size);
}
template <typename T>
void AppendValue(Bytes& to, T value) {
    Append(to, &value, sizeof value);
}

template <typename T>
Bytes FrameOf(const T& message, std::uint32_t seq, bool withFd = false) {
    return proto::Encode(message, seq, withFd);
}
// Encodes with sequence 1 and drops the first kHeaderSize bytes, leaving only the message body
// that the protocol and dispatch targets take.
template <typename T>
Bytes BodyOf(const T& message) {
    const Bytes frame = FrameOf(message, 1);
    return Bytes(frame.begin() + proto::kHeaderSize, frame.end());
}

// The same visible 800x480 create message is reused by the protocol, transport, dispatch and
// server seeds.
proto::CreateWindow MainWindow() {
    proto::CreateWindow create;
    create.className = u"Seed";
    create.title = u"seed window";
    create.rect = RECT{0, 0, 800, 480};
    create.visible = true;
    return create;
}

void WindowProtocolSeeds() {
    Save("window_protocol", "create_window", BodyOf(MainWindow()));
    proto::Send send;
    send.target = 2;
    send.message = 0x004A;
    send.copyData = true;
    send.dwData = 7;
    send.data = "copy data";
    Save("window_protocol", "send_copydata", BodyOf(send));
    proto::WindowList list;
    proto::WindowEntry entry;
    entry.className = u"Seed";
    entry.process = "seed";
    list.windows = {entry, entry};
    Save("window_protocol", "window_list", BodyOf(list));
    proto::LogEvent log;
    log.entry.process = "player";
    log.entry.text = u"[TDMB_IF] text";
    Save("window_protocol", "log_event", BodyOf(log));
}

// A chunk of the transport target: control byte, u16 length, the bytes.
void Chunk(Bytes& to, std::uint8_t control, const Bytes& bytes) {
    to.push_back(control);
    // The cast keeps only the low 16 bits of the size, so a chunk's bytes are expected to stay
    // under 65536.
    AppendValue<std::uint16_t>(to, static_cast<std::uint16_t>(bytes.size()));
    Append(to, bytes.data(), bytes.size());
}

void WindowTransportSeeds() {
    Bytes two;
    Chunk(two, 2, FrameOf(proto::Hello{}, 1));
    Chunk(two, 3, FrameOf(MainWindow(), 2, true));
    Save("window_transport", "hello_create", two);
    // One frame in two pieces, the descriptor with the first.
    const Bytes frame = FrameOf(MainWindow(), 3, true);
    // The frame, encoded with its descriptor flag, is cut after ten bytes: chunk 1 carries the
    // head and chunk 2 the rest.
    const Bytes head(frame.begin(), frame.begin() + 10);
    const Bytes tail(frame.begin() + 10, frame.end());
    Bytes split;
    Chunk(split, 1, head);
    Chunk(split, 2, tail);
    Save("window_transport", "split_frame", split);
}

// A frame of the dispatch target: index into the message table, control
// byte, u16 body length, the body.
template <typename T>
void DispatchFrame(Bytes& to, std::uint8_t control, const T& message) {
    // index is the message's position in KV_PROTOCOL_MESSAGES: at counts every entry and index
    // takes the count of the entry whose number is MessageId<T>::value, so the third entry gives
    // 2; a type with no entry leaves index 0.
    std::uint8_t index = 0;
    std::uint8_t at = 0;
#define KV_INDEX(name, number)                \
    if (number == proto::MessageId<T>::value) \
        index = at;                           \
    ++at;
    KV_PROTOCOL_MESSAGES(KV_INDEX)
#undef KV_INDEX
    to.push_back(index);
    to.push_back(control);
    // The body alone, since the dispatch target frames it itself with this 16-bit length.
    const Bytes body = BodyOf(message);
    AppendValue<std::uint16_t>(to, static_cast<std::uint16_t>(body.size()));
    Append(to, body.data(), body.size());
}

void WindowDispatchSeeds() {
    Bytes session;
    DispatchFrame(session, 1, MainWindow());
    DispatchFrame(session, 0, proto::RegisterMessage{u"KV_SEED_MESSAGE"});
    proto::Send send;
    send.target = 0xFFFF;  // broadcast
    send.message = 0xC000;
    DispatchFrame(session, 4, send);
    DispatchFrame(session, 2, proto::Damage{2, RECT{0, 0, 10, 10}});
    DispatchFrame(session, 0, proto::DestroyWindow{1});
    DispatchFrame(session, 0, proto::SetCapture{2});
    DispatchFrame(session, 0, proto::InjectPointer{true, 10, 10});
    DispatchFrame(session, 0, proto::InjectPointer{false, 10, 10});
    Save("window_dispatch", "session", session);
    Bytes overlay;
    DispatchFrame(overlay, 1, proto::OverlayAttach{});
    DispatchFrame(overlay, 2, proto::OverlaySet{RECT{0, 0, 100, 100}, true, true, 0x00FF00FF});
    DispatchFrame(overlay, 0, proto::Screenshot{});
    DispatchFrame(overlay, 0, proto::ReadLog{0, 10, true});
    Save("window_dispatch", "overlay", overlay);
}

// A frame of the server target: connection, control byte (descriptors
// beside it, the frame's descriptor flag, close after), index into the
// message table, u16 body length, the body.
template <typename T>
void ServerFrame(Bytes& to, std::uint8_t connection, std::uint8_t control, const T& message) {
    // The connection byte comes first; at then marks where DispatchFrame will put its index byte,
    // just before its control byte.
    to.push_back(connection);
    const std::size_t at = to.size();
    DispatchFrame(to, control, message);
    std::swap(to[at], to[at + 1]);  // control first, then the index
}

void WindowServerSeeds() {
    constexpr std::uint8_t kSealedSurface = 1;
    constexpr std::uint8_t kUnsealedSurface = 2;
    // Shift binds tighter than |, so this is 3 | 12 = 15: the low four bits all set, unlike the
    // single-value 1 and 2 above.
    constexpr std::uint8_t kStray4 = 3 | 3 << 2;
    // The higher bits are separate flags and are or-ed onto the low field, as in kSealedSurface |
    // kFlagged | kSplit = 0x31.
    constexpr std::uint8_t kFlagged = 0x10;
    constexpr std::uint8_t kSplit = 0x20;
    constexpr std::uint8_t kClose = 0x80;
    Bytes session{2, 0x3};  // two connections, both greet
    ServerFrame(session, 0, kSealedSurface | kFlagged, MainWindow());
    ServerFrame(session, 0, 0, proto::Damage{0x00010010, RECT{0, 0, 800, 480}});
    ServerFrame(session, 1, kUnsealedSurface | kFlagged, proto::OverlayAttach{});
    ServerFrame(session, 1, kSealedSurface | kFlagged | kSplit, proto::OverlayAttach{});
    session.push_back(7);  // where the split falls
    ServerFrame(session, 1, 0, proto::OverlaySet{RECT{0, 0, 100, 100}, true, true, 0x00FF00FF});
    ServerFrame(session, 0, kStray4, proto::PostsTaken{1});
    ServerFrame(session, 1, kClose, proto::Status{});
    Save("window_server", "session", session);
    Bytes sends{1, 0x1};
    ServerFrame(sends, 0, kSealedSurface | kFlagged, MainWindow());
    proto::SendTimeout send;
    send.send.target = 0x00010010;
    send.send.message = 0x0400;
    send.flags = 2;  // SMTO_ABORTIFHUNG
    // Four identical SendTimeout frames on connection 0, each with the same target, message and
    // flags.
    for (int i = 0; i < 4; ++i) {
        ServerFrame(sends, 0, 0, send);
    }
    // A message name with a newline inside it.
    ServerFrame(sends, 0, 0, proto::RegisterMessage{u"KV_SEED\nNAME"});
    Save("window_server", "sends", sends);
}

ServiceEntry Entry(const char* name, std::uint32_t khz, std::uint16_t id) {
    ServiceEntry entry{};
    // entry starts zeroed and strncpy copies at most one byte less than the field, so the name's
    // last byte stays zero; longer names are cut.
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    entry.frequencyKhz = khz;
    entry.serviceId = id;
    return entry;
}

// The reply section's header: status byte, padding, length.
Bytes ReplyHeader(std::uint8_t status, std::uint32_t length) {
    // kReplyDataOffset zero bytes, with the status and the host-order length placed at their
    // offsets; data appended after it starts exactly at the data offset.
    Bytes header(kReplyDataOffset, 0);
    header[kReplyStatusOffset] = status;
    std::memcpy(header.data() + kReplyLengthOffset, &length, sizeof length);
    return header;
}

void LinkSeeds() {
    const ServiceEntry entry = Entry("KBS1 \xC5\xD7\xB7\xB9\xBA\xF1\xC0\xFC", 175280, 0x1001);
    // The link_reply target takes the first kSignalStatusSize bytes as the signal block and the
    // rest as the reply section, so each of these seeds begins with the signal block.
    Bytes found(kSignalStatusSize, 0);
    found[kSignalLevelByte] = 5;
    // A length of exactly one entry, so the notification read of a single ServiceEntry is filled
    // exactly.
    Bytes header = ReplyHeader(1, sizeof entry);
    Append(found, header.data(), header.size());
    Append(found, &entry, sizeof entry);
    Save("link_reply", "service_found", found);
    Bytes check(kSignalStatusSize, 0);
    check[kSignalUnlockedByte] = 1;
    // Four bytes of data: the int32 -3 that follows.
    header = ReplyHeader(1, 4);
    Append(check, header.data(), header.size());
    AppendValue<std::int32_t>(check, -3);
    Save("link_reply", "check_answer", check);

    ChannelInfo table{};
    table.dmbCount = 2;
    table.dabCount = 1;
    table.dataNo = 3;
    table.dmb[0] = Entry("KBS1 TV", 175280, 0x1001);
    table.dmb[1] = Entry("\xB9\xCC\xB5\xF0\xBE\xEE", 183008, 0x1002);  // CP949 text
    table.dab[0] = Entry("Radio", 181280, 0x2001);
    // Header and table only, with no signal block in front.
    Bytes reply = ReplyHeader(1, sizeof table);
    Append(reply, &table, sizeof table);
    Save("channel_table", "two_tv_one_radio", reply);
    // The same table with counts outside any array and a length of 0xFFFFFFFF, larger than any
    // buffer, so mutation starts from values the reader must refuse or clamp.
    table.dmbCount = 1000;
    table.dabCount = -5;
    reply = ReplyHeader(1, 0xFFFFFFFF);
    Append(reply, &table, sizeof table);
    Save("channel_table", "counts_out_of_range", reply);
}

void PadSeeds() {
    Bytes pad;
    // The pad_sections target reads this u32 as its capacity pick, taken modulo
    // kSlideMaxPixelBytes + 1.
    AppendValue<std::uint32_t>(pad, 48);
    const std::u16string label = u"Now playing: 노래";
    Bytes labelBytes(kLabelSectionSize, 0);
    // Only the label's UTF-16 code units are copied; the rest of the kLabelSectionSize bytes stay
    // zero, which ends the text.
    std::memcpy(labelBytes.data(), label.data(), label.size() * 2);
    Append(pad, labelBytes.data(), labelBytes.size());
    // Slide header: width 4 and height 4, then 4*4*3 = 48 pixel bytes valued 0, 5, 10 up to 235.
    AppendValue<std::int32_t>(pad, 4);
    AppendValue<std::int32_t>(pad, 4);
    for (int i = 0; i < 4 * 4 * 3; ++i) {
        pad.push_back(static_cast<std::uint8_t>(i * 5));
    }
    Save("pad_sections", "label_and_slide", pad);
}

void SettingsSeeds() {
    // Per file: control byte (1 = present), length, bytes; then the two
    // registry values (control, type, length, bytes); then the saved values.
    Bytes settings;
    // One entry per selection file, in kFiles order: present, one byte long, the value.
    const std::uint8_t selection[] = {2, 7, 3};
    for (const std::uint8_t value : selection) {
        settings.insert(settings.end(), {1, 1, value});
    }
    // The volume and FM transmitter files, four bytes each: 7 for the volume file, 1 for the other
    // two.
    for (int file = 0; file < 3; ++file) {
        settings.insert(settings.end(), {1, 4});
        AppendValue<std::uint32_t>(settings, file == 0 ? 7 : 1);
    }
    // Control 3 sets bit 0, which makes the key, and bit 1, which writes the value.
    settings.insert(settings.end(), {3});
    AppendValue<std::uint32_t>(settings, 4);  // REG_DWORD
    settings.push_back(4);
    AppendValue<std::uint32_t>(settings, 1);
    settings.insert(settings.end(), {3});
    AppendValue<std::uint32_t>(settings, 3);  // REG_BINARY
    settings.push_back(12);
    settings.insert(settings.end(), 12, 0xFF);
    // Values for the save round trip, read one byte each: mode 1, dab 4, dmb 9, volume 6 modulo
    // kMaxVolume + 1.
    settings.insert(settings.end(), {1, 4, 9, 6});
    Save("settings_files", "all_present", settings);
    // Twelve zeros: eight clear control bytes leave every file and value absent, and the last four
    // save mode 0, which reads back as the default mode 1.
    Save("settings_files", "all_missing", Bytes(12, 0));

    // Each size byte is taken modulo kMaxData + 2, so the buffers are 10, 20, 0 and 64 bytes.
    Bytes registry = {10, 20, 0, 64};  // buffer sizes
    const std::string name = "mute state";
    registry.push_back(static_cast<std::uint8_t>(name.size()));
    Append(registry, name.data(), name.size());
    registry.push_back(0);  // the row's own name: empty
    // Bit 0 makes the row the shell's value; bit 1 clear stores the data as a blob.
    registry.push_back(1);  // the shell's value, as a blob
    AppendValue<std::uint32_t>(registry, 4);
    registry.push_back(4);
    AppendValue<std::uint32_t>(registry, 1);
    const std::string path = "HKEY_LOCAL_MACHINE\\Software\\Shell";
    // The bytes left over go to the key path parser as devctl's command-line path.
    Append(registry, path.data(), path.size());
    Save("registry_store", "mute_dword", registry);
}

Bytes FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file as bytes; a file that cannot be opened gives an empty seed.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void BmpSeeds(const fs::path& scratch) {
    // Six colours for 3x2 pixels, like the four 565 pixels for 2x2 and the six indices for 3x2
    // with a three-colour palette below.
    const std::vector<COLORREF> colours = {0x000000FF, 0x0000FF00, 0x00FF0000,
                                           0x00FFFFFF, 0x00808080, 0x00102030};
    platform::WriteBmp24(scratch / "a.bmp", 3, 2, colours);
    // The project's own bitmap writers make each file in the scratch folder, whose bytes become
    // the seed.
    Save("bmp_file", "rgb24_3x2", FileBytes(scratch / "a.bmp"));
    const std::vector<std::uint16_t> pixels565 = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    platform::WriteBmp16(scratch / "b.bmp", 2, 2, pixels565);
    Save("bmp_file", "rgb565_2x2", FileBytes(scratch / "b.bmp"));
    const std::vector<std::uint8_t> indices = {0, 1, 1, 0, 2, 2};
    platform::WriteBmp8(scratch / "c.bmp", 3, 2, indices, {0x00000000, 0x00FFFFFF, 0x000000FF});
    Save("bmp_file", "palette8_3x2", FileBytes(scratch / "c.bmp"));
}

void ScenarioSeeds() {
    // The slide path "slides/a.bmp" is the bitmap the scenario target writes beside its base
    // folder; the two ids are given as a hex string and as a number.
    const std::string text = R"({
  "name": "Seed world",
  "scan": {"emptyFrequencyMs": 600, "ensembleFrequencyMs": 1800},
  "play": {"videoStartMs": 2400, "radioStartMs": 1600, "signalPeriodMs": 1000},
  "signal": [{"ms": 3000, "level": 6, "locked": true}, {"ms": 1000, "level": 0, "locked": false}],
  "ensembles": [{
    "frequencyKhz": 181280, "name": "KBS",
    "services": [
      {"name": "KBS1 TV", "band": "tv", "id": "0x1001"},
      {"name": "Radio", "band": "radio", "id": 4098, "needsPrepare": true, "receivable": true,
       "labels": [{"text": "label", "ms": 8000}],
       "slides": [{"ms": 12000, "file": "slides/a.bmp"},
                  {"ms": 12000, "generate": {"width": 32, "height": 24, "pattern": "rings",
                                             "colours": ["#203060", "#F0C040"]}}]}
    ]
  }]
})";
    Save("scenario", "small_world.json", Bytes(text.begin(), text.end()));
}

void TextSeeds() {
    // A CP949 name with its terminator and text behind it, and UTF-8 text
    // with a character outside the BMP.
    const std::string name("KBS \xC7\xD1\xB1\xB9\0MBC", 13);
    Save("text_conversions", "hangul_name", Bytes(name.begin(), name.end()));
    const std::string utf8 = "\xE2\x96\xB6 \xEC\xB1\x84\xEB\x84\x90 \xF0\x9F\x93\xBA";
    Save("text_conversions", "utf8_text", Bytes(utf8.begin(), utf8.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the corpus folder; anything else prints usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    gRoot = argv[1];
    // Scratch folder for the bitmap writers, removed once all seeds are written.
    const fs::path scratch = fs::temp_directory_path() / "korvelin-fuzz-seeds";
    fs::create_directories(scratch);
    WindowProtocolSeeds();
    WindowTransportSeeds();
    WindowDispatchSeeds();
    WindowServerSeeds();
    LinkSeeds();
    PadSeeds();
    SettingsSeeds();
    BmpSeeds(scratch);
    ScenarioSeeds();
    TextSeeds();
    fs::remove_all(scratch);
    return 0;
}

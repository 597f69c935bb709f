/*
 * Turns a scenario's JSON text into a Scenario, checking each field and stopping at the first
 * problem with a message of the form "where: what", such as "ensemble 2 service 1: "id" is
 * missing". Reader does the field checks and writes its message into the caller's error string.
 * ParseService and ParseSlide handle the nested objects for ParseScenario, which builds into a
 * local Scenario and moves it into the caller's only once everything has passed. LoadScenarioFile
 * reads a file and resolves media and slide file names against that file's folder.
 */
#include "unit/midsim/scenario_parser.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "middleware/link_protocol.h"
#include "platform/kernel/text.h"
#include "unit/midsim/slide_image.h"

namespace midsim {

namespace {

using Json = nlohmann::json;

// Longest name the service record holds: the field less its terminator.
constexpr std::size_t kMaxNameBytes = link_protocol::kServiceNameSize - 1;
// Highest level a signal segment may give; a higher value is refused rather than clipped.
constexpr std::uint8_t kMaxSignalLevel = 6;
// A slide file larger than this is refused before it is read.
constexpr std::uintmax_t kMaxSlideFileBytes = 4 * 1024 * 1024;

// Field readers: each returns false and names the field when it is present
// but not usable; a missing optional field keeps the default.
class Reader {
public:
    // Keeps a reference to the caller's error string, so a Reader must not outlive it; each
    // failure overwrites that string.
    explicit Reader(std::string& error) : error_(error) {}

    bool Fail(const std::string& where, const std::string& what) {
        error_ = where + ": " + what;
        return false;
    }

    // Accepts a non-negative JSON integer, or a string in decimal or 0x-prefixed hexadecimal, then
    // checks it against max. Negative numbers and fractions fall to the last branch. For example
    // "0x4E21" parses to 20001, which fails with max 255 and passes with 65535. On any failure out
    // keeps its old value.
    bool Unsigned(const Json& object, const char* key, const std::string& where, std::uint64_t max,
                  std::uint64_t& out, bool required = false) {
        const auto it = object.find(key);
        if (it == object.end()) {
            return required ? Fail(where, std::string("\"") + key + "\" is missing") : true;
        }
        std::uint64_t value = 0;
        if (it->is_number_unsigned()) {
            value = it->get<std::uint64_t>();
        } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
            value = static_cast<std::uint64_t>(it->get<std::int64_t>());
        } else if (it->is_string()) {
            // Identifiers are often written in hexadecimal.
            const std::string text = it->get<std::string>();
            // A bare "0x" is too short to count as hex, so it goes to the decimal parse and fails
            // at the x. from_chars takes no sign for an unsigned type, so "-5" and "+5" are
            // refused.
            const bool hex =
                text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
            const char* first = text.data() + (hex ? 2 : 0);
            const char* last = text.data() + text.size();
            const auto result = std::from_chars(first, last, value, hex ? 16 : 10);
            // The whole text must be consumed: "12ab" stops at the a and is refused. A value past
            // 64 bits sets an error code, and an empty text is refused too.
            if (result.ec != std::errc() || result.ptr != last || first == last) {
                return Fail(where, std::string("\"") + key + "\" is not a number");
            }
        } else {
            return Fail(where, std::string("\"") + key + "\" is not a non-negative number");
        }
        if (value > max) {
            return Fail(where, std::string("\"") + key + "\" is above " + std::to_string(max));
        }
        out = value;
        return true;
    }

    // Bounds the value by T's maximum, so the cast below cannot lose bits; a std::uint16_t field
    // refuses 70000 as above 65535. Seeding value with out is what lets a missing optional field
    // keep its default.
    template <typename T>
    bool Field(const Json& object, const char* key, const std::string& where, T& out,
               bool required = false) {
        std::uint64_t value = out;
        if (!Unsigned(object, key, where, std::numeric_limits<T>::max(), value, required)) {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    // Only JSON true and false are accepted; 0, 1 or the string "true" are refused.
    bool Bool(const Json& object, const char* key, const std::string& where, bool& out) {
        const auto it = object.find(key);
        if (it == object.end()) {
            return true;
        }
        if (!it->is_boolean()) {
            return Fail(where, std::string("\"") + key + "\" is not true or false");
        }
        out = it->get<bool>();
        return true;
    }

    // Stores the JSON string as a UTF-16 string through platform::FromUtf8; length limits are left
    // to the callers.
    bool Text(const Json& object, const char* key, const std::string& where, std::u16string& out,
              bool required = false) {
        const auto it = object.find(key);
        if (it == object.end()) {
            return required ? Fail(where, std::string("\"") + key + "\" is missing") : true;
        }
        if (!it->is_string()) {
            return Fail(where, std::string("\"") + key + "\" is not a text");
        }
        out = platform::FromUtf8(it->get<std::string>());
        return true;
    }

    // out points into the parsed JSON, so it is valid only as long as that object lives. It stays
    // null when an optional list is absent, which callers test before looping.
    bool Array(const Json& object, const char* key, const std::string& where, const Json*& out,
               bool required = false) {
        out = nullptr;
        const auto it = object.find(key);
        if (it == object.end()) {
            return required ? Fail(where, std::string("\"") + key + "\" is missing") : true;
        }
        if (!it->is_array()) {
            return Fail(where, std::string("\"") + key + "\" is not a list");
        }
        out = &*it;
        return true;
    }

private:
    std::string& error_;
};

// Accepts exactly "#" followed by six hex digits, so "#FF8000" gives 0xFF8000. Short forms such as
// "#F80", colour names and non-strings are refused.
bool ParseColour(const Json& value, std::uint32_t& out) {
    if (!value.is_string()) {
        return false;
    }
    const std::string text = value.get<std::string>();
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    const auto result = std::from_chars(text.data() + 1, text.data() + 7, out, 16);
    return result.ec == std::errc() && result.ptr == text.data() + 7;
}

// A slide needs a positive "ms" and either "file", read from disk relative to baseFolder, or
// "generate", which draws a pattern. When both are present "file" is used and "generate" is not
// looked at.
bool ParseSlide(Reader& reader, const Json& item, const std::string& where,
                const std::filesystem::path& baseFolder, TimedSlide& slide, std::string& error) {
    if (!item.is_object()) {
        return reader.Fail(where, "not an object");
    }
    if (!reader.Field(item, "ms", where, slide.durationMs, true)) {
        return false;
    }
    if (slide.durationMs == 0) {
        return reader.Fail(where, "\"ms\" must be above 0");
    }
    const auto file = item.find("file");
    const auto generate = item.find("generate");
    if (file != item.end()) {
        if (!file->is_string()) {
            return reader.Fail(where, "\"file\" is not a text");
        }
        const std::filesystem::path path = baseFolder / file->get<std::string>();
        std::error_code ec;
        // The size is checked before reading, so an oversized file is refused without loading it;
        // a missing or unreadable file sets ec and gets the same message.
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > kMaxSlideFileBytes) {
            return reader.Fail(where, "cannot use the slide file " + path.string());
        }
        std::string readError;
        // ReadSlideFile's own message is kept, prefixed with the slide's position.
        if (!ReadSlideFile(path, slide.image, readError)) {
            return reader.Fail(where, readError);
        }
        return true;
    }
    if (generate == item.end() || !generate->is_object()) {
        return reader.Fail(where, "needs \"file\" or \"generate\"");
    }
    const std::string at = where + " generate";
    // 320 x 240 holds for whichever of width and height is absent. Reading them as std::uint16_t
    // refuses values above 65535 before SlideFits judges the size.
    int width = 320;
    int height = 240;
    std::uint16_t w = 320;
    std::uint16_t h = 240;
    if (!reader.Field(*generate, "width", at, w) || !reader.Field(*generate, "height", at, h)) {
        return false;
    }
    width = w;
    height = h;
    if (!SlideFits(width, height)) {
        return reader.Fail(at, "a slide of " + std::to_string(width) + " x " +
                                   std::to_string(height) + " does not fit the slide section");
    }
    SlidePattern pattern = SlidePattern::kStripes;
    if (const auto p = generate->find("pattern"); p != generate->end()) {
        // A non-string pattern becomes an empty name and so falls to the refusal below.
        const std::string name = p->is_string() ? p->get<std::string>() : "";
        if (name == "stripes") {
            pattern = SlidePattern::kStripes;
        } else if (name == "rings") {
            pattern = SlidePattern::kRings;
        } else if (name == "checks") {
            pattern = SlidePattern::kChecks;
        } else {
            return reader.Fail(at, "\"pattern\" is none of stripes, rings, checks");
        }
    }
    // Default colours as 0xRRGGBB. "colours" replaces both or fails, since a list of any length
    // other than two is refused.
    std::uint32_t background = 0x203060;
    std::uint32_t foreground = 0xF0C040;
    if (const auto c = generate->find("colours"); c != generate->end()) {
        if (!c->is_array() || c->size() != 2 || !ParseColour((*c)[0], background) ||
            !ParseColour((*c)[1], foreground)) {
            return reader.Fail(at, "\"colours\" must be two colours like \"#RRGGBB\"");
        }
    }
    slide.image = GenerateSlide(width, height, pattern, background, foreground);
    (void)error;
    return true;
}

// Requires "name", "band" and "id"; "needsPrepare", "receivable", "media", "labels" and "slides"
// are optional. Labels and slides keep their file order, and the first bad one fails the whole
// service.
bool ParseService(Reader& reader, const Json& item, const std::string& where,
                  const std::filesystem::path& baseFolder, ServiceSpec& service,
                  std::string& error) {
    if (!item.is_object()) {
        return reader.Fail(where, "not an object");
    }
    if (!reader.Text(item, "name", where, service.name, true)) {
        return false;
    }
    // The limit applies to the name's length in the ANSI code page, not its count of UTF-16 units,
    // so a few characters that each take several bytes can exceed it.
    if (platform::WideToAnsi(service.name).size() > kMaxNameBytes) {
        return reader.Fail(where, "the name is longer than " + std::to_string(kMaxNameBytes) +
                                      " bytes in the ANSI code page");
    }
    const auto band = item.find("band");
    if (band == item.end()) {
        return reader.Fail(where, "\"band\" is missing");
    }
    // The match is exact: "tv" gives the DMB band, "radio" gives DAB, and "TV" is refused.
    if (band->is_string() && band->get<std::string>() == "tv") {
        service.band = link_protocol::kBandDmb;
    } else if (band->is_string() && band->get<std::string>() == "radio") {
        service.band = link_protocol::kBandDab;
    } else {
        return reader.Fail(where, "\"band\" is neither \"tv\" nor \"radio\"");
    }
    bool needsPrepare = false;
    if (!reader.Field(item, "id", where, service.serviceId, true) ||
        !reader.Bool(item, "needsPrepare", where, needsPrepare) ||
        !reader.Bool(item, "receivable", where, service.receivable)) {
        return false;
    }
    service.check = needsPrepare ? CheckRule::kNeedsPrepare : CheckRule::kAutomatic;
    // Only named here: the file is read when the service plays, and one
    // that cannot be played leaves the generated programme on.
    if (const auto media = item.find("media"); media != item.end()) {
        // An empty name is refused because baseFolder joined with it would name the folder itself.
        if (!media->is_string() || media->get<std::string>().empty()) {
            return reader.Fail(where, "\"media\" is not a file name");
        }
        service.media = baseFolder / media->get<std::string>();
    }
    const Json* labels = nullptr;
    if (!reader.Array(item, "labels", where, labels)) {
        return false;
    }
    if (labels != nullptr) {
        // Positions in messages count from 1, so the third label fails as "... label 3".
        for (std::size_t i = 0; i < labels->size(); ++i) {
            const std::string at = where + " label " + std::to_string(i + 1);
            const Json& l = (*labels)[i];
            TimedLabel label;
            if (!l.is_object()) {
                return reader.Fail(at, "not an object");
            }
            if (!reader.Text(l, "text", at, label.text, true) ||
                !reader.Field(l, "ms", at, label.durationMs, true)) {
                return false;
            }
            // A zero duration is refused here as it is for slides and signal segments.
            if (label.durationMs == 0) {
                return reader.Fail(at, "\"ms\" must be above 0");
            }
            service.labels.push_back(std::move(label));
        }
    }
    const Json* slides = nullptr;
    if (!reader.Array(item, "slides", where, slides)) {
        return false;
    }
    if (slides != nullptr) {
        for (std::size_t i = 0; i < slides->size(); ++i) {
            TimedSlide slide;
            if (!ParseSlide(reader, (*slides)[i], where + " slide " + std::to_string(i + 1),
                            baseFolder, slide, error)) {
                return false;
            }
            service.slides.push_back(std::move(slide));
        }
    }
    return true;
}

}  // namespace

// Sections are read in a fixed order (name, scan, play, signal, ensembles), so the message names
// the first bad one in that order, wherever it sits in the file.
bool ParseScenario(std::string_view text, const std::filesystem::path& baseFolder,
                   Scenario& scenario, std::string& error) {
    // The false argument turns off exceptions, so malformed text comes back as a discarded value,
    // tested just below.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        error = "the scenario is not valid JSON";
        return false;
    }
    if (!root.is_object()) {
        error = "the scenario is not a JSON object";
        return false;
    }
    Reader reader(error);
    Scenario result;
    if (!reader.Text(root, "name", "scenario", result.name)) {
        return false;
    }
    // scan and play are optional, and keys absent inside them keep the defaults of ScanTiming and
    // PlayTiming.
    if (const auto scan = root.find("scan"); scan != root.end()) {
        if (!scan->is_object() ||
            !reader.Field(*scan, "emptyFrequencyMs", "scan", result.scan.emptyFrequencyMs) ||
            !reader.Field(*scan, "ensembleFrequencyMs", "scan", result.scan.ensembleFrequencyMs)) {
            // A failed field check has already filled error; an empty error means the section
            // itself was not an object, so that message is written here.
            return error.empty() ? reader.Fail("scan", "not an object") : false;
        }
    }
    if (const auto play = root.find("play"); play != root.end()) {
        if (!play->is_object() ||
            !reader.Field(*play, "videoStartMs", "play", result.play.videoStartMs) ||
            !reader.Field(*play, "radioStartMs", "play", result.play.radioStartMs) ||
            !reader.Field(*play, "signalPeriodMs", "play", result.play.signalPeriodMs)) {
            return error.empty() ? reader.Fail("play", "not an object") : false;
        }
        // Only signalPeriodMs must be above 0; the two start timings may be 0.
        if (result.play.signalPeriodMs == 0) {
            return reader.Fail("play", "\"signalPeriodMs\" must be above 0");
        }
    }
    const Json* signal = nullptr;
    if (!reader.Array(root, "signal", "scenario", signal)) {
        return false;
    }
    if (signal != nullptr) {
        for (std::size_t i = 0; i < signal->size(); ++i) {
            const std::string at = "signal " + std::to_string(i + 1);
            const Json& s = (*signal)[i];
            SignalSegment segment;
            if (!s.is_object()) {
                return reader.Fail(at, "not an object");
            }
            std::uint64_t level = 0;
            // Level is read with kMaxSignalLevel as its bound, so 7 is refused and the cast to
            // std::uint8_t below cannot wrap.
            if (!reader.Field(s, "ms", at, segment.durationMs, true) ||
                !reader.Unsigned(s, "level", at, kMaxSignalLevel, level, true) ||
                !reader.Bool(s, "locked", at, segment.locked)) {
                return false;
            }
            if (segment.durationMs == 0) {
                return reader.Fail(at, "\"ms\" must be above 0");
            }
            segment.level = static_cast<std::uint8_t>(level);
            result.signal.push_back(segment);
        }
    }
    const Json* ensembles = nullptr;
    // ensembles is the only required top-level key; the list may still be empty.
    if (!reader.Array(root, "ensembles", "scenario", ensembles, true)) {
        return false;
    }
    for (std::size_t i = 0; i < ensembles->size(); ++i) {
        const std::string at = "ensemble " + std::to_string(i + 1);
        const Json& e = (*ensembles)[i];
        EnsembleSpec ensemble;
        if (!e.is_object()) {
            return reader.Fail(at, "not an object");
        }
        if (!reader.Field(e, "frequencyKhz", at, ensemble.frequencyKhz, true) ||
            !reader.Text(e, "name", at, ensemble.name)) {
            return false;
        }
        // FindEnsemble returns the first match, so a second ensemble on the same frequency could
        // never be found. Only ensembles already accepted are searched, so the later duplicate is
        // the one named.
        if (result.FindEnsemble(ensemble.frequencyKhz) != nullptr) {
            return reader.Fail(
                at, "a second ensemble on " + std::to_string(ensemble.frequencyKhz) + " kHz");
        }
        const Json* services = nullptr;
        if (!reader.Array(e, "services", at, services, true)) {
            return false;
        }
        for (std::size_t j = 0; j < services->size(); ++j) {
            ServiceSpec service;
            if (!ParseService(reader, (*services)[j], at + " service " + std::to_string(j + 1),
                              baseFolder, service, error)) {
                return false;
            }
            // Identifiers need to be unique only within their ensemble; two ensembles may use the
            // same one. The later duplicate is the one named.
            for (const ServiceSpec& other : ensemble.services) {
                if (other.serviceId == service.serviceId) {
                    return reader.Fail(at + " service " + std::to_string(j + 1),
                                       "identifier used twice in the ensemble");
                }
            }
            ensemble.services.push_back(std::move(service));
        }
        result.ensembles.push_back(std::move(ensemble));
    }
    // The caller's scenario changes only here, so any failure above leaves it as it was.
    scenario = std::move(result);
    return true;
}

// Reads the whole file in binary mode so the parser gets its bytes unaltered. A parse error is
// prefixed with the file's path.
bool LoadScenarioFile(const std::filesystem::path& path, Scenario& scenario, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the scenario " + path.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Names in the file resolve against its folder: for "worlds/a.json", media "clip.ts" becomes
    // "worlds/clip.ts".
    if (!ParseScenario(text.str(), path.parent_path(), scenario, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

}  // namespace midsim

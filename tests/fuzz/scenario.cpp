// The middleware simulator's scenario file: any text is either a usable
// scenario or refused with a sentence that says why, never a crash. Slide
// files are looked up beside the scenario; one small bitmap is there.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/graphics/bmp_file.h"
#include "platform/kernel/unit.h"
#include "tests/fuzz/fuzz_support.h"
#include "unit/midsim/scenario_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    static const std::filesystem::path base = [] {
        const std::filesystem::path folder = platform::UnitRoot() / "scenario";
        std::filesystem::create_directories(folder / "slides");
        const std::vector<COLORREF> pixels(4 * 3, 0x00336699);
        platform::WriteBmp24(folder / "slides" / "a.bmp", 4, 3, pixels);
        return folder;
    }();
    midsim::Scenario scenario;
    std::string error;
    const bool parsed = midsim::ParseScenario(
        std::string_view(reinterpret_cast<const char*>(data), size), base, scenario, error);
    if (!parsed && error.empty()) {
        abort();  // a refusal always says why
    }
    return 0;
}

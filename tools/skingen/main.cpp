// skingen: draws the player's skin and writes it as bitmap resources.
//
//   skingen OUTPUT_FOLDER
//       writes <id>.bmp for every skin bitmap and 128.ico, the same bytes on
//       every run.
//   skingen --contact-sheet RESOURCE_FOLDER PNG_FILE
//       loads the written bitmaps back through the graphics library and lays
//       them out, with examples of composed screens, in one picture.
#include <cstdio>
#include <filesystem>
#include <string>

#include "contact_sheet.h"
#include "icon_file.h"
#include "skin.h"

namespace {

int Generate(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int failures = 0;
    for (const auto& bitmap : skingen::BuildSkin()) {
        const auto path = folder / (std::to_string(bitmap.id) + ".bmp");
        if (!skingen::WriteSkinBitmap(path, bitmap.picture, bitmap.bits, bitmap.transparent)) {
            std::fprintf(stderr, "skingen: cannot write %s\n", path.c_str());
            ++failures;
        }
    }
    if (!skingen::WriteIcon(folder / "128.ico", skingen::BuildIcon())) {
        std::fprintf(stderr, "skingen: cannot write the icon\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--contact-sheet") {
        return skingen::RenderContactSheet(argv[2], argv[3]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: skingen OUTPUT_FOLDER\n"
                     "       skingen --contact-sheet RESOURCE_FOLDER PNG_FILE\n");
        return 2;
    }
    return Generate(argv[1]);
}

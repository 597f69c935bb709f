// Drawing text keeps neither a face file nor fontconfig's caches mapped:
// their pages would count in the program's resident memory.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "canvas.h"

using gfxtest::Canvas;

namespace {

// The paths of the file-backed mappings of this process.
std::vector<std::string> MappedFiles() {
    std::vector<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos) {
            files.push_back(line.substr(slash));
        }
    }
    return files;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsFaceFile(const std::string& path) {
    return EndsWith(path, ".ttf") || EndsWith(path, ".ttc") || EndsWith(path, ".otf");
}

bool IsFontconfigCache(const std::string& path) {
    return path.find("fontconfig") != std::string::npos &&
           path.find(".cache-") != std::string::npos;
}

TEST(FontMemoryTest, DrawnTextLeavesNoFaceFileOrFontCacheMapped) {
    Canvas canvas(400, 60);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(255, 255, 255));
    // Regular and bold, two sizes, and a family unknown to fontconfig (our
    // system face stands in): each a face opened and glyphs loaded.
    struct Description {
        const char16_t* face;
        LONG weight;
        LONG height;
    };
    for (const Description& description :
         {Description{u"", FW_NORMAL, 16}, Description{u"", FW_BOLD, 23},
          Description{u"NoSuchFamily", FW_BOLD, -14}}) {
        LOGFONTW logFont{};
        std::char_traits<char16_t>::copy(logFont.lfFaceName, description.face,
                                         std::char_traits<char16_t>::length(description.face));
        logFont.lfWeight = description.weight;
        logFont.lfHeight = description.height;
        HFONT font = CreateFontIndirectW(&logFont);
        ASSERT_NE(font, nullptr);
        const auto before = canvas.Pixels();
        SelectObject(canvas.dc(), font);
        const std::u16string text = u"채널 목록 KBS 1TV \u25B6";
        RECT rect{0, 0, canvas.width(), canvas.height()};
        DrawTextW(canvas.dc(), text.data(), static_cast<int>(text.size()), &rect, DT_LEFT);
        EXPECT_NE(canvas.Pixels(), before) << "nothing drawn at height " << description.height;
        SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    for (const std::string& path : MappedFiles()) {
        EXPECT_FALSE(IsFaceFile(path)) << path;
        EXPECT_FALSE(IsFontconfigCache(path)) << path;
    }
}

}  // namespace

/*
 * Checks the icon-file reader on a directory built byte by byte, and the icon loader on the same
 * bytes saved as a numbered file. Each damaged copy must be refused with the output list left
 * empty, and a loaded icon is released only by DestroyIcon, and only once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/graphics/gdi.h"
#include "platform/graphics/icon_file.h"
#include "platform/graphics/resources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian: the low byte goes at at and the high byte at at + 1, so both indexes must lie
// inside b.
void PutWord(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Two words, low word first: 0x12345678 is stored as 78 56 34 12.
void PutDword(Bytes& b, std::size_t at, std::uint32_t v) {
    PutWord(b, at, static_cast<std::uint16_t>(v));
    PutWord(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A directory of one 32 x 32 image of 4 bytes, then a 0 x 0 (256) one of 2.
Bytes TwoImageIcon() {
    // A 6-byte header, two 16-byte entries at 6 and 22, then 6 data bytes: 44 in all, with the
    // first image at 38 and the second at 42.
    Bytes b(6 + 2 * 16 + 6, 0);
    // The word at 2 is the type and the word at 4 the entry count; the spoiled cases below change
    // each of them.
    PutWord(b, 2, 1);
    PutWord(b, 4, 2);
    b[6] = 32;
    b[7] = 32;
    // Within an entry, byte 0 is the width, 6 the bit count, 8 the image size and 12 its offset;
    // the second entry's width stays 0, which reads as 256.
    PutWord(b, 6 + 6, 32);
    PutDword(b, 6 + 8, 4);
    PutDword(b, 6 + 12, 38);
    PutDword(b, 22 + 8, 2);
    PutDword(b, 22 + 12, 42);
    // Each data byte equals its own offset, which is what the expected data checks.
    for (std::size_t i = 38; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(i);
    }
    return b;
}

TEST(IconFile, ReadsEveryImageAndRefusesEntriesOutsideTheFile) {
    std::vector<platform::IconImage> images;
    ASSERT_TRUE(platform::ParseIconFile(TwoImageIcon(), images));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 32);
    EXPECT_EQ(images[0].bitsPerPixel, 32);
    EXPECT_EQ(images[0].data, (Bytes{38, 39, 40, 41}));
    EXPECT_EQ(images[1].width, 256);
    EXPECT_EQ(images[1].data, (Bytes{42, 43}));

    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"cursor type", [](Bytes& b) { PutWord(b, 2, 2); }},
        {"no images", [](Bytes& b) { PutWord(b, 4, 0); }},
        {"more entries than the file holds", [](Bytes& b) { PutWord(b, 4, 3); }},
        {"image past the end", [](Bytes& b) { PutDword(b, 22 + 8, 3); }},
        {"offset past the end", [](Bytes& b) { PutDword(b, 6 + 12, 0xFFFFFFF0u); }},
        {"size that wraps", [](Bytes& b) { PutDword(b, 6 + 8, 0xFFFFFFFFu); }},
        {"truncated header", [](Bytes& b) { b.resize(5); }},
    };
    // images still holds what the first parse gave, so the empty check shows that a refusal clears
    // it.
    for (const Case& c : cases) {
        Bytes bytes = TwoImageIcon();
        c.spoil(bytes);
        EXPECT_FALSE(platform::ParseIconFile(bytes, images)) << c.what;
        EXPECT_TRUE(images.empty()) << c.what;
    }
}

TEST(IconFile, LoadIconFindsTheIdBesideTheSkinAndDestroyIconReleasesIt) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("icon-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Bytes bytes = TwoImageIcon();
    std::ofstream(folder / "128.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder / "129.ico") << "not an icon";
    // LoadIconW with id 128 finds 128.ico in the folder this variable names.
    setenv(platform::kResourceFolderVariable, folder.c_str(), 1);

    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(128));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(DeleteObject(icon));  // icons have their own release
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(129)), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(130)), nullptr);

    unsetenv(platform::kResourceFolderVariable);
    std::filesystem::remove_all(folder);
}

}  // namespace

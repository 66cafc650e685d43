/*
 * Checks PNG screenshots through real files in scratch directories. One test writes a small
 * picture and decodes it again to compare size, palette and indices, another feeds write_png input
 * it must refuse, and the last follows the names take_screenshot picks. The name search keeps its
 * position between calls, so in that last test each expected number depends on the calls before
 * it.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "gfx/screen.h"
#include "platform/screenshot.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(Screenshot, WritesTheIndicesWithThePaletteAsAPalettedPng) {
    ScratchDir dir;
    Screen *screen = screen_alloc(8, 3);
    ASSERT_NE(screen, nullptr);
    // The largest value is 23 * 11 = 253, so nothing wraps and all 24 pixels differ: a swapped row
    // or column cannot pass unnoticed.
    for (int32_t i = 0; i < 24; ++i)
        screen->pixels[i] = static_cast<uint8_t>(i * 11);
    Palette palette{};
    // 256 colours of three bytes each. The run restarts at 255 when i reaches 256, but 256 is no
    // multiple of 3, so no two colours are alike.
    for (int i = 0; i < 768; ++i)
        palette.rgb[i] = static_cast<uint8_t>(255 - i % 256);
    ASSERT_TRUE(write_png(dir.file("x.png").c_str(), screen, &palette));

    PngImage image;
    ASSERT_TRUE(read_indexed_png(dir.file("x.png"), &image));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 3);
    ASSERT_EQ(image.palette.size(), 768u);
    EXPECT_EQ(image.palette, std::vector<uint8_t>(palette.rgb, palette.rgb + 768));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(image.at(x, y), screen->pixels[y * 8 + x]) << x << "," << y;
    screen_free(screen);
}

TEST(Screenshot, RefusesWhatCannotBeWrittenAndLeavesNoFile) {
    ScratchDir dir;
    Screen *screen = screen_alloc(4, 4);
    screen_clear(screen);
    Palette palette{};
    Screen empty{0, 0, nullptr};
    EXPECT_FALSE(write_png(dir.file("e.png").c_str(), &empty, &palette));
    EXPECT_FALSE(exists(dir.file("e.png")));
    EXPECT_FALSE(write_png(dir.file("n.png").c_str(), nullptr, &palette));
    // Nothing creates the folder "none", so the file cannot be opened.
    EXPECT_FALSE(write_png(dir.file("none/x.png").c_str(), screen, &palette));
    EXPECT_FALSE(write_png(dir.path.c_str(), screen, &palette)) << "a directory is no file";
    screen_free(screen);
}

TEST(Screenshot, NamesCountUpFromTheFirstFreeNumber) {
    ScratchDir dir;
    Screen *screen = screen_alloc(4, 4);
    screen_clear(screen);
    Palette palette{};
    char name[32];
    // Names a previous run left are kept; the gaps between them are filled
    // first.
    write_file(dir.file("shot0001.png"), "old");
    // With 1 and 3 taken, the free numbers are 0, 2, then 4 onwards.
    write_file(dir.file("shot0003.png"), "old");
    ASSERT_TRUE(take_screenshot(screen, &palette, name, sizeof name));
    EXPECT_STREQ(name, "shot0000.png");
    ASSERT_TRUE(take_screenshot(screen, &palette, name, sizeof name));
    EXPECT_STREQ(name, "shot0002.png");
    ASSERT_TRUE(take_screenshot(screen, &palette, name, sizeof name));
    EXPECT_STREQ(name, "shot0004.png");
    EXPECT_EQ(read_file(dir.file("shot0001.png")), "old");
    EXPECT_EQ(read_file(dir.file("shot0003.png")), "old");
    // The search goes on from where it stopped: a name freed behind it
    // during the run is not searched for again.
    std::remove(dir.file("shot0000.png").c_str());
    ASSERT_TRUE(take_screenshot(screen, &palette, name, sizeof name));
    EXPECT_STREQ(name, "shot0005.png");
    // In another directory, where the last name taken is not, the search
    // starts again from the first number.
    ScratchDir other;
    ASSERT_TRUE(take_screenshot(screen, &palette, name, sizeof name));
    EXPECT_STREQ(name, "shot0000.png");
    // "shot0001.png" takes 13 bytes with its terminator, more than the 8 offered.
    EXPECT_FALSE(take_screenshot(screen, &palette, name, 8)) << "too small a buffer for the name";
    screen_free(screen);
}

} // namespace

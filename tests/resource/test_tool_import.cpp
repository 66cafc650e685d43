// scrapwick-tool import as a modder uses it: pictures saved by paint
// programs (their own palettes reordered, backgrounds transparent by alpha
// or by a GIF's transparent colour) come out as GIFs that the engine's own
// sprite loader and drawing show in exactly the colours drawn.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/image.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_queue.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/pixel_builder.h"
#include "support/png_builder.h"
#include "support/test_support.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The sprite palette of these tests. Most entries are one filler colour far
// from every colour drawn, so the nearest entry of each pixel is plain to
// see; entry 0 has a colour of its own that no opaque pixel may take; 70 and
// 90 are equal (the lower wins); 200 lies outside the sprite colours.
constexpr Rgb FILLER = {255, 0, 255};
constexpr Rgb ENTRY_0 = {12, 34, 56};
constexpr Rgb RED = {200, 30, 40};     // entry 5
constexpr Rgb BLUE = {20, 110, 240};   // entry 10
constexpr Rgb GREY = {128, 128, 128};  // entry 33
constexpr Rgb BLACK = {0, 0, 0};       // entry 40
constexpr Rgb GREEN = {60, 160, 60};   // entries 70 and 90
constexpr Rgb WHITE = {250, 250, 250}; // entry 127
constexpr Rgb DARK = {1, 2, 3};        // entry 200 only

std::vector<Rgb> test_palette() {
    std::vector<Rgb> entries(256, FILLER);
    for (int i = 128; i < 256; ++i)
        entries[size_t(i)] = {0, 255, 0};
    entries[0] = ENTRY_0;
    entries[5] = RED;
    entries[10] = BLUE;
    entries[33] = GREY;
    entries[40] = BLACK;
    entries[70] = GREEN;
    entries[90] = GREEN;
    entries[127] = WHITE;
    entries[200] = DARK;
    return entries;
}

std::string act_bytes(const std::vector<Rgb> &entries) {
    std::string bytes;
    for (const Rgb &c : entries)
        bytes += {char(c.r), char(c.g), char(c.b)};
    return bytes;
}

// A picture as the modder meant it: RGBA, 4 bytes a pixel.
struct Intended {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t *at(int x, int y) const {
        return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    }
};

struct ImportTest : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        std::snprintf(pack_path, sizeof pack_path, "%s", "no-such.pak");
        mkdir("data", 0755);
        write_file("data/pal.act", act_bytes(test_palette()));
    }
    void TearDown() override {
        release_sprites();
        release_background();
        for (int n = 0; n < FONT_COUNT; ++n)
            font_free(n);
        clear_sprite_queue();
        screen_free(main_screen);
        main_screen = nullptr;
        EXPECT_EQ(pak_handles_in_use(), 0);
    }

    ToolResult import(const std::string &args) {
        return run_tool_here("import " + args + " --pak no-such.pak");
    }

    // Loads the written GIF as a sprite and draws it the way a level shows
    // it: over a background whose palette the game's data/pal.act overlays,
    // onto a screen of background colour 250. Every pixel the modder made
    // opaque must show the colour drawn, every other one the background.
    void expect_engine_draws(const std::string &gif, const Intended &picture) {
        settings_defaults();
        clear_sprite_queue();
        main_screen = screen_alloc(320, 240);
        mkdir("data/bgs", 0755);
        write_file("data/bgs/bg.gif", make_simple_gif(8, 8, std::vector<uint8_t>(64, 3)));
        load_background("data/bgs/bg.gif", true);

        const uint8_t BACKDROP = 250;
        int32_t index = load_sprite(gif.c_str(), 0, 0);
        ScreenPtr screen = make_screen(picture.width + 8, picture.height + 4, BACKDROP);
        draw_sprite(4, 2, sprite_table[index], screen.get());
        for (int y = 0; y < screen->height; ++y)
            for (int x = 0; x < screen->width; ++x) {
                SCOPED_TRACE("screen pixel " + std::to_string(x) + "," + std::to_string(y));
                uint8_t drawn = screen->pixels[size_t(y) * size_t(screen->width) + size_t(x)];
                int px = x - 4, py = y - 2;
                bool inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
                if (!inside || picture.at(px, py)[3] < 128) {
                    EXPECT_EQ(drawn, BACKDROP);
                    continue;
                }
                const uint8_t *want = picture.at(px, py);
                const uint8_t *shown = &game_palette.rgb[drawn * 3];
                EXPECT_NE(drawn, 0);
                EXPECT_EQ((std::vector<int>{shown[0], shown[1], shown[2]}),
                          (std::vector<int>{want[0], want[1], want[2]}));
            }
    }
};

void put_pixel(Intended &picture, int x, int y, Rgb c, uint8_t alpha) {
    uint8_t *p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = alpha;
}

// A figure of sprite colours on a background of alpha 0 whose RGB is a
// sprite colour too (paint programs keep whatever colour was under the
// eraser), with a half-faded edge on either side of the alpha threshold.
Intended rgba_figure() {
    Intended picture;
    picture.width = 9;
    picture.height = 7;
    picture.rgba.assign(9 * 7 * 4, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            put_pixel(picture, x, y, RED, 0);
    const Rgb colours[] = {RED, BLUE, GREY, BLACK, GREEN, WHITE};
    for (int y = 1; y < 6; ++y)
        for (int x = 2; x < 7; ++x)
            put_pixel(picture, x, y, colours[(x + y) % 6], 255);
    put_pixel(picture, 1, 3, WHITE, 127); // just below the threshold: not drawn
    put_pixel(picture, 7, 3, BLACK, 128); // at it: drawn
    return picture;
}

TEST_F(ImportTest, RgbaPictureWithTransparentBackgroundDrawsItsColours) {
    Intended picture = rgba_figure();
    PngFixture png;
    png.width = picture.width;
    png.height = picture.height;
    png.colour_type = 6;
    png.samples = picture.rgba;
    write_file("figure.png", make_png(png));

    ToolResult result = import("figure.png figure.gif --strict");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "imported figure.png -> figure.gif: 63 pixels (37 transparent), 0 without an exact "
              "colour\n");
    expect_engine_draws("figure.gif", picture);
}

// An indexed PNG whose palette is in an order of its own, as ImageMagick or
// netpbm write one, with its transparent entry (tRNS) at 3 rather than 0 and
// an opaque colour at 0.
TEST_F(ImportTest, IndexedPictureWithItsOwnPaletteOrderDrawsItsColours) {
    const std::vector<Rgb> own = {BLACK, WHITE, GREEN, RED, BLUE, GREY};
    PngFixture png;
    png.width = 6;
    png.height = 4;
    png.colour_type = 3;
    for (const Rgb &c : own)
        png.palette.insert(png.palette.end(), {c.r, c.g, c.b});
    png.transparency = {255, 255, 255, 0, 255, 255};
    Intended picture;
    picture.width = 6;
    picture.height = 4;
    picture.rgba.assign(6 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            uint8_t index = uint8_t((x * 5 + y) % 6);
            png.samples.push_back(index);
            put_pixel(picture, x, y, own[index], png.transparency[index]);
        }
    write_file("figure.png", make_png(png));

    ToolResult result = import("figure.png figure.gif");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "imported figure.png -> figure.gif: 24 pixels (4 transparent), 0 without an exact "
              "colour\n");
    expect_engine_draws("figure.gif", picture);
}

// 16-bit grey with alpha, interlaced: the samples' high bytes are the colours.
TEST_F(ImportTest, SixteenBitGreyInterlacedPictureDrawsItsColours) {
    PngFixture png;
    png.width = 5;
    png.height = 5;
    png.colour_type = 4;
    png.bit_depth = 16;
    png.interlaced = true;
    Intended picture;
    picture.width = 5;
    picture.height = 5;
    picture.rgba.assign(5 * 5 * 4, 0);
    const uint8_t greys[] = {0, 128, 250};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t grey = greys[(x + 2 * y) % 3];
            uint8_t alpha = (x == y) ? 0 : 255;
            png.samples.insert(png.samples.end(), {grey, 0x7F, alpha, 0x7F});
            put_pixel(picture, x, y, {grey, grey, grey}, alpha);
        }
    write_file("figure.png", make_png(png));

    ToolResult result = import("figure.png figure.gif --strict");
    ASSERT_EQ(result.status, 0) << result.err;
    expect_engine_draws("figure.gif", picture);
}

// A GIF drawn with a palette of its own: its colours count, its transparent
// colour is clear, and so is what no image block covers.
TEST_F(ImportTest, GifWithItsOwnPaletteAndTransparentColourDrawsItsColours) {
    const std::vector<Rgb> own = {WHITE, GREEN, BLUE, RED};
    GifFixture gif;
    gif.width = 8;
    gif.height = 6;
    for (const Rgb &c : own)
        gif.global_colours.insert(gif.global_colours.end(), {c.r, c.g, c.b});
    GifFixtureBlock block;
    block.left = 1;
    block.top = 1;
    block.width = 6;
    block.height = 4;
    block.transparent = 2;
    Intended picture;
    picture.width = 8;
    picture.height = 6;
    picture.rgba.assign(8 * 6 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            uint8_t index = uint8_t((x + 3 * y) % 4);
            block.pixels.push_back(index);
            put_pixel(picture, x + 1, y + 1, own[index], index == 2 ? 0 : 255);
        }
    gif.blocks.push_back(block);
    write_file("figure.gif", make_gif(gif));

    ToolResult result = import("figure.gif out.gif --strict");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "imported figure.gif -> out.gif: 48 pixels (30 transparent), 0 without "
                          "an exact colour\n");
    expect_engine_draws("out.gif", picture);
}

// One pixel of each rule, in a row: what each becomes, and the count and
// worst distance of those without an exact colour.
PngFixture rule_row() {
    struct Cell {
        Rgb colour;
        uint8_t alpha;
    };
    const Cell cells[] = {
        {RED, 255},            // exact: 5
        {DARK, 255},           // only at 200: 40 (black) by default, distance 14
        {{23, 108, 240}, 255}, // near BLUE: 10, distance 9 + 4 = 13
        {GREEN, 255},          // at 70 and 90: 70
        {ENTRY_0, 255},        // only at 0, which is never taken: 40, distance 4436
        {RED, 100},            // faint: transparent
    };
    PngFixture png;
    png.width = 6;
    png.height = 1;
    png.colour_type = 6;
    for (const Cell &cell : cells)
        png.samples.insert(png.samples.end(),
                           {cell.colour.r, cell.colour.g, cell.colour.b, cell.alpha});
    return png;
}

std::vector<int> gif_indices(const std::string &path) {
    ReferenceImage image = reference_decode(read_file(path));
    EXPECT_TRUE(image.ok) << path;
    return std::vector<int>(image.pixels.begin(), image.pixels.end());
}

TEST_F(ImportTest, EachPixelTakesTheNearestAllowedColour) {
    write_file("row.png", make_png(rule_row()));
    struct Case {
        const char *options;
        std::vector<int> indices;
        const char *line;
    };
    const Case cases[] = {
        {"",
         {5, 40, 10, 70, 40, 0},
         "imported row.png -> row.gif: 6 pixels (1 transparent), 3 without an exact colour, "
         "worst squared distance 4436\n"},
        // All of the palette: DARK is exact at 200, and also the nearest to
        // entry 0's colour (121 + 1024 + 2809).
        {"--colours 1-255",
         {5, 200, 10, 70, 200, 0},
         "imported row.png -> row.gif: 6 pixels (1 transparent), 2 without an exact colour, "
         "worst squared distance 3954\n"},
        // Only 1-9: RED and the filler, which is the nearer to the blue
        // (232² + 108² + 15²).
        {"--colours 1-9",
         {5, 5, 1, 5, 5, 0},
         "imported row.png -> row.gif: 6 pixels (1 transparent), 4 without an exact colour, "
         "worst squared distance 65713\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        ToolResult result = import(std::string("row.png row.gif ") + c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.line);
        EXPECT_EQ(gif_indices("row.gif"), c.indices);
        // The target palette goes with the picture, for image viewers.
        ReferenceImage image = reference_decode(read_file("row.gif"));
        const std::string act = act_bytes(test_palette());
        EXPECT_EQ(image.palette, std::vector<uint8_t>(act.begin(), act.end()));
    }
}

TEST_F(ImportTest, StrictRefusesColoursOffThePaletteAndWritesNothing) {
    write_file("row.png", make_png(rule_row()));
    write_file("row.gif", "the earlier picture");
    ToolResult result = import("row.png row.gif --strict");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("'row.png': 3 pixels have no exact colour in 'data/pal.act' (worst "
                              "squared distance 4436); nothing written"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read_file("row.gif"), "the earlier picture");
    struct stat info;
    EXPECT_NE(lstat("row.gif.tmp", &info), 0);
}

// A palette given as a GIF, and a picture large and noisy enough that the
// writer's string table fills and starts again many times: giflib and the
// engine read the same colour numbers back.
TEST_F(ImportTest, LargeNoisyPictureReadsBackThroughGiflibAndTheEngine) {
    // make_simple_gif's table is gif_test_colours(256).
    write_file("target.gif", make_simple_gif(4, 1, {0, 1, 2, 3}, 256));
    const std::vector<uint8_t> colours = gif_test_colours(256);
    const int width = 301, height = 203;
    std::vector<uint8_t> noise = gif_test_pixels(width, height, 255, 11);
    PngFixture png;
    png.width = width;
    png.height = height;
    png.colour_type = 2;
    std::vector<int> expected;
    for (uint8_t n : noise) {
        int index = 1 + n;
        expected.push_back(index);
        png.samples.insert(png.samples.end(), colours.begin() + index * 3,
                           colours.begin() + index * 3 + 3);
    }
    write_file("noise.png", make_png(png));

    ToolResult result = import("noise.png noise.gif --palette target.gif --colours 1-255 --strict");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(gif_indices("noise.gif"), expected);
    Bitmap *bitmap = load_bitmap("noise.gif");
    ASSERT_NE(bitmap, nullptr) << image_failure();
    EXPECT_EQ(std::vector<int>(bitmap->pixels, bitmap->pixels + width * height), expected);
    bitmap_free(bitmap);
}

TEST_F(ImportTest, FolderOfPicturesIsImportedIntoANewFolder) {
    mkdir("frames", 0755);
    mkdir("frames/old", 0755);
    PngFixture png;
    png.width = 2;
    png.height = 1;
    png.colour_type = 2;
    png.samples = {RED.r, RED.g, RED.b, BLUE.r, BLUE.g, BLUE.b};
    write_file("frames/walk1.png", make_png(png));
    write_file("frames/old/walk0.png", make_png(png)); // subfolders are not imported
    write_file("frames/notes.txt", "not a picture");
    GifFixture gif;
    gif.width = 1;
    gif.height = 2;
    gif.global_colours = {WHITE.r, WHITE.g, WHITE.b, GREY.r, GREY.g, GREY.b};
    gif.blocks.push_back({0, 0, 1, 2, {1, 0}, false, {}, -1, 0});
    write_file("frames/Walk2.GIF", make_gif(gif));

    ToolResult result = import("frames imported");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "imported frames/Walk2.GIF -> imported/Walk2.gif: 2 pixels (0 "
                          "transparent), 0 without an exact colour\n"
                          "imported frames/walk1.png -> imported/walk1.gif: 2 pixels (0 "
                          "transparent), 0 without an exact colour\n");
    EXPECT_EQ(gif_indices("imported/walk1.gif"), (std::vector<int>{5, 10}));
    EXPECT_EQ(gif_indices("imported/Walk2.gif"), (std::vector<int>{33, 127}));
    struct stat info;
    EXPECT_NE(stat("imported/walk0.gif", &info), 0);
    EXPECT_NE(stat("imported/notes.gif", &info), 0);

    // A damaged picture among them is named; the others are still imported.
    write_file("frames/walk3.png", make_png(png).substr(0, 40));
    result = import("frames again");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("'frames/walk3.png': the PNG picture is damaged"), std::string::npos)
        << result.err;
    EXPECT_EQ(gif_indices("again/walk1.gif"), (std::vector<int>{5, 10}));
    EXPECT_EQ(gif_indices("again/Walk2.gif"), (std::vector<int>{33, 127}));
    EXPECT_NE(stat("again/walk3.gif", &info), 0);
}

TEST_F(ImportTest, BadPicturesAndPalettesAreRefusedByName) {
    PngFixture wide;
    wide.width = 4097;
    wide.height = 1;
    wide.colour_type = 0;
    wide.samples.assign(4097, 0);
    write_file("wide.png", make_png(wide));
    write_file("tall.gif", RawGif().header(8, 5000, 0).colours(2).trailer().bytes);
    write_file("empty.gif", RawGif().header(0, 4, 0).colours(2).trailer().bytes);
    // A code beyond the next free one.
    write_file("damaged.gif", RawGif()
                                  .header(4, 4, 0)
                                  .colours(2)
                                  .descriptor(0, 0, 4, 4)
                                  .image_data(2, lzw_pack_codes({4, 1, 7, 5}, 2))
                                  .trailer()
                                  .bytes);
    PngFixture fine;
    fine.width = 2;
    fine.height = 2;
    fine.colour_type = 0;
    fine.samples = {0, 128, 128, 0};
    std::string fine_png = make_png(fine);
    write_file("fine.png", fine_png);
    write_file("cut.png", fine_png.substr(0, fine_png.size() - 20));
    std::string bad_crc = fine_png;
    bad_crc[33 + 8 + 2] ^= 0x55; // inside the first IDAT's data
    write_file("crc.png", bad_crc);
    write_file("notes.png", "just some text");
    write_file("short.act", std::string(700, '\0'));

    struct Case {
        const char *args;
        const char *message;
    };
    const Case cases[] = {
        {"wide.png out.gif", "'wide.png': the picture is 4097 x 1 pixels; at most 4096 x 4096"},
        {"tall.gif out.gif", "'tall.gif': the picture is 8 x 5000 pixels; at most 4096 x 4096"},
        {"empty.gif out.gif", "'empty.gif': the picture has no size"},
        {"damaged.gif out.gif", "'damaged.gif': the GIF image data is damaged or cut short"},
        {"cut.png out.gif", "'cut.png': the PNG picture is damaged or cut short"},
        {"crc.png out.gif", "'crc.png': the PNG picture is damaged or cut short"},
        {"notes.png out.gif", "'notes.png': not a PNG or GIF picture"},
        {"missing.png out.gif", "'missing.png': no such file"},
        {"fine.png out.gif --palette short.act",
         "the palette 'short.act' is 700 bytes: a palette file holds 768 bytes"},
        {"fine.png out.gif --palette nowhere.act", "cannot open the palette 'nowhere.act'"},
        {"fine.png out.gif --colours 0-127", "--colours takes FIRST-LAST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ToolResult result = import(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        struct stat info;
        EXPECT_NE(lstat("out.gif", &info), 0);
    }

    // Without data/pal.act on disk or in the pack there is nothing to map to.
    unlink("data/pal.act");
    ToolResult result = import("fine.png out.gif");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the palette 'data/pal.act' is neither on disk nor in 'no-such.pak'"),
              std::string::npos)
        << result.err;
}

} // namespace

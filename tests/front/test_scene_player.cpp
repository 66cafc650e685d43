// Scenes and animation playback, driven headless: the scene script's
// commands, skipping, frame timing on the tick clock and on the audio clock,
// placement, the palette of the first presentation, missing files.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "core/settings.h"
#include "front/frame.h"
#include "front/scene_player.h"
#include "gfx/background.h"
#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/controls.h"
#include "platform/video.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "support/front_fixture.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "world/level_run.h"

namespace {

// Builds the four data bytes of a GIF graphic control extension. The delay is in hundredths of a
// second and stored low byte first, so a delay of 300 (0x012C) becomes 2C 01.
std::string control_block(int flags, int delay, int transparent) {
    std::string b;
    b.push_back(static_cast<char>(flags));
    b.push_back(static_cast<char>(delay & 0xFF));
    b.push_back(static_cast<char>(delay >> 8));
    b.push_back(static_cast<char>(transparent));
    return b;
}

// An 8 x 4 animation whose frames are filled with the given colours, each
// with its delay (-1: no control extension before it).
std::string animation(const std::vector<uint8_t> &colours, const std::vector<int> &delays) {
    RawGif gif;
    // The palette test rebuilds these same 256 colours with gif_test_colours(256, 11), so the two
    // argument pairs have to stay equal.
    gif.header(8, 4, 7).colours(256, 11);
    for (size_t i = 0; i < colours.size(); ++i) {
        // Both vectors are read with the same index, so delays needs at least as many entries as
        // colours.
        if (delays[i] >= 0) gif.extension(0xF9, {control_block(0, delays[i], 0)});
        gif.descriptor(0, 0, 8, 4);
        // 32 is 8 x 4, one byte per pixel of the frame. The 8 given to both calls is the LZW code
        // size and must agree between them.
        gif.image_data(8, lzw_encode(std::vector<uint8_t>(32, colours[i]), 8));
    }
    gif.trailer();
    return gif.bytes;
}

// play_scene and play_animation run their own frame loop, so the tests prepare files and held
// controls first and sample main_screen from driver.on_frame. Frames are filled with a single
// colour, so the corner pixel tells which frame is showing.
class Scenes : public ::testing::Test {
  protected:
    World world;
    FrontFiles files;
    FrameDriver driver{5}; // one tick, 5 ms, per frame

    void SetUp() override {
        settings_defaults();
        any_pressed = 0;
        debug_text[0] = '\0';
    }
    // Closes whatever output and music a test opened. An output left open would make the next
    // test's animations follow the audio clock instead of the tick clock.
    void TearDown() override { sound_exit(); }

    // Writes the script below the working directory, where the relative path given to play_scene
    // finds it.
    void scene(const std::string &path, const std::vector<std::string> &lines) {
        ContentFiles f;
        f.text(path, lines);
        f.write_files(".");
    }
};

bool music_open_now() {
    // Null pointers ask for no details; the return value alone tells whether music is open.
    return music_get_info(nullptr, nullptr) != 0;
}

std::string music_title() {
    char title[MUSIC_TEXT_SIZE] = "";
    music_get_info(nullptr, title);
    return title;
}

TEST_F(Scenes, CommandsIgnoreCaseAndUnknownWordsAreSkipped) {
    open_paused_output();
    // The number after the path is the loop flag: 1 here gives looping music, the 0 in the next
    // script does not. The unknown command carries arguments, so the whole line has to be passed
    // over, not just its first word.
    scene("data/scenes/a.txt", {"# a comment", "MUSIC data/music/remix.pmx 1", "Dance wildly 3"});
    play_scene("data/scenes/a.txt");
    EXPECT_EQ(music_title(), "remix");
    EXPECT_TRUE(music_stream.looping);

    scene("data/scenes/b.txt", {"music data/music/menu.pmx 0"});
    play_scene("data/scenes/b.txt");
    EXPECT_EQ(music_title(), "menu");
    EXPECT_FALSE(music_stream.looping);

    scene("data/scenes/c.txt", {"SiLeNcE"});
    play_scene("data/scenes/c.txt");
    EXPECT_FALSE(music_open_now());
}

TEST_F(Scenes, MissingOrEmptySceneFilesAreSkipped) {
    open_paused_output();
    // Music is started beforehand so that the end of the test can show that neither the missing
    // nor the empty script touched it.
    play_music("data/music/remix.pmx", true);
    play_scene("data/scenes/none.txt");
    scene("data/scenes/empty.txt", {});
    play_scene("data/scenes/empty.txt");
    EXPECT_TRUE(music_open_now());
    EXPECT_EQ(driver.frames, 0);
}

TEST_F(Scenes, StartSkipsTheRestButNotTheClosingSilence) {
    open_paused_output();
    ContentFiles f;
    // Two frames of 50 hundredths last 500 ms each, so a Start after two idle frames falls well
    // inside the first animation.
    f.add("data/anims/one.gif", animation({1, 1}, {50, 50}));
    f.add("data/anims/two.gif", animation({2}, {50}));
    f.write_files(".");
    scene("data/scenes/s.txt",
          {"music data/music/remix.pmx 1", "animation data/anims/one.gif 0 0",
           "music data/music/menu.pmx 1", "animation data/anims/two.gif 0 0", "silence"});
    std::vector<int> corner;
    std::string title_after_skip;
    driver.on_frame = [&](int) {
        corner.push_back(main_screen->pixels[0]);
        // Overwritten in each frame, so it keeps the title of the last frame shown. It cannot be
        // read after play_scene, because the closing silence has shut the music by then.
        title_after_skip = music_title();
    };
    driver.idle(2).hold(CONTROL_START);
    play_scene("data/scenes/s.txt");

    ASSERT_FALSE(corner.empty());
    for (int c : corner)
        EXPECT_EQ(c, 1) << "the second animation never shows";
    EXPECT_EQ(title_after_skip, "remix") << "the music change after the skip is ignored";
    EXPECT_FALSE(music_open_now()) << "the closing silence still runs";
}

TEST_F(Scenes, ResultsOfPlayAnimation) {
    ContentFiles f;
    // Without control extensions the two frames take 10 ms each, which keeps the runs that play to
    // the end short.
    f.add("data/anims/one.gif", animation({1, 2}, {-1, -1}));
    f.write_files(".");
    EXPECT_EQ(play_animation("data/anims/missing.gif", 0, 0), ANIMATION_MISSING);
    // A missing file must be noticed before a frame is presented.
    EXPECT_EQ(driver.frames, 0);
    EXPECT_EQ(play_animation("data/anims/one.gif", 0, 0), ANIMATION_DONE);
    // The control is down from the start, so this run is cut short at once. Each later hold sets
    // up the play_animation call right after it.
    driver.hold(CONTROL_ATTACK);
    EXPECT_EQ(play_animation("data/anims/one.gif", 0, 0), ANIMATION_SKIPPED);
    // Esc skips too; a direction does not.
    driver.hold(CONTROL_ESC);
    EXPECT_EQ(play_animation("data/anims/one.gif", 0, 0), ANIMATION_SKIPPED);
    driver.hold(CONTROL_LEFT);
    EXPECT_EQ(play_animation("data/anims/one.gif", 0, 0), ANIMATION_DONE);
}

TEST_F(Scenes, AMissingAnimationLetsTheNextLineRun) {
    open_paused_output();
    scene("data/scenes/s.txt",
          {"animation data/anims/missing.gif 0 0", "music data/music/menu.pmx 1"});
    play_scene("data/scenes/s.txt");
    // A missing animation is not a skip: had it counted as one, this music command would have been
    // ignored.
    EXPECT_EQ(music_title(), "menu");
}

TEST_F(Scenes, FramesKeepTheirDelayOnTheTickClock) {
    // 10 hundredths = 100 ms = 20 frames of 5 ms; without a control
    // extension a frame lasts 10 ms = 2 frames.
    struct Case {
        std::vector<int> delays;
        std::vector<int> frames_each;
        uint32_t first_wait;
    };
    // In the last row the delays of 3, 25 and 1 hundredths are 30, 250 and 10 ms, or 6, 50 and 2
    // frames of 5 ms. first_wait is the first frame's duration less the 5 ms that one frame takes:
    // 100 - 5 = 95, 10 - 5 = 5 and 30 - 5 = 25.
    const Case cases[] = {
        {{10, 10, 10}, {20, 20, 20}, 95},
        {{-1, -1, -1}, {2, 2, 2}, 5},
        {{3, 25, 1}, {6, 50, 2}, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.delays[0]) + " " + std::to_string(c.delays[1]));
        ContentFiles f;
        f.add("data/anims/t.gif", animation({1, 2, 3}, c.delays));
        f.write_files(".");
        std::vector<int> corner;
        driver.on_frame = [&](int) { corner.push_back(main_screen->pixels[0]); };
        // The driver outlives the loop, so the waits of the previous case would otherwise still be
        // at the front.
        driver.waits.clear();
        EXPECT_EQ(play_animation("data/anims/t.gif", 0, 0), ANIMATION_DONE);
        // Indexed directly by colour, 1 to 3, with entry 0 unused. The two assertions below keep a
        // wrong pixel from indexing outside the vector.
        std::vector<int> counts(4, 0);
        for (int colour : corner) {
            ASSERT_GE(colour, 1);
            ASSERT_LE(colour, 3);
            counts[static_cast<size_t>(colour)] += 1;
        }
        EXPECT_EQ(counts[1], c.frames_each[0]);
        EXPECT_EQ(counts[2], c.frames_each[1]);
        EXPECT_EQ(counts[3], c.frames_each[2]);
        ASSERT_FALSE(driver.waits.empty());
        EXPECT_EQ(driver.waits.front(), c.first_wait) << "the rest of the frame's time is waited";
    }
}

TEST_F(Scenes, TheAudioClockPacesFramesWhileTheOutputRuns) {
    open_paused_output();
    ContentFiles f;
    f.add("data/anims/t.gif", animation({1, 2}, {10, 10}));
    f.write_files(".");
    std::vector<int> corner;
    driver.on_frame = [&](int) {
        corner.push_back(main_screen->pixels[0]);
        // 20 ms of output per frame, while the tick clock moves 5 ms.
        sound_system.frames_output.fetch_add(882);
    };
    EXPECT_EQ(play_animation("data/anims/t.gif", 0, 0), ANIMATION_DONE);
    int first = 0, second = 0;
    for (int c : corner)
        (c == 1 ? first : second) += 1;
    // 100 ms at 20 ms per frame makes 5 frames. The tick clock, at 5 ms per frame, would have
    // given 20.
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 5);
}

TEST_F(Scenes, TheAudioClockGivesWayWhenTheOutputCloses) {
    open_paused_output();
    ContentFiles f;
    f.add("data/anims/t.gif", animation({1, 2}, {10, 10}));
    f.write_files(".");
    int frames = 0;
    driver.on_frame = [&](int) {
        // The output closes during the third frame, so that frame is already timed by the tick
        // clock. The two animation frames of 100 ms need 200 / 5 = 40 frames, and with the two
        // that stood still the total is 42.
        if (++frames == 3) sound_stop(); // the tick clock takes over
    };
    EXPECT_EQ(play_animation("data/anims/t.gif", 0, 0), ANIMATION_DONE);
    // Two frames on a still audio clock, then 5 ms a frame up to 200 ms.
    EXPECT_EQ(frames, 42);
}

TEST_F(Scenes, FramesArePlacedAtTheOffsetOnAFreshBlackBackground) {
    ContentFiles f;
    f.add("data/anims/t.gif", animation({4}, {1}));
    f.write_files(".");
    scene("data/scenes/s.txt", {"animation data/anims/t.gif 50 10"});
    release_background();
    background_screen = screen_alloc(320, 240);
    // Colour 9 fills the old background, so any of it that survived would show in the pixels
    // expected to be 0 around the animation.
    std::memset(background_screen->pixels, 9, 320 * 240);
    play_scene("data/scenes/s.txt");
    ASSERT_NE(background_screen, nullptr);
    const Screen *s = driver.last_frame.get();
    // Pixels are indexed as y * 320 + x. An 8 x 4 frame at (50, 10) covers x 50 to 57 and y 10 to
    // 13, so the checks take its first and last pixel and the neighbours to the left, below and
    // above.
    EXPECT_EQ(s->pixels[10 * 320 + 49], 0);
    EXPECT_EQ(s->pixels[10 * 320 + 50], 4);
    EXPECT_EQ(s->pixels[13 * 320 + 57], 4);
    EXPECT_EQ(s->pixels[14 * 320 + 50], 0);
    EXPECT_EQ(s->pixels[9 * 320 + 50], 0);
}

TEST_F(Scenes, TheFirstPresentationShowsTheAnimationsPaletteWithBlackAtZero) {
    ContentFiles f;
    f.add("data/anims/t.gif", animation({4}, {1}));
    f.write_files(".");
    // Neutral gamma and brightness let the file's colours reach the display unchanged, which the
    // byte comparison below relies on.
    settings.gamma = 0;
    settings.brightness = 0;
    std::vector<uint8_t> colours = gif_test_colours(256, 11);
    // The counter runs on from earlier uploads, so only its growth during the call means anything.
    uint32_t uploads_before = palette_uploads();
    EXPECT_EQ(play_animation("data/anims/t.gif", 0, 0), ANIMATION_DONE);
    EXPECT_GT(palette_uploads(), uploads_before);
    const Palette *shown = display_palette();
    EXPECT_EQ(shown->rgb[0], 0);
    EXPECT_EQ(shown->rgb[1], 0);
    EXPECT_EQ(shown->rgb[2], 0);
    // The comparison starts at byte 3, after the three bytes of colour 0. That colour is forced to
    // black whatever the file says, while the other 255 must match.
    EXPECT_EQ(std::vector<uint8_t>(shown->rgb + 3, shown->rgb + 768),
              std::vector<uint8_t>(colours.begin() + 3, colours.end()));
}

} // namespace

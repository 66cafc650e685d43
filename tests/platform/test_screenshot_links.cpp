// Screenshots are made in the working directory, where a mod may have put a
// link under the next free name: it is skipped like any taken name, and what
// it leads to is never created or written.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "gfx/screen.h"
#include "platform/screenshot.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

// Each case in a process of its own: the search remembers where it stopped.
void expect_link_skipped(bool target_exists) {
    ScratchDir dir;
    if (target_exists) write_file("victim.png", "not a screenshot");
    ASSERT_EQ(symlink("victim.png", "shot0000.png"), 0);
    Screen *screen = screen_alloc(4, 2);
    ASSERT_NE(screen, nullptr);
    screen_clear(screen);
    Palette palette{};
    char name[32];
    bool taken = take_screenshot(screen, &palette, name, sizeof name);
    screen_free(screen);
    ASSERT_TRUE(taken);
    EXPECT_STREQ(name, "shot0001.png");
    if (target_exists) {
        EXPECT_EQ(read_file("victim.png"), "not a screenshot");
    } else {
        EXPECT_EQ(access("victim.png", F_OK), -1) << "the link's target was created";
    }
    struct stat st;
    ASSERT_EQ(lstat("shot0000.png", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
    PngImage png;
    ASSERT_TRUE(read_indexed_png("shot0001.png", &png));
    EXPECT_EQ(png.width, 4);
    EXPECT_EQ(png.height, 2);
}

TEST(ScreenshotLinks, ADanglingLinkAtTheNextNameIsSkippedAndItsTargetNeverMade) {
    expect_link_skipped(false);
}

TEST(ScreenshotLinks, ALinkToAFileAtTheNextNameIsSkippedAndTheFileLeftAlone) {
    expect_link_skipped(true);
}

} // namespace

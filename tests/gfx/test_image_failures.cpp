// Why an image did not load, in the words the error messages add: a missing
// file, a file that is no GIF, damaged data, a picture without a size or too
// big to hold, a path too long, no file handle free. The store's fatal
// message carries the reason after its own text.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/globals.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "resource/pak.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

// The tests compare these texts in full, so a change of wording in the loader has to be made here
// too. The sprite store test at the end spells two of them out again inside its messages.
constexpr const char *MISSING = "no file of that name in the pack or on disk";
constexpr const char *NOT_GIF = "the file is not a GIF image";
constexpr const char *DAMAGED = "the GIF image data is damaged or cut short";

// The files usually carry ".gif" while the path does not, so most cases also go through the
// appended name.
struct FailureCase {
    const char *name;
    std::vector<PackEntry> files; // written on disk
    std::string path;             // asked for
    const char *reason;
    bool as_screen = false; // load_screen instead of load_bitmap
};

// A GIF ends with a one byte trailer, and the byte before it closes the image data. Dropping six
// bytes therefore also takes four from the data itself.
std::string cut_gif() {
    std::string gif = tiny_gif(8, 8);
    return gif.substr(0, gif.size() - 6); // inside the image data
}

// Only the width is 0. The 1x1 block and the trailer are well formed, so the reason has to be the
// size and not damaged data.
std::string sizeless_gif() {
    return RawGif()
        .header(0, 4, 1)
        .colours(4)
        .descriptor(0, 0, 1, 1)
        .image_data(2, lzw_encode({1}, 2))
        .trailer()
        .bytes;
}

// Even with the width rounded down to 65532, a screen of this size needs 4,294,639,620 bytes.
// There is no image block, because the size must be refused before any decoding.
std::string huge_gif() {
    return RawGif().header(65535, 65535, 1).colours(4).trailer().bytes;
}

TEST(ImageFailure, EachFailureSaysWhatHappened) {
    const FailureCase cases[] = {
        {"missing", {}, "pics/none", MISSING},
        {"missing_with_other_files", {{"pics/nonex.gif", tiny_gif(2, 2)}}, "pics/none", MISSING},
        {"text_of_the_name", {{"pics/note", "just words"}}, "pics/note", NOT_GIF},
        {"text_with_gif_extension", {{"pics/note.gif", "GIF? no"}}, "pics/note", NOT_GIF},
        {"cut_short", {{"pics/cut.gif", cut_gif()}}, "pics/cut", DAMAGED},
        {"no_size",
         {{"pics/flat.gif", sizeless_gif()}},
         "pics/flat",
         "the GIF header gives the picture no size"},
        {"narrower_than_a_screen",
         {{"pics/thin.gif", tiny_gif(3, 2)}},
         "pics/thin",
         "the picture is narrower than 4 pixels, the least a screen holds",
         true},
        {"too_big_for_a_screen",
         {{"pics/huge.gif", huge_gif()}},
         "pics/huge",
         "not enough memory for a picture of its size",
         true},
        {"path_too_long",
         {},
         std::string(IMAGE_PATH_LIMIT, 'p'),
         "the path is too long: images are found by paths of up to 123 characters"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const PackEntry &f : c.files) {
            ContentFiles one;
            one.add(f.name, f.bytes).write_files();
        }
        // The two size cases need the screen loader: a bitmap accepts a width of 3, and caps the
        // huge picture at 4096 a side instead of refusing it.
        if (c.as_screen) {
            EXPECT_EQ(load_screen(c.path.c_str(), nullptr), nullptr);
        } else {
            EXPECT_EQ(load_bitmap(c.path.c_str()), nullptr);
        }
        EXPECT_STREQ(image_failure(), c.reason);
        EXPECT_EQ(pak_handles_in_use(), 0);
    }
}

// The failed load comes first so that there is a reason to clear. Cleared means an empty string,
// not a null pointer, which EXPECT_STREQ would tell apart.
TEST(ImageFailure, ASuccessClearsTheReason) {
    ScratchDir dir;
    ContentFiles files;
    files.gif("pics/ok.gif", 4, 2).write_files();
    EXPECT_EQ(load_bitmap("pics/none"), nullptr);
    EXPECT_STREQ(image_failure(), MISSING);
    Bitmap *bitmap = load_bitmap("pics/ok");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_STREQ(image_failure(), "");
    bitmap_free(bitmap);
    Screen *screen = load_screen("pics/ok", nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(image_failure(), "");
    screen_free(screen);
}

TEST(ImageFailure, NoFreeHandleIsNotAMissingFile) {
    ScratchDir dir;
    ContentFiles files;
    files.gif("pics/ok.gif", 3, 2).add("held", "x").write_files();
    std::vector<int> held;
    // Opening the same small file repeatedly takes a new handle each time, until the whole table
    // is used up.
    for (int i = 0; i < PAK_HANDLES; ++i)
        held.push_back(pak_open("held", pack_path));
    // Without a full table the load below would succeed, and the test would say nothing about
    // handles.
    ASSERT_EQ(pak_handles_in_use(), PAK_HANDLES);
    EXPECT_EQ(load_bitmap("pics/ok"), nullptr);
    EXPECT_STREQ(image_failure(), "every file handle is in use");
    // The handles are shared by the whole process, so they must be given back before another test
    // opens a file.
    for (int handle : held)
        pak_close(handle);
}

// The message is made of the path as asked for, without ".gif", then the store's fixed text, then
// the reason in brackets.
TEST(ImageFailure, TheSpriteStoreNamesTheFileAndTheReason) {
    ScratchDir dir;
    ContentFiles files;
    files.add("sprites/note.gif", "not a picture").write_files();
    struct Case {
        const char *path, *message;
    } cases[] = {
        {"sprites/none",
         "Unable to load file 'sprites/none' (may be out of memory) (no file of that name in "
         "the pack or on disk)"},
        {"sprites/note",
         "Unable to load file 'sprites/note' (may be out of memory) (the file is not a GIF image)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fatal_message_of([&] { load_sprite(c.path, 0, 0); }), c.message);
    // A load that ends in a fatal error must not leave a half made entry counted in the store.
    EXPECT_EQ(sprite_count, 0u);
}

} // namespace

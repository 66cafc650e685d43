// Hostile scripts: lines around the 511-character limit of the reader, and
// content files that run into the tables' limits (frames per animation,
// the animation pool, panel positions). Each gives the documented partial
// result or its own fatal message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/globals.h"
#include "gfx/sprite.h"
#include "resource/script.h"
#include "support/level_builder.h"
#include "support/test_support.h"

namespace {

struct HostileScript : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        std::snprintf(pack_path, sizeof pack_path, "%s", "none.pak");
        reset_content();
    }
    void TearDown() override {
        script_abandon_open();
        reset_content();
    }
};

TEST_F(HostileScript, LinesAroundTheLengthLimit) {
    // "name " and a word filling the rest of a line of `length` characters;
    // only the first 511 characters of a line are split into arguments.
    struct Case {
        int length;
        int word_kept;
    } cases[] = {{510, 505}, {511, 506}, {512, 506}, {513, 506}, {2000, 506}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string line = "name " + std::string(size_t(c.length - 5), 'q');
        write_file("s.txt", line + "\nhealth 3 # after\n" + line + "\r\nlast");
        ScriptText script = script_read_file("s.txt", SCRIPT_MESSAGES_MODEL_FILE);
        int32_t at = 0;
        EXPECT_STREQ(script_arg(script.text, at, 0), "name");
        EXPECT_EQ(std::string(script_arg(script.text, at, 1)),
                  std::string(size_t(c.word_kept), 'q'));
        EXPECT_STREQ(script_arg(script.text, at, 2), "");
        at = script_next_line(script.text, script.size, at);
        EXPECT_STREQ(script_arg(script.text, at, 0), "health");
        EXPECT_EQ(script_arg_number(script.text, at, 1), 3);
        EXPECT_STREQ(script_arg(script.text, at, 2), "");
        at = script_next_line(script.text, script.size, at);
        EXPECT_EQ(std::string(script_arg(script.text, at, 1)).size(), size_t(c.word_kept));
        at = script_next_line(script.text, script.size, at);
        EXPECT_STREQ(script_arg(script.text, at, 0), "last");
        EXPECT_GE(script_next_line(script.text, script.size, at), script.size);
        script_release(script);
    }
}

TEST_F(HostileScript, ArgumentsSplitAtTheLimitStartNoNewWordBeyondIt) {
    // A second argument that would begin at character 511 or later is never
    // seen; one that begins at 510 is cut to its first character.
    for (int first : {508, 509}) {
        SCOPED_TRACE(first);
        std::string line = std::string(size_t(first), 'a') + " bcd";
        write_file("s.txt", line);
        ScriptText script = script_read_file("s.txt", SCRIPT_MESSAGES_MODEL_FILE);
        EXPECT_EQ(std::string(script_arg(script.text, 0, 1)),
                  std::string("bcd").substr(0, size_t(511 - first - 1)));
        script_release(script);
    }
    write_file("s.txt", std::string(510, 'a') + " b");
    ScriptText script = script_read_file("s.txt", SCRIPT_MESSAGES_MODEL_FILE);
    EXPECT_STREQ(script_arg(script.text, 0, 1), "");
    script_release(script);
}

std::vector<std::string> model_lines(int anims, int frames_each) {
    std::vector<std::string> lines = {"name many"};
    for (int a = 0; a < anims; ++a) {
        lines.push_back(a % 2 ? "anim walk" : "anim idle");
        for (int f = 0; f < frames_each; ++f)
            lines.push_back("frame img/f");
    }
    return lines;
}

TEST_F(HostileScript, ModelLimitsOfFramesAndAnimations) {
    struct Case {
        const char *label;
        int anims, frames;
        const char *fatal; // null: loads
        int numframes;     // frames of the last animation
    } cases[] = {
        {"32 frames", 1, 32, nullptr, 32},
        {"33 frames: the 33rd is dropped", 1, 33, nullptr, 32},
        {"100 frames", 1, 100, nullptr, 32},
        {"500 animations", 500, 0, nullptr, 0},
        {"501 animations", 501, 0, "Not enough memory for animations!", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        reset_content();
        ContentFiles files;
        files.model("chars/many.txt", model_lines(c.anims, c.frames));
        files.write_files();
        cache_model("many", "chars/many.txt");
        std::string message = fatal_message_of([] { load_model("many"); });
        script_abandon_open();
        if (c.fatal) {
            EXPECT_EQ(message, c.fatal);
            EXPECT_EQ(animation_count, 500);
            continue;
        }
        ASSERT_EQ(message, "(no fatal error)");
        const Model *model = find_model("many");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(animation_count, c.anims);
        const Animation *last = model->animations[c.anims % 2 ? ANIM_IDLE : ANIM_WALK];
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->frame_count, c.numframes);
        // Every "frame" line loads its picture, dropped frames included.
        EXPECT_EQ(sprite_count, uint32_t(c.anims * c.frames));
    }
}

TEST_F(HostileScript, LevelOrderStopsAtOneThousandPositions) {
    struct Case {
        std::vector<int> letters_per_line;
        int numorder;
    } cases[] = {
        {{500, 500}, 1000},
        {{500, 501}, 1000},
        {{500, 500, 1}, 1000},
        {{200, 200, 200, 200, 200, 200}, 1000},
    };
    for (const Case &c : cases) {
        reset_content();
        std::vector<std::string> lines = {"panel img/p", "panel img/q"};
        for (int n : c.letters_per_line) {
            std::string letters;
            for (int i = 0; i < n; ++i)
                letters.push_back("AbaB"[i % 4]);
            lines.push_back("order " + letters);
        }
        ContentFiles files;
        add_level(files, "levels/long.txt", lines);
        files.write_files();
        EXPECT_EQ(fatal_message_of([] { load_level("levels/long.txt"); }), "(no fatal error)");
        ASSERT_NE(current_level, nullptr);
        EXPECT_EQ(current_level->numorder, c.numorder);
        // Position 1000 is the fourth letter of a group of "AbaB" on every line.
        EXPECT_EQ(current_level->order[999], 1);
    }
}

} // namespace

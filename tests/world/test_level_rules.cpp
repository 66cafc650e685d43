// What a level file's lines do once the level is under way: the "music" line
// starts its tune, looping, the moment it is read; and an entry's "map"
// recolours what the entry brings in, down to the sprite request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "core/settings.h"
#include "gfx/sprite_queue.h"
#include "platform/audio.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "support/level_fixture.h"
#include "support/music_builder.h"
#include "world/entity.h"

namespace {

struct LevelRules : ::testing::Test {
    LevelFixture run;
    void SetUp() override {
        settings_defaults();
        run.world.add(enemy_model("Thug"))
            .add(bare_model("Hero", "player"))
            .add(bare_model("Coin", "item"))
            .add(bare_model("Crate", "obstacle"));
        run.world.load();
    }
    void TearDown() override { settings_defaults(); }
    // One panel of 256 pixels, 8 positions, then the test's lines. Each load
    // writes its own level file (the fixture keeps the first of a path).
    const Level &load(const std::vector<std::string> &lines, bool with_panels = true) {
        std::vector<std::string> all;
        if (with_panels) all = panel_lines(1, "AAAAAAAA");
        all.insert(all.end(), lines.begin(), lines.end());
        std::vector<PackEntry> &files = run.files().files;
        std::erase_if(files, [](const PackEntry &f) { return f.name == RUN_LEVEL_FILE; });
        LevelImages images;
        images.panel_width = 256;
        return run.load(all, images);
    }
};

// ---------------------------------------------------------------------------
// "music"

// The tunes need an open output; it stays paused, so only the stream's own
// state tells what plays.
struct LevelMusic : LevelRules {
    void SetUp() override {
        LevelRules::SetUp();
        ASSERT_EQ(sound_start(), 1);
        audio_pause();
        settings.music_enabled = 1;
        for (const char *name : {"stage", "other"}) {
            MusicFileHeader header;
            header.title = std::string("Tune ") + name;
            run.files().add(std::string("music/") + name + ".pmx",
                            music_file(header, std::string(4000, '\x21')));
        }
    }
    void TearDown() override {
        music_stop();
        sound_stop();
        LevelRules::TearDown();
    }
    static std::string playing_title() {
        char title[MUSIC_TEXT_SIZE] = "";
        if (!music_get_info(nullptr, title)) return "(none)";
        return title;
    }
};

TEST_F(LevelMusic, TheMusicLineStartsItsTuneLooping) {
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        bool music_on;
        const char *playing;
    } cases[] = {
        {"first line", {"music music/stage.pmx", "spawn Thug", "at 0"}, true, "Tune stage"},
        {"after the entries", {"spawn Thug", "at 0", "music music/other.pmx"}, true, "Tune other"},
        {"the later of two",
         {"music music/stage.pmx", "music music/other.pmx"},
         true,
         "Tune other"},
        {"no music line", {"spawn Thug", "at 0"}, true, "(none)"},
        {"music switched off", {"music music/stage.pmx"}, false, "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        music_stop();
        settings.music_enabled = c.music_on ? 1 : 0;
        load(c.lines);
        EXPECT_EQ(playing_title(), c.playing);
        if (music_get_info(nullptr, nullptr)) {
            EXPECT_TRUE(music_stream.looping);
        }
    }
}

TEST_F(LevelMusic, TheTunePlaysFromItsLineEvenWhenALaterLineEndsTheLoad) {
    struct Case {
        std::vector<std::string> lines;
        const char *message;
    } cases[] = {
        {{"music music/stage.pmx", "teleport 3"}, "Command 'teleport' not understood!"},
        {{"music music/stage.pmx", "spawn Nobody"},
         "Fatal: no cache entry for 'Nobody' (no model named 'Nobody' is loaded or listed in "
         "data/models.txt; the nearest are 'Coin', 'Hero' and 'Crate')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        music_stop();
        EXPECT_EQ(fatal_message_of([&] { load(c.lines); }), c.message);
        EXPECT_EQ(playing_title(), "Tune stage");
        EXPECT_TRUE(music_stream.looping);
    }
    // A file without any "order" line is refused only after its last line.
    music_stop();
    EXPECT_EQ(fatal_message_of([&] {
                  load({"panel data/panels/p0", "music music/stage.pmx"}, false);
              }),
              "Level error: level has no panels");
    EXPECT_EQ(playing_title(), "Tune stage");
}

// ---------------------------------------------------------------------------
// "map"

struct LevelMaps : LevelRules {
    // Seven tables of its own for every model, each mapping every colour to
    // one value, so a wrong table shows in any pixel.
    void SetUp() override {
        LevelRules::SetUp();
        int colour = 10;
        for (const char *name : {"Thug", "Coin", "Crate"}) {
            Model *model = find_model(name);
            ASSERT_NE(model, nullptr) << name;
            for (RemapTable *&slot : model->remaps) {
                slot = new RemapTable; // released with the model
                for (uint8_t &entry : slot->map)
                    entry = static_cast<uint8_t>(colour);
                ++colour;
            }
        }
    }
    static Entity *named(const std::string &name) {
        for (Entity &e : entity_pool)
            if (e.exists && name == e.name) return &e;
        return nullptr;
    }
};

TEST_F(LevelMaps, AnEntrysMapRecoloursWhatItBringsIn) {
    struct Case {
        const char *alias;
        const char *model;
        const char *map_line; // "" for none
        int z;
        int slot; // the model's table shown, -1 for its own colours
    } cases[] = {
        {"RedThug", "Thug", "map 2", 171, 1},  {"LastThug", "Thug", "map 7", 172, 6},
        {"PlainThug", "Thug", "", 173, -1},    {"NoSuchMap", "Thug", "map 8", 174, -1},
        {"GoldCoin", "Coin", "map 1", 176, 0}, {"DarkCrate", "Crate", "map 3", 177, 2},
    };
    std::vector<std::string> lines;
    for (const Case &c : cases) {
        lines.push_back(std::string("spawn ") + c.model);
        lines.push_back(std::string("alias ") + c.alias);
        if (c.map_line[0]) lines.push_back(c.map_line);
        lines.push_back("coords 400 " + std::to_string(c.z) + " 0");
        lines.push_back("at 0");
    }
    load(lines);
    run.standing_player("Hero", 5000.0f);
    run.progress(2);

    clear_sprite_queue();
    queue_entities();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alias);
        Entity *e = named(c.alias);
        ASSERT_NE(e, nullptr);
        const RemapTable *expected = c.slot < 0 ? nullptr : e->model->remaps[c.slot];
        EXPECT_EQ(e->remap, expected);
        // The frame draws it through that table.
        std::vector<SpriteQueueEntry> drawn = queued_at_depth(uint32_t(c.z));
        ASSERT_EQ(drawn.size(), 1u);
        if (expected) {
            EXPECT_EQ(drawn[0].method, SPRITE_REMAP);
            EXPECT_EQ(drawn[0].table, expected);
        } else {
            EXPECT_EQ(drawn[0].method, SPRITE_PLAIN);
        }
    }
    clear_sprite_queue();
}

} // namespace

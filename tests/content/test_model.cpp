// Model files: defaults, every command's effect on the record, the pending
// frame settings and what "anim" resets, and the fatal messages.
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/model.h"
#include "content/model_list.h"
#include "gfx/sprite.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

constexpr const char *HERO_FILE = "models/hero.txt";

// Models, animations, sprites and the list of known names are global, so they are emptied before
// and after each test. Tests that loop over cases have to do the same between rounds, and also
// replace `files`, which outlives a call to load().
class ModelFile : public ::testing::Test {
  protected:
    ScratchDir dir;
    ContentFiles files;

    void SetUp() override { reset_content(); }
    void TearDown() override { reset_content(); }

    // Writes the fixture with the hero's model file, knows it as "Hero" and
    // loads it; returns the first loaded model.
    Model *load(const std::vector<std::string> &lines) {
        // A hero file the test has put in the fixture itself wins over `lines`, which are then
        // ignored. The same check means a second load() in one test would reuse the first call's
        // text unless `files` is replaced first.
        if (!files.has(HERO_FILE)) files.model(HERO_FILE, lines);
        files.write_files();
        cache_model("Hero", HERO_FILE);
        load_model("Hero");
        // The hero is slot 0 even when its file loads other models, because a model takes its slot
        // when its file starts to be read. A test that loads some other model before calling
        // load() would get that one back instead.
        return loaded_models[0];
    }

    // Runs the same steps as load() but expects them to end in a fatal error, and returns its
    // text. The tables keep what was loaded up to the failure, so a test can still look at the
    // counts afterwards.
    std::string load_error(const std::vector<std::string> &lines) {
        return fatal_message_of([&] { load(lines); });
    }

    // Looks up an animation without risking a null dereference: a missing one is recorded as a
    // failure and an empty record is returned, so the remaining checks still run. ASSERT_NE would
    // not compile here, as it needs a function returning void, and the record is static so that
    // the reference outlives the call.
    const Animation &anim(const Model *model, int32_t id) {
        static const Animation none{};
        const Animation *a = model->animations[id];
        EXPECT_NE(a, nullptr) << "animation " << id;
        return a ? *a : none;
    }
};

// Unset references differ in their default: `icon` is -1 because 0 is the index of a real sprite,
// while `die_sound` starts at 0 and becomes -1 when a sample fails to load.
TEST_F(ModelFile, NameAndHealthOnlyLeaveEveryOtherDefault) {
    Model *m = load({"name Hero", "health 75"});
    EXPECT_STREQ(m->name, "Hero");
    EXPECT_EQ(m->health, 75);
    for (int32_t i = 0; i < MAX_ANIMS; ++i) EXPECT_EQ(m->animations[i], nullptr) << i;
    for (RemapTable *r : m->remaps) EXPECT_EQ(r, nullptr);
    EXPECT_EQ(m->icon, -1);
    EXPECT_FLOAT_EQ(m->speed, 1.0f);
    EXPECT_EQ(m->type, 0);
    EXPECT_EQ(m->subtype, 0);
    EXPECT_EQ(m->die_sound, 0);
    EXPECT_EQ(m->score, 0);
    EXPECT_EQ(m->shadow, 0);
    EXPECT_EQ(m->secret, 0);
    EXPECT_EQ(animation_count, 0);
}

// The alphabet has 26 letters and the name stops at T, the twentieth. Command words are matched in
// either case ("NAME", "Health"), and a negative health is stored as given.
TEST_F(ModelFile, PlainValueCommandsAndNameCutToTwentyCharacters) {
    Model *m = load({"NAME ABCDEFGHIJKLMNOPQRSTUVWXYZ", "score 500", "secret 1", "shadow 3",
                     "Health -4"});
    EXPECT_STREQ(m->name, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(m->score, 500);
    EXPECT_EQ(m->secret, 1);
    EXPECT_EQ(m->shadow, 3);
    EXPECT_EQ(m->health, -4);
}

// `argument` is the text put after "speed "; an empty one tests the command with nothing behind
// it.
struct SpeedCase {
    const char *argument;
    float speed;
};

TEST_F(ModelFile, SpeedCountsTenthsWithinHalfAndThirty) {
    const SpeedCase cases[] = {{"3", 0.5f},  {"400", 30.0f}, {"15", 1.5f}, {"10", 1.0f},
                               {"5", 0.5f},  {"300", 30.0f}, {"-20", 0.5f}, {"", 0.5f},
                               {"77", 7.7f}};
    for (const SpeedCase &c : cases) {
        reset_content();
        // Without a new fixture load() would find the hero file of the previous round and never
        // write this round's line. The reset above is needed as well, since "Hero" would otherwise
        // still be loaded.
        files = ContentFiles{};
        Model *m = load({"name Hero", std::string("speed ") + c.argument});
        EXPECT_FLOAT_EQ(m->speed, c.speed) << "speed " << c.argument;
    }
}

// The expected types are single bits (1, 2, 4, 8, 16), with 0 for "none".
struct TypeCase {
    const char *word;
    int32_t type;
};

TEST_F(ModelFile, TypeWordsIgnoreCase) {
    const TypeCase cases[] = {{"PLAYER", 1}, {"enemy", 2}, {"Item", 4},    {"obstacle", 8},
                              {"steamer", 16}, {"none", 0}, {"NoNe", 0}};
    for (const TypeCase &c : cases) {
        reset_content();
        files = ContentFiles{};
        // The line "type enemy" comes first so that "none" has something to undo: a "none" that
        // did nothing would leave 2, not the default 0. It also shows that a later type replaces
        // an earlier one instead of being added to its bits.
        Model *m = load({"name Hero", "type enemy", std::string("type ") + c.word});
        EXPECT_EQ(m->type, c.type) << c.word;
    }
}

// The icon is the first picture loaded, so it gets sprite index 0, which is why 0 cannot stand for
// "no icon".
TEST_F(ModelFile, SubtypeBikerAndIcon) {
    Model *m = load({"name Hero", "subtype BIKER", "icon sprites/icon"});
    EXPECT_EQ(m->subtype, MODEL_SUBTYPE_BIKER);
    EXPECT_EQ(m->icon, 0);
    EXPECT_EQ(sprite_count, 1u);
}

// The first animation sets each value away from its default and the second sets none, so the
// checks on "fall" prove both the defaults and that nothing leaks across "anim". Frame settings
// use -1 for "not set" because frame 0 is a real frame.
TEST_F(ModelFile, AnimationDefaultsAndItsOwnSettings) {
    Model *m = load({"name Hero", "anim attack1", "loop 1", "range 5 40", "throwframe 2",
                     "shootframe 3", "jumpframe 1", "frame f/a", "anim fall", "frame f/b"});
    const Animation &a = anim(m, ANIM_ATTACK1);
    EXPECT_EQ(a.loop, 1);
    EXPECT_EQ(a.range_min, 5);
    EXPECT_EQ(a.range_max, 40);
    EXPECT_EQ(a.throw_frame, 2);
    EXPECT_EQ(a.shoot_frame, 3);
    EXPECT_EQ(a.jump_frame, 1);
    const Animation &b = anim(m, ANIM_FALL);
    EXPECT_EQ(b.loop, 0);
    EXPECT_EQ(b.range_min, -10);
    EXPECT_EQ(b.range_max, 80);
    EXPECT_EQ(b.throw_frame, -1);
    EXPECT_EQ(b.shoot_frame, -1);
    EXPECT_EQ(b.jump_frame, -1);
    EXPECT_EQ(b.sound_id, -1);
    EXPECT_EQ(b.sound_frame, 0);
    EXPECT_EQ(b.frame_count, 1);
}

// Animation records are taken from the pool in the order of the "anim" lines, here the order of
// the ids. ANIM_UNUSED has no keyword and writes no line, so each id above it sits one place lower
// in the pool: the id right after it is found at index ANIM_UNUSED.
TEST_F(ModelFile, EveryKeywordFillsItsSlot) {
    std::vector<std::string> lines = {"name Hero"};
    for (int32_t id = 0; id < MAX_ANIMS; ++id)
        if (animation_keyword(id)) lines.push_back(std::string("anim ") + animation_keyword(id));
    Model *m = load(lines);
    for (int32_t id = 0; id < MAX_ANIMS; ++id) {
        if (id == ANIM_UNUSED) EXPECT_EQ(m->animations[id], nullptr);
        else EXPECT_EQ(m->animations[id], animation_pool[id < ANIM_UNUSED ? id : id - 1]) << id;
    }
    EXPECT_EQ(animation_id_of("FreeSpecial"), ANIM_FREESPECIAL);
    EXPECT_EQ(animation_id_of("jumpattack2"), ANIM_JUMPATTACK2);
    EXPECT_EQ(animation_id_of(""), -1);
}

// A delay stays pending until the next "delay" line, even across "anim": "jump" has no line of its
// own and still gets the delay of "walk". The argument 5 is stored as 10. Frames defined before
// the first "delay" have 0, and an explicit 0 ends the carrying over.
TEST_F(ModelFile, DelayCarriesOverAndCountsHundredths) {
    Model *m = load({"name Hero", "anim idle", "frame f/1", "anim walk", "delay 5", "frame f/1",
                     "frame f/2", "frame f/3", "anim jump", "frame f/4", "anim land", "delay 0",
                     "frame f/5"});
    EXPECT_EQ(anim(m, ANIM_IDLE).delays[0], 0);
    const Animation &walk = anim(m, ANIM_WALK);
    ASSERT_EQ(walk.frame_count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(walk.delays[i], 10) << i;
    EXPECT_EQ(anim(m, ANIM_JUMP).delays[0], 10);
    EXPECT_EQ(anim(m, ANIM_LAND).delays[0], 0);
}

// The file gives left, top, width and height in image coordinates; the record holds four edges
// relative to the offset. Left is 20 - 40 = -20, top is 10 - 90 = -80, right is -20 + 40 = 20 and
// bottom is -80 + 80 = 0. The box stays in force for the second frame without being repeated.
TEST_F(ModelFile, BodyBoxIsMeasuredFromTheOffset) {
    Model *m = load({"name Hero", "anim idle", "offset 40 90", "bbox 20 10 40 80", "frame f/1",
                     "frame f/2", "anim walk", "frame f/3"});
    const Animation &idle = anim(m, ANIM_IDLE);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(idle.bbox_on[n], 1);
        EXPECT_EQ(idle.bboxes[n][0], -20);
        EXPECT_EQ(idle.bboxes[n][1], -80);
        EXPECT_EQ(idle.bboxes[n][2], 20);
        EXPECT_EQ(idle.bboxes[n][3], 0);
    }
    // "anim" resets the box and the offset.
    EXPECT_EQ(anim(m, ANIM_WALK).bbox_on[0], 0);
}

// A width or height of 0 switches the box off, and the stored edges are then 0, not the 5 5 from
// the line. The fourth frame shows that such a line also ends a box that was in force for the
// frame before.
TEST_F(ModelFile, ZeroSizedBodyBoxGivesNoBox) {
    Model *m = load({"name Hero", "anim idle", "bbox 5 5 0 10", "frame f/1", "bbox 5 5 10 0",
                     "frame f/2", "bbox 5 5 10 10", "frame f/3", "bbox 0 0 0 0", "frame f/4"});
    const Animation &a = anim(m, ANIM_IDLE);
    EXPECT_EQ(a.bbox_on[0], 0);
    EXPECT_EQ(a.bbox_on[1], 0);
    EXPECT_EQ(a.bbox_on[2], 1);
    EXPECT_EQ(a.bbox_on[3], 0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.bboxes[0][c], 0);
}

// The attack box is converted like the body box: left 50 - 10 = 40, top 30 - 20 = 10, right 40 +
// 20 = 60, bottom 10 + 10 = 20. The last two arguments are damage and power. "anim" clears the
// box, the damage and the move but leaves the power pending.
TEST_F(ModelFile, AttackPersistsAcrossFramesAndKeepsPowerAndKindAcrossAnim) {
    Model *m = load({"name Hero", "anim attack1", "offset 10 20", "attack 50 30 20 10 8 1",
                     "move 3", "frame f/1", "frame f/2", "anim attack2", "frame f/3",
                     "attack 0 0 0 0 0 0", "frame f/4"});
    const Animation &a = anim(m, ANIM_ATTACK1);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(a.attack_boxes[n][0], 40) << n;
        EXPECT_EQ(a.attack_boxes[n][1], 10) << n;
        EXPECT_EQ(a.attack_boxes[n][2], 60) << n;
        EXPECT_EQ(a.attack_boxes[n][3], 20) << n;
        EXPECT_EQ(a.attack_damage[n], 8) << n;
        EXPECT_EQ(a.attack_power[n], 1) << n;
        EXPECT_EQ(a.attack_kind[n], ATTACK_KIND_PLAIN) << n;
        EXPECT_EQ(a.moves[n], 3) << n;
        // animation_box() numbers the attack boxes from MAX_FRAMES up, so this index must reach
        // the right edge 60 of the attack box of frame n; no body box was set that could supply
        // it.
        EXPECT_EQ(animation_box(&a, MAX_FRAMES + n)[2], 60) << n;
    }
    const Animation &b = anim(m, ANIM_ATTACK2);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(b.attack_boxes[0][c], 0);
    EXPECT_EQ(b.attack_damage[0], 0);
    EXPECT_EQ(b.attack_power[0], 1); // power outlives "anim"
    EXPECT_EQ(b.moves[0], 0);        // move does not
    EXPECT_EQ(b.attack_power[1], 0); // until the next attack line
}

// `line` is the whole command; `kind` and `power` are what it must leave on the frame.
struct AttackKindCase {
    const char *line;
    int32_t kind;
    int32_t power;
};

// "blast" and "burn" take no power argument and set it to 1, while "attack" stores its sixth
// argument as it is (5 stays 5) and reads a missing one as 0. With no offset the box 1 2 3 4 has
// its right edge at 1 + 3 = 4 and its bottom at 2 + 4 = 6.
TEST_F(ModelFile, BlastAndBurnKnockDownWithTheirKind) {
    const AttackKindCase cases[] = {{"blast 1 2 3 4 9", ATTACK_KIND_BLAST, 1},
                                    {"burn 1 2 3 4 9", ATTACK_KIND_BURN, 1},
                                    {"attack 1 2 3 4 9 0", ATTACK_KIND_PLAIN, 0},
                                    {"attack 1 2 3 4 9 5", ATTACK_KIND_PLAIN, 5},
                                    {"attack 1 2 3 4 9", ATTACK_KIND_PLAIN, 0}};
    for (const AttackKindCase &c : cases) {
        reset_content();
        files = ContentFiles{};
        Model *m = load({"name Hero", "anim special", c.line, "frame f/1", "anim throw", "frame f/2"});
        const Animation &a = anim(m, ANIM_SPECIAL);
        EXPECT_EQ(a.attack_kind[0], c.kind) << c.line;
        EXPECT_EQ(a.attack_power[0], c.power) << c.line;
        EXPECT_EQ(a.attack_damage[0], 9) << c.line;
        EXPECT_EQ(a.attack_boxes[0][2], 4) << c.line;
        EXPECT_EQ(a.attack_boxes[0][3], 6) << c.line;
        // Kind and power carry into the next animation.
        EXPECT_EQ(anim(m, ANIM_THROW).attack_kind[0], c.kind) << c.line;
        EXPECT_EQ(anim(m, ANIM_THROW).attack_power[0], c.power) << c.line;
    }
}

// The sound frame is the number of frames defined so far, which is the zero-based index of the
// next one: 2 after two frames, 0 straight after "anim". A sample that cannot be loaded gives -1
// and does not stop the load.
TEST_F(ModelFile, SoundBelongsToTheFrameDefinedNext) {
    Model *m = load({"name Hero", "anim attack3", "frame f/1", "frame f/2", "sound none.wav",
                     "frame f/3", "anim pain", "sound none.wav", "diesound missing.wav"});
    EXPECT_EQ(anim(m, ANIM_ATTACK3).sound_frame, 2);
    EXPECT_EQ(anim(m, ANIM_ATTACK3).sound_id, -1); // missing sample: silent
    EXPECT_EQ(anim(m, ANIM_PAIN).sound_frame, 0);
    EXPECT_EQ(m->die_sound, -1);
}

// Neither a missing path nor one of 300 characters is fatal. The -1 in `die_sound` shows that the
// line was handled, since an untouched model has 0 there.
TEST_F(ModelFile, EmptyAndOverlongSoundPathsGiveNoSound) {
    Model *m = load({"name Hero", "anim idle", "sound", "diesound " + std::string(300, 'a')});
    EXPECT_EQ(anim(m, ANIM_IDLE).sound_id, -1);
    EXPECT_EQ(m->die_sound, -1);
}

// The last frame must keep its delay of 0: writing the surplus frame over slot 31 would bring the
// pending delay with it. The 33 sprites show that each "frame" line makes its own sprite, even for
// the same picture, and that the image is loaded before the frame is dropped.
TEST_F(ModelFile, ThirtyThirdFrameIsIgnoredButItsImageLoads) {
    std::vector<std::string> lines = {"name Hero", "anim walk"};
    for (int i = 0; i < 32; ++i) lines.push_back("frame f/a");
    lines.push_back("delay 7");
    lines.push_back("frame f/b");
    Model *m = load(lines);
    const Animation &a = anim(m, ANIM_WALK);
    EXPECT_EQ(a.frame_count, 32);
    EXPECT_EQ(a.delays[31], 0);
    EXPECT_EQ(sprite_count, 33u);
}

TEST_F(ModelFile, FrameSpritesFollowTheOffset) {
    // A 4x4 opaque frame with its hot spot at (3, 2): the sprite keeps it.
    Model *m = load({"name Hero", "anim idle", "offset 3 2", "frame f/a"});
    // A frame holds an index into sprite_table, not a pointer to the sprite.
    const Sprite *s = sprite_table[anim(m, ANIM_IDLE).sprites[0]];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->centre_x, 3);
    EXPECT_EQ(s->centre_y, 2);
}

// The second "anim" takes a fresh record, and the model's slot then points to it, so the first two
// frames are not added to. The replaced record still occupies its place in the pool, hence a count
// of 2.
TEST_F(ModelFile, SecondAnimOfANameReplacesTheFirst) {
    Model *m = load({"name Hero", "anim idle", "frame f/1", "frame f/2", "ANIM IDLE", "frame f/3"});
    EXPECT_EQ(m->animations[ANIM_IDLE], animation_pool[1]);
    EXPECT_EQ(anim(m, ANIM_IDLE).frame_count, 1);
    EXPECT_EQ(animation_count, 2);
}

// The sums leave the 32-bit range and are held at its ends. The left edge would be 2000000000 +
// 2000000000, which becomes INT32_MAX; the top would be -2000000000 - 2000000000, which becomes
// INT32_MIN. Wrapping round would flip the sign of an edge.
TEST_F(ModelFile, HugeNumbersSaturateInsteadOfOverflowing) {
    Model *m = load({"name Hero", "anim idle", "delay 2000000000", "offset -2000000000 2000000000",
                     "bbox 2000000000 -2000000000 2000000000 5", "attack 2000000000 0 2000000000 1 1",
                     "frame f/1"});
    const Animation &a = anim(m, ANIM_IDLE);
    EXPECT_EQ(a.delays[0], INT32_MAX);
    EXPECT_EQ(a.bboxes[0][0], INT32_MAX);
    EXPECT_EQ(a.bboxes[0][1], INT32_MIN);
    EXPECT_EQ(a.bboxes[0][2], INT32_MAX);
    EXPECT_EQ(a.attack_boxes[0][2], INT32_MAX);
    // The frame's hot spot is held at a size no image reaches.
    EXPECT_EQ(sprite_table[a.sprites[0]]->centre_x, -(1 << 24));
    EXPECT_EQ(sprite_table[a.sprites[0]]->centre_y, 1 << 24);
}

// The pictures are compared pixel by pixel: each base colour maps to the colour at the same place
// in the other picture. Both base pixels are 5, so the later one decides and 5 becomes 9, not 7;
// colours the base does not use map to themselves. The red picture is smaller than the base, and
// its one pixel maps 5 to 3. Each "remap" line fills the next slot.
TEST_F(ModelFile, RemapMapsColoursOfTheBaseImage) {
    files.gif("remap/base", 2, 1, {5, 5}).gif("remap/blue", 2, 1, {7, 9});
    files.gif("remap/red", 1, 1, {3});
    Model *m = load({"name Hero", "remap remap/base remap/blue", "remap remap/base remap/red"});
    ASSERT_NE(m->remaps[0], nullptr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(m->remaps[0]->map[i], i == 5 ? 9 : i) << i;
    ASSERT_NE(m->remaps[1], nullptr);
    EXPECT_EQ(m->remaps[1]->map[5], 3);
    EXPECT_EQ(m->remaps[2], nullptr);
}

// A different second name simply takes over, and the old one can no longer be found. Repeating the
// same name is fatal instead, as the table of messages below checks.
TEST_F(ModelFile, NameGivenTwiceWithAnotherValueReplacesIt) {
    Model *m = load({"name Hero", "name Champion"});
    EXPECT_STREQ(m->name, "Champion");
    EXPECT_EQ(find_model("Hero"), nullptr);
}

// Loading also uses up the known entry, so the count of known models falls to 0. Later requests,
// in whatever case, must be answered from the loaded models.
TEST_F(ModelFile, ALoadedModelIsReadOnce) {
    load({"name Hero", "health 3"});
    std::remove(HERO_FILE); // a second read would fail
    load_model("HERO");
    load_model("hero");
    EXPECT_EQ(model_count, 1);
    EXPECT_EQ(known_model_count, 0);
}

// The inner file has its own current animation and its own line arguments. If they were shared,
// "frame f/h" would land in the knife's "idle" and the hero's would stay empty. The hero keeps
// slot 0 because its reading began first.
TEST_F(ModelFile, NestedLoadRunsBeforeTheNextLine) {
    files.model("models/knife.txt", {"name Knife", "anim idle", "frame f/k", "health 2"});
    cache_model("Knife", "models/knife.txt");
    Model *m = load({"name Hero", "anim idle", "load Knife", "frame f/h", "health 9"});
    ASSERT_EQ(model_count, 2);
    EXPECT_EQ(loaded_models[1], find_model("knife"));
    EXPECT_EQ(find_model("Knife")->health, 2);
    // The outer file goes on with its own animation and arguments.
    EXPECT_EQ(m->health, 9);
    EXPECT_EQ(anim(m, ANIM_IDLE).frame_count, 1);
    EXPECT_EQ(known_model_count, 0);
}

TEST_F(ModelFile, CommentsBlankLinesAndCrLfAreTolerated) {
    // The text covers CRLF endings, lines holding nothing but blanks, tabs as separators and a
    // comment directly behind a number ("12#x" reads as 12). The last line has no line end, so the
    // second frame is counted only if an unterminated line is read too.
    files.add(HERO_FILE, "# a hero\r\n\r\nname Hero # named\r\n\t health\t12#x\r\n   \r\nanim idle\r\n"
                         "frame f/1\r\nframe f/1");
    // The hero file was added as raw text, so the picture it names has to be made by hand.
    files.gif("f/1", 4, 4);
    Model *m = load({});
    EXPECT_EQ(m->health, 12);
    EXPECT_EQ(anim(m, ANIM_IDLE).frame_count, 2);
}

// `message` is the complete text, compared exactly, not a part to search for.
struct ErrorCase {
    std::vector<std::string> lines;
    std::string message;
};

// Words are quoted as the file spells them ("JumpFrame", "R/SKIN"), although they are matched
// without regard to case. The row of eight "remap" lines fills the seven slots and fails on the
// eighth.
TEST_F(ModelFile, FatalMessagesNameTheirArguments) {
    const std::string p = HERO_FILE;
    const ErrorCase cases[] = {
        {{"name Hero", "icon i/1", "icon i/2"},
         "Error: model '" + p + "' has multiple icons defined"},
        {{"name Hero", "type hero"}, "Model '" + p + "' has invalid type: 'hero'"},
        {{"name Hero", "type"}, "Model '" + p + "' has invalid type: ''"},
        {{"name Hero", "subtype car"}, "Model '" + p + "' has invalid subtype: 'car'"},
        // What went wrong follows, naming the picture that did not load.
        {{"name Hero", "remap r/skin R/SKIN"},
         "Failed to create colourmap from images\n\t'r/skin'\nand\n\t'R/SKIN'. (the two paths "
         "name the same picture)"},
        {{"name Hero", "remap r/missing r/other"},
         "Failed to create colourmap from images\n\t'r/missing'\nand\n\t'r/other'. (the picture "
         "'r/missing': no file of that name in the pack or on disk)"},
        {{"name Hero", "remap r/skin r/other"},
         "Failed to create colourmap from images\n\t'r/skin'\nand\n\t'r/other'. (the picture "
         "'r/other': no file of that name in the pack or on disk)"},
        {{"name Hero", "remap r/skin r/note"},
         "Failed to create colourmap from images\n\t'r/skin'\nand\n\t'r/note'. (the picture "
         "'r/note': the file is not a GIF image)"},
        {{"name Hero", "remap r/skin r/blue", "remap r/skin r/blue", "remap r/skin r/blue",
          "remap r/skin r/blue", "remap r/skin r/blue", "remap r/skin r/blue",
          "remap r/skin r/blue", "remap r/skin r/blue"},
         "Failed to create colourmap from images\n\t'r/skin'\nand\n\t'r/blue'. (all 7 colour "
         "maps of the model are made already)"},
        {{"name Hero", "fly 3"}, "Command 'fly' not understood in file '" + p + "'!"},
        {{"name Hero", "anim dance"}, "Invalid animation name 'dance'"},
        {{"name Hero", "loop 1"}, "Can't set loop: no animation specified!"},
        {{"name Hero", "range 1 2"}, "Cannot set range: no animation!"},
        {{"name Hero", "frame f/1"}, "Cannot add frame: animation not specified!"},
        {{"name Hero", "throwframe 1"},
         "Can't set throwframe: no animation specified in file '" + p + "'!"},
        {{"name Hero", "shootframe 1"},
         "Can't set shootframe: no animation specified in file '" + p + "'!"},
        {{"name Hero", "JumpFrame 1"},
         "Can't set JumpFrame: no animation specified in file '" + p + "'!"},
        {{"name Hero", "sound s.wav"},
         "Can't set sound: no animation specified in file '" + p + "'!"},
        {{"name Hero", "name Hero"}, "Duplicate model name 'Hero'"},
        {{"name Hero", "name HERO"}, "Duplicate model name 'HERO'"},
        {{"name Hero", "anim idle", "frame f/none"},
         "Unable to load file 'f/none' (may be out of memory)"
         " (no file of that name in the pack or on disk)"},
    };
    for (const ErrorCase &c : cases) {
        reset_content();
        files = ContentFiles{};
        // The size is checked first because many rows have just two lines. Putting the text in
        // beforehand makes load() skip its own model writer, which would have made the picture
        // that this row needs to be absent.
        if (c.lines.size() > 2 && c.lines[2] == "frame f/none") {
            files.text(HERO_FILE, c.lines); // no image made for it
        }
        // The pictures for the "remap" rows are made here. "r/missing" and "r/other" are left out
        // on purpose, and "r/note" exists but is no GIF, so that the row fails on its content and
        // not on its absence.
        files.gif("r/skin", 1, 1);
        files.gif("r/blue", 1, 1);
        files.add("r/note", "not a picture");
        EXPECT_EQ(load_error(c.lines), c.message) << c.lines.back();
    }
}

// The two are listed under different names, so the clash appears when the inner file reaches its
// "name" line. "hero" and "Hero" count as the same name, and the message quotes the second
// spelling.
TEST_F(ModelFile, TwoFilesWithTheSameNameAreRefused) {
    files.model("models/twin.txt", {"name hero"});
    cache_model("Twin", "models/twin.txt");
    EXPECT_EQ(fatal_message_of([&] {
                  load({"name Hero", "load Twin"});
              }),
              "Duplicate model name 'hero'");
}

// The two failures come in order: a name that is not known at all, then a known name whose file is
// absent. A file that cannot be opened takes up no model slot.
TEST_F(ModelFile, MissingFilesAndEntries) {
    EXPECT_EQ(fatal_message_of([] { load_model("Ghost"); }),
              "Fatal: no cache entry for 'Ghost' (no model named 'Ghost' is loaded or listed in "
              "data/models.txt)");
    cache_model("Ghost", "models/ghost.txt");
    EXPECT_EQ(fatal_message_of([] { load_model("Ghost"); }),
              "Unable to open file 'models/ghost.txt' (no file of that name in the pack or on "
              "disk)");
    EXPECT_EQ(model_count, 0);
}

// load() lists the file as "Hero" while its "name" line says otherwise; from then on the model
// answers to the name in the file.
TEST_F(ModelFile, ModelListedUnderAnotherNameIsLoadedUnderItsOwn) {
    Model *m = load({"name Champion"});
    EXPECT_EQ(find_model("Champion"), m);
    // The listed name is gone with its known entry: the message says what became of it.
    EXPECT_EQ(fatal_message_of([] { load_model("Hero"); }),
              "Fatal: no cache entry for 'Hero' (data/models.txt lists it with the file "
              "'models/hero.txt', whose \"name\" line calls the model 'Champion')");
}

// Each file asks for the other before giving its own name, so the search through the loaded models
// cannot find the one being read. Without a separate check for files in progress the two would go
// on opening each other.
TEST_F(ModelFile, LoadChainBackToAModelBeingReadIsRefused) {
    files.model("models/a.txt", {"load B", "name A"});
    files.model("models/b.txt", {"load A", "name B"});
    files.write_files();
    cache_model("A", "models/a.txt");
    cache_model("B", "models/b.txt");
    EXPECT_EQ(fatal_message_of([] { load_model("A"); }),
              "Model 'A' is loaded again by a chain of \"load\" commands while its file "
              "'models/a.txt' is being read");
    // A file that loads itself by its listed name before its "name" line.
    reset_content();
    files = ContentFiles{};
    EXPECT_EQ(load_error({"load Hero", "name Hero"}),
              "Model 'Hero' is loaded again by a chain of \"load\" commands while its file "
              "'models/hero.txt' is being read");
}

// Once the "name" line has been read the model can be found, so the request counts as already
// loaded and reading goes on with the next line. The order of the two lines is what separates this
// from the refused case above.
TEST_F(ModelFile, LoadingItselfAfterItsNameIsHarmless) {
    Model *m = load({"name Hero", "load hero", "health 4"});
    EXPECT_EQ(model_count, 1);
    EXPECT_EQ(m->health, 4);
}

// The limit counts "anim" lines, not slots in use: the model ends up with a single "idle", yet the
// replaced records still fill the pool. One more line is fatal and leaves the count unchanged.
TEST_F(ModelFile, FiveHundredAnimationsAndNoMore) {
    std::vector<std::string> lines = {"name Hero"};
    for (int i = 0; i < MAX_ANIMATIONS; ++i) lines.push_back("anim idle");
    load(lines);
    EXPECT_EQ(animation_count, MAX_ANIMATIONS);
    reset_content();
    files = ContentFiles{};
    lines.push_back("anim walk");
    EXPECT_EQ(load_error(lines), "Not enough memory for animations!");
    EXPECT_EQ(animation_count, MAX_ANIMATIONS);
}

// The limit is checked when a further model is loaded, not when it is listed, so cache_model()
// still accepts "Last".
TEST_F(ModelFile, HundredModelsAndNoMore) {
    for (int i = 0; i < MAX_MODELS; ++i) {
        std::string path = "models/m" + std::to_string(i) + ".txt";
        files.model(path, {"name M" + std::to_string(i)});
    }
    files.model("models/last.txt", {"name Last"});
    files.write_files();
    for (int i = 0; i < MAX_MODELS; ++i) {
        cache_model(("M" + std::to_string(i)).c_str(), ("models/m" + std::to_string(i) + ".txt").c_str());
        load_model(("M" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(model_count, MAX_MODELS);
    cache_model("Last", "models/last.txt");
    EXPECT_EQ(fatal_message_of([] { load_model("Last"); }),
              "Cannot load model from 'models/last.txt' - too many models");
}

// "idle" first sets nonzero values so that the bare commands in "walk" have something to clear.
// Delay and power would otherwise carry over as nonzero, and an untouched range would be -10 to
// 80, so the zeros there come from the bare lines themselves.
TEST_F(ModelFile, MissingArgumentsReadAsZero) {
    Model *m = load({"name Hero", "health", "anim idle", "offset 5 5", "bbox 1 1 9 9",
                     "attack 1 1 9 9 4 1", "move 2", "delay 3", "frame f/1", "anim walk",
                     "offset", "bbox", "attack", "move", "delay", "range", "loop", "frame f/2"});
    EXPECT_EQ(m->health, 0);
    const Animation &walk = anim(m, ANIM_WALK);
    EXPECT_EQ(walk.delays[0], 0);
    EXPECT_EQ(walk.bbox_on[0], 0);
    EXPECT_EQ(walk.moves[0], 0);
    EXPECT_EQ(walk.attack_damage[0], 0);
    EXPECT_EQ(walk.attack_power[0], 0);
    EXPECT_EQ(walk.range_min, 0);
    EXPECT_EQ(walk.range_max, 0);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(walk.attack_boxes[0][c], 0);
}

// A model counts from the moment its file starts to be read, before its name is known. The hero
// and M0 to M98 make 1 + 99 = 100 models, so M99 is refused although no file in the chain has
// reached its "name" line. The entry for M100, which does not exist, is never asked for.
TEST_F(ModelFile, DeepLoadChainEndsAtTheModelLimit) {
    load({"name Hero"}); // one model loaded, its entry gone
    // Each file loads the next one before its own name: 99 files deep.
    for (int i = 0; i < MAX_MODELS; ++i) {
        std::string next = "M" + std::to_string(i + 1);
        files.model("models/m" + std::to_string(i) + ".txt",
                    {"load " + next, "name M" + std::to_string(i)});
    }
    files.write_files();
    for (int i = 0; i < MAX_MODELS; ++i)
        cache_model(("M" + std::to_string(i)).c_str(), ("models/m" + std::to_string(i) + ".txt").c_str());
    EXPECT_EQ(fatal_message_of([] { load_model("M0"); }),
              "Cannot load model from 'models/m99.txt' - too many models");
    EXPECT_EQ(model_count, MAX_MODELS);
}

} // namespace

// The demo's models and levels as the engine loads them from the built pack:
// boxes lie on the drawn poses, characters have the size and animations the
// game expects, and every picture keeps to the palette plan (sprites 1-127,
// scenery 128-255 with neon in 128-135).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/level.h"
#include "content/model.h"
#include "content/model_list.h"
#include "content/panels.h"
#include "core/globals.h"
#include "core/settings.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "gfx/sprite_queue.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

constexpr int CANVAS = 512;
constexpr int HOT = 256; // hot spot position on the test canvas

class DemoArt : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char *build = std::getenv("SCRAPWICK_BUILD_DIR");
        ASSERT_TRUE(build) << "SCRAPWICK_BUILD_DIR is not set";
        std::string pak = std::string(build) + "/pmx.pak";
        std::snprintf(pack_path, sizeof pack_path, "%s", pak.c_str());
    }
    void SetUp() override {
        scratch = std::make_unique<ScratchDir>(); // nothing on disk overrides the pack
        reset_content();
        settings_defaults();
        settings.sound_enabled = 0;
        settings.music_enabled = 0;
        load_model_list();
        // Load the models only known too, as the levels will.
        std::vector<std::string> known;
        for (int32_t i = 0; i < known_model_count; i++)
            known.push_back(known_models[i]->name);
        for (const std::string &name : known)
            load_model(name.c_str());
        screen = screen_alloc(CANVAS, CANVAS);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        screen_free(screen);
        reset_content();
    }

    // Draws a frame's sprite with its hot spot at (HOT, HOT) on a clear canvas.
    void draw_frame(int32_t sprite) {
        screen_clear(screen);
        ASSERT_GE(sprite, 0);
        ASSERT_LT(uint32_t(sprite), sprite_count);
        draw_sprite(HOT, HOT, sprite_table[sprite], screen);
    }
    int opaque_in(int x1, int y1, int x2, int y2) const {
        int n = 0;
        for (int y = std::max(0, HOT + y1); y < std::min(CANVAS, HOT + y2); y++)
            for (int x = std::max(0, HOT + x1); x < std::min(CANVAS, HOT + x2); x++)
                n += screen->pixels[y * screen->width + x] != 0;
        return n;
    }
    // Rows of the canvas holding an opaque pixel: the drawn height.
    int drawn_height() const {
        int top = -1, bottom = -1;
        for (int y = 0; y < CANVAS; y++)
            for (int x = 0; x < CANVAS; x++)
                if (screen->pixels[y * screen->width + x]) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    }

    std::unique_ptr<ScratchDir> scratch;
    Screen *screen = nullptr;
};

std::string where(const Model *m, int32_t anim, int32_t frame) {
    return std::string(m->name) + " " + animation_keyword(anim) + " frame " + std::to_string(frame);
}

TEST_F(DemoArt, AttackBoxesLieOnTheDrawingAndBodyBoxesAreFilled) {
    int attacks = 0, bodies = 0;
    for (int32_t i = 0; i < model_count; i++) {
        const Model *m = loaded_models[i];
        for (int32_t a = 0; a < MAX_ANIMS; a++) {
            const Animation *anim = m->animations[a];
            if (!anim) continue;
            for (int32_t f = 0; f < anim->frame_count; f++) {
                draw_frame(anim->sprites[f]);
                const int32_t *box = anim->attack_boxes[f];
                if (anim->attack_damage[f] > 0) {
                    attacks++;
                    ASSERT_LT(box[0], box[2]) << where(m, a, f);
                    ASSERT_LT(box[1], box[3]) << where(m, a, f);
                    // The striking fist or foot is inside the box, so it
                    // hits where it is drawn.
                    EXPECT_GT(opaque_in(box[0], box[1], box[2], box[3]), 6)
                        << where(m, a, f) << ": attack box misses";
                }
                if (anim->bbox_on[f]) {
                    bodies++;
                    const int32_t *b = anim->bboxes[f];
                    int area = (b[2] - b[0]) * (b[3] - b[1]);
                    ASSERT_GT(area, 0) << where(m, a, f);
                    EXPECT_GE(opaque_in(b[0], b[1], b[2], b[3]) * 10, area * 3)
                        << where(m, a, f) << ": body box mostly empty";
                }
            }
        }
    }
    EXPECT_GT(attacks, 0); // the pack's models were really loaded
    EXPECT_GT(bodies, 0);
}

// A player who walks into the body box of a standing enemy-type entity grabs
// it and starts its pain animation; a knife flies level at its base, which
// counts as standing. So an enemy-type model without pain (the projectiles)
// must have no body box anywhere, or the game stops at the grab.
TEST_F(DemoArt, EnemyTypeModelsWithoutPainHaveNoBodyBoxes) {
    int checked = 0;
    for (int32_t i = 0; i < model_count; i++) {
        const Model *m = loaded_models[i];
        if (m->type != MODEL_TYPE_ENEMY || m->animations[ANIM_PAIN]) continue;
        checked++;
        for (int32_t a = 0; a < MAX_ANIMS; a++)
            for (int32_t f = 0; m->animations[a] && f < m->animations[a]->frame_count; f++)
                EXPECT_EQ(m->animations[a]->bbox_on[f], 0) << where(m, a, f) << " can be grabbed";
    }
    EXPECT_EQ(checked, 3); // Knife, Shot and Star
}

// Height against height, both standing on the floor: every striking frame of
// a hero's standing attacks meets the standing body of every obstacle, so a
// crate or barrel breaks under an ordinary punch, and passes over a fighter
// lying at the end of its fall, so punches do not beat an enemy on the floor.
TEST_F(DemoArt, StandingBlowsReachObstaclesButPassOverTheFallen) {
    auto overlaps = [](const int32_t *a, const int32_t *b) {
        return a[1] <= b[3] && b[1] <= a[3]; // y downwards, 0 at the feet
    };
    int blows = 0, obstacles = 0, fallen = 0;
    for (int32_t i = 0; i < model_count; i++) {
        const Model *m = loaded_models[i];
        const Animation *idle = m->animations[ANIM_IDLE];
        const Animation *fall = m->animations[ANIM_FALL];
        if (m->type == MODEL_TYPE_OBSTACLE && idle && idle->bbox_on[0]) obstacles++;
        if (m->type == MODEL_TYPE_ENEMY && m->animations[ANIM_PAIN] && fall &&
            fall->bbox_on[fall->frame_count - 1])
            fallen++;
    }
    for (int32_t h = 0; h < model_count; h++) {
        const Model *hero = loaded_models[h];
        if (hero->type != MODEL_TYPE_PLAYER) continue;
        for (int32_t a : {ANIM_ATTACK1, ANIM_ATTACK2, ANIM_ATTACK3}) {
            const Animation *anim = hero->animations[a];
            ASSERT_TRUE(anim) << hero->name;
            for (int32_t f = 0; f < anim->frame_count; f++) {
                if (anim->attack_damage[f] <= 0) continue;
                blows++;
                const int32_t *blow = anim->attack_boxes[f];
                for (int32_t i = 0; i < model_count; i++) {
                    const Model *m = loaded_models[i];
                    const Animation *idle = m->animations[ANIM_IDLE];
                    const Animation *fall = m->animations[ANIM_FALL];
                    if (m->type == MODEL_TYPE_OBSTACLE && idle && idle->bbox_on[0]) {
                        EXPECT_TRUE(overlaps(blow, idle->bboxes[0]))
                            << where(hero, a, f) << " passes over the " << m->name;
                    }
                    if (m->type == MODEL_TYPE_ENEMY && m->animations[ANIM_PAIN] && fall &&
                        fall->bbox_on[fall->frame_count - 1]) {
                        EXPECT_FALSE(overlaps(blow, fall->bboxes[fall->frame_count - 1]))
                            << where(hero, a, f) << " hits " << m->name << " lying down";
                    }
                }
            }
        }
    }
    // The pack's heroes, Crate, Barrel and Drum, and the gang were all seen.
    EXPECT_GT(blows, 0);
    EXPECT_EQ(obstacles, 3);
    EXPECT_GT(fallen, 0);
}

// What the behaviours of each kind start without asking (and what the
// demo promises for the heroes).
const int32_t HERO_ANIMS[] = {ANIM_IDLE,    ANIM_WALK,    ANIM_JUMP,       ANIM_LAND,
                              ANIM_PAIN,    ANIM_FALL,    ANIM_RISE,       ANIM_ATTACK1,
                              ANIM_ATTACK2, ANIM_ATTACK3, ANIM_JUMPATTACK, ANIM_JUMPATTACK2,
                              ANIM_GET,     ANIM_GRAB,    ANIM_GRABATTACK, ANIM_GRABATTACK2,
                              ANIM_THROW,   ANIM_SPECIAL, ANIM_FREESPECIAL};
const int32_t ENEMY_ANIMS[] = {ANIM_IDLE, ANIM_WALK, ANIM_PAIN, ANIM_FALL, ANIM_RISE};

TEST_F(DemoArt, CharactersAreSixtyToNinetyPixelsTallWithFullAnimationSets) {
    int heroes = 0, secret = 0, enemies = 0;
    for (int32_t i = 0; i < model_count; i++) {
        const Model *m = loaded_models[i];
        bool hero = m->type == MODEL_TYPE_PLAYER;
        bool fighter = m->type == MODEL_TYPE_ENEMY && m->subtype == MODEL_SUBTYPE_NONE &&
                       m->animations[ANIM_WALK];
        if (!hero && !fighter) continue;
        (hero ? heroes : enemies)++;
        secret += m->secret != 0;
        for (int32_t a : hero
                             ? std::vector<int32_t>(std::begin(HERO_ANIMS), std::end(HERO_ANIMS))
                             : std::vector<int32_t>(std::begin(ENEMY_ANIMS), std::end(ENEMY_ANIMS)))
            EXPECT_TRUE(m->animations[a] && m->animations[a]->frame_count > 0)
                << m->name << " lacks " << animation_keyword(a);
        ASSERT_TRUE(m->animations[ANIM_IDLE]);
        draw_frame(m->animations[ANIM_IDLE]->sprites[0]);
        int h = drawn_height();
        EXPECT_GE(h, 60) << m->name;
        EXPECT_LE(h, 90) << m->name;
        EXPECT_GE(m->animations[ANIM_WALK]->frame_count, 6) << m->name << ": walk cycle too short";
        if (hero) {
            EXPECT_GE(m->icon, 0) << m->name << " has no icon";
            EXPECT_NE(m->remaps[0], nullptr) << m->name << " has no remap for player 2";
        }
    }
    EXPECT_EQ(heroes, 3);
    EXPECT_EQ(secret, 1);
    EXPECT_GE(enemies, 6);
}

TEST_F(DemoArt, SpritesUseTheFixedPaletteHalf) {
    for (int32_t i = 0; i < model_count; i++) {
        const Model *m = loaded_models[i];
        for (int32_t a = 0; a < MAX_ANIMS; a++) {
            const Animation *anim = m->animations[a];
            for (int32_t f = 0; anim && f < anim->frame_count; f++) {
                draw_frame(anim->sprites[f]);
                int high = 0;
                for (int32_t p = 0; p < CANVAS * CANVAS; p++)
                    high += screen->pixels[p] >= 128;
                EXPECT_EQ(high, 0) << where(m, a, f) << " uses colours of the background half";
            }
        }
    }
}

// Every colour index a sprite draws.
std::vector<bool> colours_of(const Sprite *sprite, Screen *canvas) {
    std::vector<bool> used(256, false);
    screen_clear(canvas);
    draw_sprite(0, 0, sprite, canvas);
    for (int32_t p = 0; p < canvas->width * canvas->height; p++)
        used[canvas->pixels[p]] = true;
    return used;
}

class DemoLevels : public DemoArt, public ::testing::WithParamInterface<const char *> {};

TEST_P(DemoLevels, PanelsKeepToTheirColourRanges) {
    load_level(GetParam());
    ASSERT_GT(panel_table.count, 0);
    Screen *canvas = screen_alloc(400, 260);
    bool any_neon = false;
    for (int32_t p = 0; p < panel_table.count; p++) {
        for (int32_t layer = 0; layer < PANEL_LAYERS; layer++) {
            const Sprite *s = panel_table.layers[p][layer];
            if (!s) continue;
            std::vector<bool> used = colours_of(s, canvas);
            for (int c = 1; c < 256; c++) {
                if (!used[c]) continue;
                if (layer == PANEL_LAYER_NEON) {
                    EXPECT_TRUE(c >= 128 && c <= 135)
                        << GetParam() << " panel " << p << " neon colour " << c;
                    any_neon = true;
                } else {
                    EXPECT_GE(c, 128)
                        << GetParam() << " panel " << p << " layer " << layer << " colour " << c;
                }
            }
        }
    }
    screen_free(canvas);
    EXPECT_TRUE(any_neon) << GetParam() << " has no neon sign";
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoLevels,
                         ::testing::Values("data/levels/street.txt", "data/levels/harbour.txt",
                                           "data/levels/lift.txt", "data/levels/palace.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name = name.substr(name.rfind('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

} // namespace

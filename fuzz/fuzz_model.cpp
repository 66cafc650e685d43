// Fuzz target: model files. The input is a model file inside the pack, next
// to two small images, a sound and a second model it may load; it is known
// under two names, so a "load" of either comes back to itself. After a load
// the animations are checked against their limits.
#include <cstdint>
#include <cstring>

#include "content/model.h"
#include "content/model_list.h"
#include "fuzz_support.h"
#include "sound/mixer.h"
#include "sound/sample.h"

namespace {

void check_models() {
    if (model_count < 0 || model_count > MAX_MODELS) fuzz_fail("model count");
    if (animation_count < 0 || animation_count > MAX_ANIMATIONS) fuzz_fail("animation count");
    for (int32_t m = 0; m < model_count; ++m) {
        const Model *model = loaded_models[m];
        if (std::strlen(model->name) > size_t(MODEL_NAME_LENGTH)) fuzz_fail("model name");
        if (model->speed < 0.5f || model->speed > 30.0f) fuzz_fail("model speed");
        if (model->animations[ANIM_UNUSED]) fuzz_fail("slot 20 filled");
        for (const Animation *a : model->animations)
            if (a && (a->frame_count < 0 || a->frame_count > MAX_FRAMES)) fuzz_fail("frame count");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    static const std::string frame = fuzz_tiny_gif(6, 5, 1);
    static const std::string recoloured = fuzz_tiny_gif(6, 5, 2);
    static const std::string sound = fuzz_tiny_wav();
    static const char other[] = "name other\ntype enemy\nanim idle\ndelay 3\nframe data/f\n";
    FuzzPack pack;
    pack.add("data/chars/fuzz.txt", data, size);
    pack.add("data/f.gif", frame);
    pack.add("data/g.gif", recoloured);
    pack.add("data/s.wav", sound);
    pack.add("data/chars/other.txt", reinterpret_cast<const uint8_t *>(other), sizeof other - 1);
    pack.install();

    static bool sound_ready = false;
    if (!sound_ready) sound_ready = sound_init(6) == 1;
    fuzz_reset_content();
    release_samples();

    fuzz_guarded([] {
        cache_model("fuzz", "data/chars/fuzz.txt");
        cache_model("again", "data/chars/fuzz.txt");
        cache_model("other", "data/chars/other.txt");
        load_model("fuzz");
    });
    fuzz_expect_no_open_handles("load_model");
    check_models();
    fuzz_reset_content();
    return 0;
}

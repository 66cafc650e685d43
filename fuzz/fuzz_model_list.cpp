// Fuzz target: the model list. The input is data/models.txt inside the
// pack, next to two model files (one loading the other) and their image, so
// "load" and "know" lines can name real files as well as missing ones.
#include <cstdint>
#include <cstring>

#include "content/model_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_start();
    static const std::string frame = fuzz_tiny_gif(6, 5, 1);
    static const char hero[] = "name hero\ntype player\nload Knife\nanim idle\nframe data/f\n";
    static const char knife[] = "name Knife\ntype none\nanim idle\nframe data/f\n";
    FuzzPack pack;
    pack.add("data/models.txt", data, size);
    pack.add("data/f.gif", frame);
    pack.add("data/chars/hero.txt", reinterpret_cast<const uint8_t *>(hero), sizeof hero - 1);
    pack.add("data/chars/knife.txt", reinterpret_cast<const uint8_t *>(knife), sizeof knife - 1);
    pack.install();

    fuzz_reset_content();
    fuzz_guarded([] { load_model_list(); });
    fuzz_expect_no_open_handles("load_model_list");
    if (known_model_count < 0 || known_model_count > MAX_KNOWN_MODELS)
        fuzz_fail("known model count");
    for (int32_t i = 0; i < known_model_count; ++i)
        if (std::strlen(known_models[i]->name) > size_t(MODEL_NAME_LENGTH) ||
            std::strlen(known_models[i]->path) > size_t(KNOWN_PATH_LENGTH))
            fuzz_fail("known model fields");
    if (model_count < 0 || model_count > MAX_MODELS) fuzz_fail("model count");
    fuzz_reset_content();
    return 0;
}

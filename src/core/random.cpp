#include "core/random.h"

uint32_t random_seed = RANDOM_START_SEED;

uint32_t random_next() {
    uint64_t product = static_cast<uint64_t>(random_seed) * 1103515245u + 12345u;
    random_seed = static_cast<uint32_t>(product);
    // Bits 16 to 47 of the full product.
    return static_cast<uint32_t>(product >> 16);
}

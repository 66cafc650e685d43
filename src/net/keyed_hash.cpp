/*
 * Mixes the message into four 64-bit words seeded from the two key halves. Whole 8-byte words go
 * in first, then one closing word, and after four more rounds the state is folded into one number.
 */
#include "net/keyed_hash.h"

namespace {

uint64_t rotate(uint64_t x, int bits) {
    return (x << bits) | (x >> (64 - bits));
}

struct State {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    }
    // The word enters v3 before the rounds and v0 after them; another order gives other hashes.
    void take(uint64_t word) {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

uint64_t little_endian(const uint8_t *bytes, size_t count) {
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i)
        word |= uint64_t{bytes[i]} << (8 * i);
    return word;
}

} // namespace

uint64_t keyed_hash(const uint64_t key[2], const uint8_t *bytes, size_t size) {
    State s{key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull,
            key[0] ^ 0x6c7967656e657261ull, key[1] ^ 0x7465646279746573ull};
    // For 13 bytes whole is 8, leaving 5 for the last word. At most 7 are left over, so its top
    // byte is free.
    size_t whole = size - size % 8;
    for (size_t at = 0; at < whole; at += 8)
        s.take(little_endian(bytes + at, 8));
    // The last word: the bytes left over, and the length's low byte on top.
    s.take(little_endian(bytes + whole, size - whole) | (uint64_t{size & 0xFF} << 56));
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

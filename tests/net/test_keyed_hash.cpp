// The keyed hash behind the host's session numbers: the published SipHash-2-4
// results for the reference key, at the lengths where the last word is empty,
// partial and whole; and a change of any key or message bit changes it.
#include <gtest/gtest.h>
#include <vector>

#include "net/keyed_hash.h"

namespace {

TEST(KeyedHash, GivesThePublishedResultsForTheReferenceKey) {
    // Key bytes 00 01 .. 0f, messages 00 01 .. (length - 1).
    const uint64_t key[2] = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    const struct {
        size_t length;
        uint64_t hash;
    } cases[] = {
        {0, 0x726fdb47dd0e0e31ull},
        {1, 0x74f839c593dc67fdull},
        {7, 0xab0200f58b01d137ull},
        {8, 0x93f5f5799a932462ull},
        {15, 0xa129ca6149be45e5ull},
    };
    std::vector<uint8_t> message(64);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(keyed_hash(key, message.data(), c.length), c.hash);
    }
}

TEST(KeyedHash, EveryKeyAndMessageBitCounts) {
    uint64_t key[2] = {0x1111, 0x2222};
    uint8_t message[20] = {};
    const uint64_t base = keyed_hash(key, message, sizeof message);
    for (int bit = 0; bit < 128; ++bit) {
        key[bit / 64] ^= 1ull << (bit % 64);
        EXPECT_NE(keyed_hash(key, message, sizeof message), base) << "key bit " << bit;
        key[bit / 64] ^= 1ull << (bit % 64);
    }
    for (size_t bit = 0; bit < sizeof message * 8; ++bit) {
        message[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_NE(keyed_hash(key, message, sizeof message), base) << "message bit " << bit;
        message[bit / 8] ^= uint8_t(1u << (bit % 8));
    }
}

} // namespace

// A keyed hash for values a stranger must not be able to forge: SipHash-2-4
// (64-bit output, 128-bit key). The host's session numbers are made with it,
// so a guest learns its number only by receiving it.
#pragma once
#include <cstddef>
#include <cstdint>

uint64_t keyed_hash(const uint64_t key[2], const uint8_t *bytes, size_t size);

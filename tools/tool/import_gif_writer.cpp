#include "import_gif_writer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int32_t MIN_CODE_SIZE = 8; // every colour number is a byte
constexpr int32_t CLEAR_CODE = 1 << MIN_CODE_SIZE;
constexpr int32_t END_CODE = CLEAR_CODE + 1;
constexpr int32_t FIRST_FREE = CLEAR_CODE + 2;
constexpr int32_t CODE_LIMIT = 4096; // 12-bit codes
constexpr int32_t HASH_SLOTS = 8192; // more than the codes, so probes stay short

// Codes packed least significant bit first into sub-blocks of 255 bytes.
struct CodeWriter {
    std::string *out;
    uint32_t bits = 0;
    int32_t bit_count = 0;
    std::array<uint8_t, 255> block{};
    int32_t block_length = 0;

    void byte(uint8_t value) {
        block[size_t(block_length++)] = value;
        if (block_length == 255) flush();
    }
    void flush() {
        if (block_length == 0) return;
        out->push_back(char(block_length));
        out->append(reinterpret_cast<const char *>(block.data()), size_t(block_length));
        block_length = 0;
    }
    void put(int32_t code, int32_t size) {
        bits |= uint32_t(code) << bit_count;
        bit_count += size;
        while (bit_count >= 8) {
            byte(uint8_t(bits & 0xFF));
            bits >>= 8;
            bit_count -= 8;
        }
    }
    void finish() {
        if (bit_count > 0) byte(uint8_t(bits & 0xFF));
        bits = 0;
        bit_count = 0;
        flush();
        out->push_back(0); // the zero-length sub-block ends the data
    }
};

// The string table: (prefix code, next byte) -> code, open addressing.
struct StringTable {
    std::vector<int32_t> key = std::vector<int32_t>(HASH_SLOTS, -1);
    std::vector<int16_t> code = std::vector<int16_t>(HASH_SLOTS, 0);

    static int32_t slot_of(int32_t k) { return int32_t((uint32_t(k) * 2654435761u) >> 19); }
    // The code of the string, or -1; `slot` is where it is or would go.
    int32_t find(int32_t k, int32_t *slot) const {
        int32_t s = slot_of(k);
        while (key[size_t(s)] >= 0 && key[size_t(s)] != k)
            s = (s + 1) & (HASH_SLOTS - 1);
        *slot = s;
        return key[size_t(s)] == k ? code[size_t(s)] : -1;
    }
    void clear() { std::fill(key.begin(), key.end(), -1); }
};

void put_u16(std::string &out, int32_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char((value >> 8) & 0xFF));
}

void encode_pixels(std::string &out, const uint8_t *pixels, size_t count) {
    CodeWriter writer{&out};
    StringTable table;
    int32_t next = FIRST_FREE, size = MIN_CODE_SIZE + 1;
    // A reader adds each string one code late, so the code size grows after
    // the code during which the next free code has reached 2^size.
    auto emit = [&](int32_t code) {
        writer.put(code, size);
        if (next >= (1 << size) && size < 12) ++size;
    };
    emit(CLEAR_CODE);
    int32_t prefix = pixels[0];
    for (size_t i = 1; i < count; ++i) {
        int32_t k = (prefix << 8) | pixels[i];
        int32_t slot = 0;
        int32_t found = table.find(k, &slot);
        if (found >= 0) {
            prefix = found;
            continue;
        }
        emit(prefix);
        if (next < CODE_LIMIT) {
            table.key[size_t(slot)] = k;
            table.code[size_t(slot)] = int16_t(next++);
        } else {
            // A full table starts again rather than coding on with stale strings.
            emit(CLEAR_CODE);
            table.clear();
            next = FIRST_FREE;
            size = MIN_CODE_SIZE + 1;
        }
        prefix = pixels[i];
    }
    emit(prefix);
    emit(END_CODE);
    writer.finish();
}

} // namespace

std::string gif_encode_indexed(int32_t width, int32_t height, const uint8_t *pixels,
                               const uint8_t *palette, int32_t transparent) {
    std::string out = "GIF89a";
    put_u16(out, width);
    put_u16(out, height);
    out.push_back(char(0xF7)); // global table of 256 entries, 8 bits a colour
    out.push_back(0);          // background colour
    out.push_back(0);          // no aspect ratio
    out.append(reinterpret_cast<const char *>(palette), 768);
    if (transparent >= 0 && transparent <= 255) {
        const char control[] = {'!', char(0xF9), 4, 1, 0, 0, char(transparent), 0};
        out.append(control, sizeof control);
    }
    out.push_back(',');
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, width);
    put_u16(out, height);
    out.push_back(0); // no local table, not interlaced
    out.push_back(char(MIN_CODE_SIZE));
    encode_pixels(out, pixels, size_t(width) * size_t(height));
    out.push_back(';');
    return out;
}

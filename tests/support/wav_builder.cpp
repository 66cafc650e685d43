/*
 * Assembles a WAV image in a string, from the inside out: the chunks are appended to a body, whose
 * length then goes into the RIFF header put before it. wav_pcm16 and wav_pcm8 turn samples into
 * bytes and leave the layout to wav_file. Field values are written as given, without validation,
 * which is what lets a caller build malformed files.
 */
#include "support/wav_builder.h"

// Low byte first, as RIFF needs on any machine: 0x1234 becomes 34 12. Higher bits are cut off.
static void append_u16(std::string &out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

static void append_u32(std::string &out, uint32_t value) {
    append_u16(out, value & 0xFFFF);
    append_u16(out, value >> 16);
}

// A longer id is cut to four characters; a shorter one is not padded and would shift everything
// after it.
static void append_chunk(std::string &out, const std::string &id, const std::string &bytes) {
    out += id.substr(0, 4);
    append_u32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

std::string wav_file(const WavFormat &format, const std::string &data,
                     const std::vector<WavChunk> &before_fmt, const std::vector<WavChunk> &between,
                     const std::vector<WavChunk> &after, int64_t data_size_field) {
    std::string body = "WAVE";
    for (const WavChunk &chunk : before_fmt)
        append_chunk(body, chunk.id, chunk.bytes);

    std::string fmt;
    append_u16(fmt, format.format_tag);
    append_u16(fmt, format.channels);
    append_u32(fmt, format.sample_rate);
    // Bits round up to whole bytes: 2 channels of 12 bits make a block of 4 bytes.
    uint32_t block = format.channels * ((format.bits + 7u) / 8u);
    append_u32(fmt, format.sample_rate * block);
    append_u16(fmt, block);
    append_u16(fmt, format.bits);
    fmt.append(format.fmt_extra, '\0');
    append_chunk(body, "fmt ", fmt);

    for (const WavChunk &chunk : between)
        append_chunk(body, chunk.id, chunk.bytes);

    body += "data";
    append_u32(body, data_size_field < 0 ? static_cast<uint32_t>(data.size())
                                         : static_cast<uint32_t>(data_size_field));
    body += data;
    for (const WavChunk &chunk : after)
        append_chunk(body, chunk.id, chunk.bytes);

    std::string file = "RIFF";
    // Counts the bytes really present, "WAVE" included, even when data_size_field states something
    // else for the data.
    append_u32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

std::string wav_pcm16(const std::vector<int16_t> &samples, uint32_t rate, uint16_t channels) {
    std::string data;
    for (int16_t s : samples)
        append_u16(data, static_cast<uint16_t>(s));
    WavFormat format;
    format.channels = channels;
    format.sample_rate = rate;
    format.bits = 16;
    return wav_file(format, data);
}

std::string wav_pcm8(const std::vector<uint8_t> &samples, uint32_t rate, uint16_t channels) {
    std::string data(samples.begin(), samples.end());
    WavFormat format;
    format.channels = channels;
    format.sample_rate = rate;
    format.bits = 8;
    return wav_file(format, data);
}

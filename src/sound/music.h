// The music stream: one ADPCM music file open at a time, decoded on the main
// thread into four rotating buffers that the audio callback plays in turn.
// Used by the frame update, the fade, the level loader and the front end.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t MUSIC_HEADER_SIZE = 160;
constexpr int32_t MUSIC_TEXT_SIZE = 64; // artist and title fields
constexpr uint32_t MUSIC_VERSION = 0x10000;
constexpr int32_t MUSIC_BUFFER_COUNT = 4;
constexpr int32_t MUSIC_BUFFER_SAMPLES = 16384;
constexpr int32_t MUSIC_READ_SIZE = 8192;
constexpr int32_t MUSIC_MAX_VOLUME = 512;
constexpr const char *MUSIC_IDENTIFIER = "PMX music";

// Header field offsets.
constexpr int32_t MUSIC_ARTIST_OFFSET = 16;
constexpr int32_t MUSIC_TITLE_OFFSET = 80;
constexpr int32_t MUSIC_VERSION_OFFSET = 144;
constexpr int32_t MUSIC_RATE_OFFSET = 148;
constexpr int32_t MUSIC_CHANNELS_OFFSET = 152;
constexpr int32_t MUSIC_DATA_OFFSET_OFFSET = 156;

// IMA ADPCM decoder state; starts at predictor 0, index 0.
struct AdpcmState {
    int32_t predictor; // always within -32768..32767
    int32_t index;     // 0..88
};

extern const int16_t ADPCM_STEP_TABLE[89];
extern const int8_t ADPCM_INDEX_TABLE[16];

// One 4-bit code; returns the new predictor.
int16_t adpcm_decode_code(AdpcmState *state, int32_t code);
// `count` bytes into 2 x count samples, high nibble of each byte first.
void adpcm_decode(AdpcmState *state, const uint8_t *bytes, int32_t count, int16_t *out);

// The checked fields of a music header.
struct MusicHeaderInfo {
    uint32_t sample_rate;
    uint32_t data_offset;
    char artist[MUSIC_TEXT_SIZE]; // always terminated
    char title[MUSIC_TEXT_SIZE];
};
// Checks identifier, version, channel count and rate; false when any is off.
bool music_parse_header(const uint8_t header[MUSIC_HEADER_SIZE], MusicHeaderInfo *info);

struct MusicStream {
    int32_t handle; // pack handle, -1: no music open
    uint8_t header[MUSIC_HEADER_SIZE];
    uint32_t data_offset;

    // Shared with the audio callback.
    std::atomic<bool> playing; // set by the first filled buffer, cleared by the mixer
    std::atomic<bool> paused;
    std::atomic<uint32_t> lengths[MUSIC_BUFFER_COUNT]; // samples x 4096, 0 = empty
    std::atomic<int32_t> current;                      // buffer being played, 0..3
    std::atomic<uint32_t> position;                    // 20.12 within the current buffer
    std::atomic<uint32_t> step;                        // rate x 4096 / 44100
    std::atomic<int32_t> left_volume;                  // 0..512, 64 = full scale
    std::atomic<int32_t> right_volume;
    int16_t *buffers[MUSIC_BUFFER_COUNT]; // written only while their length is 0

    bool looping;
    bool end_of_data;
    uint8_t *read_buffer;
    AdpcmState decoder;
};

extern MusicStream music_stream;

// 1 on success, 0 on failure (no open output, missing file, bad header,
// failed seek, no memory). Any open music is stopped first.
int32_t music_open(const char *path, int32_t volume, bool looping);
void music_update(); // refills empty buffers; once per displayed frame
void music_stop();   // closes the file and releases the buffers
void music_set_volume(int32_t left, int32_t right);
void music_pause(bool paused);
// Copies artist and title (each at most 63 characters, into destinations of
// at least 64 bytes; either may be null). 1 if music is open, else 0.
int32_t music_get_info(char *artist, char *title);

// The game's entry: honours the music settings and announces the song.
void play_music(const char *path, bool looping);

// Audio thread: adds the stream to the first 2 x frames accumulator entries.
void music_mix(int32_t *accumulator, int32_t frames);

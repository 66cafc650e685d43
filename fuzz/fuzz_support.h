// The harness every fuzz target shares: a scratch working directory, the
// exit handler turned into an exception, a pack file held in memory that
// pack_path points at, small assets for the content loaders, and the resets
// that bring the readers back to a clean state after each input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by the exit handler in place of the shutdown.
struct FuzzExit {
    int status;
};

// Once per process: headless SDL drivers, a fresh working directory (so no
// plain file overrides a pack entry), stdout to /dev/null unless
// SCRAPWICK_FUZZ_VERBOSE is set (which also prints each fatal message on
// stderr), the throwing exit handler and the memory file behind pack_path.
void fuzz_start();

// Replaces the memory pack with these bytes as they stand.
void fuzz_set_pack_bytes(const uint8_t *data, size_t size);

// A pack under construction: entries added in order, then written over the
// memory pack.
struct FuzzPack {
    std::string bytes = std::string("PACK\0\0\0\0", 8);
    std::string directory;
    void add(const char *name, const uint8_t *data, size_t size);
    void add(const char *name, const std::string &data) {
        add(name, reinterpret_cast<const uint8_t *>(data.data()), data.size());
    }
    void install(); // the header, the contents, the directory and its trailer
};

// Writes the bytes to `name` in the scratch working directory, replacing
// it; aborts when it cannot.
void fuzz_write_file(const char *name, const uint8_t *data, size_t size);

// Frees the script texts that lost their owner and closes every file handle
// and open image, as the shutdown would after a fatal error.
void fuzz_after_fatal();

// Runs `body`; true when it finished, false when it ended in fatal_error.
template <typename Body> bool fuzz_guarded(Body body) {
    try {
        body();
        return true;
    } catch (const FuzzExit &) {
        fuzz_after_fatal();
        return false;
    }
}

// Aborts (a finding for the fuzzer) when a reader left a file handle open
// after returning normally.
void fuzz_expect_no_open_handles(const char *where);
// Aborts with a message: an invariant of a reader does not hold.
[[noreturn]] void fuzz_fail(const char *what);

// Frees everything the content loaders fill: the level, the level order,
// models, animations, known entries, sprites; makes sure main_screen exists.
void fuzz_reset_content();

// Small well-formed assets the content targets put beside their input.
std::string fuzz_tiny_gif(int width, int height, uint8_t colour); // 2-colour table
std::string fuzz_tiny_wav();                                      // 16 8-bit samples
std::string fuzz_tiny_music();                                    // 64 ADPCM bytes

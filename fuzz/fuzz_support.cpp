/*
 * Gives the fuzz targets a pack they can swap between inputs without touching the disk. fuzz_start
 * creates one memory file and points pack_path at it, so it must run before a pack is installed.
 * FuzzPack gathers contents and directory in two strings, and install joins them and writes them
 * through fuzz_set_pack_bytes into that same file. A fatal error leaves the loaders as an
 * exception, and fuzz_after_fatal then closes what they had open. The tiny asset builders return
 * their bytes as strings, ready to be added to a pack.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "content/level.h"
#include "content/level_order.h"
#include "content/model_list.h"
#include "core/fatal.h"
#include "core/globals.h"
#include "gfx/anim_gif.h"
#include "gfx/image.h"
#include "gfx/screen.h"
#include "gfx/sprite.h"
#include "resource/pak.h"
#include "resource/script.h"
#include "world/level_run.h"

namespace {

int pack_descriptor = -1;
// Kept for the whole run because the exit handler reads it; the longer name, under /dev/shm, takes
// 30 characters plus the zero.
char scratch_directory[64] = "";

// The scratch directory holds only the files and folders the targets make
// there.
void remove_scratch_directory() {
    // With an error code remove_all reports failure instead of throwing; an exception leaving an
    // exit handler would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(scratch_directory, ignored);
}

bool verbose = false;

// Throwing unwinds the loader that failed back to the catch in fuzz_guarded, so the process lives
// on for the next input.
[[noreturn]] void throwing_exit(int status, const char *message) {
    if (verbose) std::fprintf(stderr, "fatal: %s\n", message);
    throw FuzzExit{status};
}

// Lowest byte first whatever the host's order: 0x10000 becomes 00 00 01 00.
void put_u32(std::string &out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(value >> (8 * i)));
}

// Codes of `bits` bits, least significant bit first.
struct BitWriter {
    std::string bytes;
    uint32_t pending = 0;
    int count = 0;
    // A code must have no bits above its width, or they would spill into the next one. Codes 4, 1,
    // 1 of 3 bits give 4 + 8 + 64 = 0x4C, with one bit left pending.
    void put(uint32_t code, int bits) {
        pending |= code << count;
        count += bits;
        while (count >= 8) {
            bytes.push_back(char(pending & 0xFF));
            pending >>= 8;
            count -= 8;
        }
    }
    // The last partial byte goes out with its unused high bits zero.
    void flush() {
        if (count > 0) bytes.push_back(char(pending & 0xFF));
        pending = 0;
        count = 0;
    }
};

} // namespace

void fuzz_start() {
    static bool started = false;
    if (started) return;
    started = true;
    // The final 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    // In memory where the system has a place for it: targets that write
    // their input to a file rewrite it for every input, and a disk file
    // system flushes a file truncated and written again when it is closed.
    struct stat shm;
    bool in_memory =
        stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    const char *parent = in_memory ? "/dev/shm" : "/tmp";
    std::snprintf(scratch_directory, sizeof scratch_directory, "%s/scrapwick-fuzz-XXXXXX", parent);
    // mkdtemp fills in the X's in place, so the array then holds the real name.
    if (!mkdtemp(scratch_directory) || chdir(scratch_directory) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
    std::atexit(remove_scratch_directory);
    // Loaders print progress lines; millions of inputs would drown the log.
    verbose = std::getenv("SCRAPWICK_FUZZ_VERBOSE") != nullptr;
    if (!verbose) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            // Text still buffered must go to the old stdout before descriptor 1 is replaced.
            std::fflush(stdout);
            dup2(null_fd, 1);
            close(null_fd);
        }
    }
    set_exit_handler(throwing_exit);

    pack_descriptor = memfd_create("scrapwick-fuzz-pack", MFD_CLOEXEC);
    if (pack_descriptor < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    // Every pak_open opens the pack anew by path: this one is in memory.
    std::snprintf(pack_path, sizeof pack_path, "/proc/self/fd/%d", pack_descriptor);
}

void fuzz_set_pack_bytes(const uint8_t *data, size_t size) {
    // Emptied first, so a shorter pack keeps no tail of the previous one.
    if (ftruncate(pack_descriptor, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        // A write may be partial; the explicit offset carries on from what is done.
        ssize_t n = pwrite(pack_descriptor, data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
}

void FuzzPack::add(const char *name, const uint8_t *data, size_t size) {
    // Taken before the append, and counted from the pack's start: bytes already holds the 8-byte
    // header, so the first entry gets offset 8.
    uint32_t offset = uint32_t(bytes.size());
    bytes.append(reinterpret_cast<const char *>(data), size);
    std::string stored(name);
    for (char &c : stored)
        if (c == '/') c = '\\';
    // The entry's own length: three 4-byte fields, the name and its zero. "data/f.gif" gives 12 +
    // 10 + 1 = 23.
    put_u32(directory, uint32_t(12 + stored.size() + 1));
    put_u32(directory, offset);
    put_u32(directory, uint32_t(size));
    directory += stored;
    directory.push_back('\0');
}

void FuzzPack::install() {
    // A copy, so the trailer never enters bytes and more entries can be added before another
    // install.
    std::string whole = bytes;
    uint32_t directory_offset = uint32_t(whole.size());
    whole += directory;
    put_u32(whole, directory_offset);
    fuzz_set_pack_bytes(reinterpret_cast<const uint8_t *>(whole.data()), whole.size());
}

void fuzz_write_file(const char *name, const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(name, "wb");
    if (!file) fuzz_fail("cannot create a scratch file");
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    // Buffered bytes may fail to reach the file only at the close, so its result counts too.
    if (std::fclose(file) != 0 || !ok) fuzz_fail("cannot write a scratch file");
}

// The exception skipped the loaders' own clean-up, so every handle number is closed here, whether
// or not it was in use.
void fuzz_after_fatal() {
    script_abandon_open();
    image_close();
    anim_close();
    for (int h = 0; h < PAK_HANDLES; ++h)
        pak_close(h);
}

void fuzz_expect_no_open_handles(const char *where) {
    if (pak_handles_in_use() != 0) {
        std::fprintf(stderr, "fuzz: %s left %d file handle(s) open\n", where, pak_handles_in_use());
        std::abort();
    }
}

void fuzz_fail(const char *what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

void fuzz_reset_content() {
    release_level();
    release_level_order();
    release_models();
    release_sprites();
    secret_allowed = 0;
    // The screen is allocated once and kept across inputs.
    if (!main_screen) main_screen = screen_alloc(SCREEN_WIDTH, SCREEN_HEIGHT);
}

// The colour is an index into the 4-entry table, masked to two bits: 1 is red, 2 green, 3 blue,
// and 4 wraps to black.
std::string fuzz_tiny_gif(int width, int height, uint8_t colour) {
    std::string gif = "GIF89a";
    gif.push_back(char(width & 0xFF));
    gif.push_back(char(width >> 8));
    gif.push_back(char(height & 0xFF));
    gif.push_back(char(height >> 8));
    gif.push_back(char(0x81)); // a global table of 4 colours
    gif.push_back(0);
    gif.push_back(0);
    const uint8_t table[12] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    gif.append(reinterpret_cast<const char *>(table), sizeof table);
    gif.push_back(',');
    for (int v : {0, 0, width, height}) {
        gif.push_back(char(v & 0xFF));
        gif.push_back(char(v >> 8));
    }
    gif.push_back(0);
    gif.push_back(2); // minimum code size: clear 4, end 5, 3-bit codes
    // A clear code before every pair of pixels keeps the codes at 3 bits.
    BitWriter writer;
    int pixels = width * height;
    for (int i = 0; i < pixels; i += 2) {
        writer.put(4, 3);
        writer.put(colour & 3, 3);
        // An odd pixel count leaves the last group with a single pixel.
        if (i + 1 < pixels) writer.put(colour & 3, 3);
    }
    writer.put(5, 3);
    writer.flush();
    // Image data is cut into blocks whose length must fit one byte. A 6x5 image has 15 groups of 9
    // bits and a 3-bit end code, 138 bits, so one block of 18 bytes.
    for (size_t at = 0; at < writer.bytes.size(); at += 255) {
        size_t n = std::min<size_t>(255, writer.bytes.size() - at);
        gif.push_back(char(n));
        gif.append(writer.bytes, at, n);
    }
    // An empty block ends the image data.
    gif.push_back(0);
    gif.push_back(';');
    return gif;
}

std::string fuzz_tiny_wav() {
    std::string wav = "RIFF";
    // Counts all that follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header and 16 samples.
    put_u32(wav, 36 + 16);
    wav += "WAVEfmt ";
    put_u32(wav, 16);
    wav += std::string("\x01\x00\x01\x00", 4); // PCM, mono
    put_u32(wav, 11025);
    // Bytes per second, equal to the sample rate because a mono 8-bit sample is one byte.
    put_u32(wav, 11025);
    wav += std::string("\x01\x00\x08\x00", 4); // block 1, 8 bits
    wav += "data";
    put_u32(wav, 16);
    // 8-bit samples are unsigned around 128, so these alternate between 88 and 168.
    for (int i = 0; i < 16; ++i)
        wav.push_back(char(128 + (i & 1 ? 40 : -40)));
    return wav;
}

std::string fuzz_tiny_music() {
    std::string music(160, '\0');
    std::memcpy(&music[0], "PMX music", 9);
    std::memcpy(&music[16], "fuzz", 4);
    std::string tail;
    put_u32(tail, 0x10000);
    put_u32(tail, 22050);
    put_u32(tail, 1);
    put_u32(tail, 160);
    // Sixteen bytes replace sixteen, so the header stays 160 long and the data pushed next starts
    // right behind it.
    music.replace(144, 16, tail);
    for (int i = 0; i < 64; ++i)
        music.push_back(char(0x70 + (i & 7)));
    return music;
}

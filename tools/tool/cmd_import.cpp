// scrapwick-tool import IN OUT.gif | IN_DIR OUT_DIR [--palette FILE] [--pak PAK]
// [--colours FIRST-LAST] [--strict]: turns pictures drawn in ordinary paint
// programs into GIFs whose colour numbers are the target palette's. Sprites
// are drawn by colour number through the game's palette, so a picture whose
// own palette is ordered differently (or whose background is not colour 0)
// shows wrong colours in the game until its pixels are renumbered here.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "core/escape.h"
#include "core/globals.h"
#include "core/regular_file.h"
#include "gfx/background.h"
#include "gfx/gif.h"
#include "import_gif_writer.h"
#include "import_picture.h"
#include "resource/pak.h"
#include "tool.h"
#include "tool_common.h"

// Converts a picture's true-colour pixels into colour numbers of one target palette and stores the
// result as an indexed GIF. run_import strips the options from argv, loads a single TargetPalette,
// then hands the two remaining paths to import_one, or to import_folder, which calls import_one
// for each picture. import_one reads the picture, has map_pixels choose an entry per pixel,
// applies the strict test, and only then encodes and replaces the output. Palette and options are
// filled before the first picture and only read afterwards, so pictures in a folder do not
// influence each other. Failures are reported where they occur, and callers pass on only a status.
constexpr const char *IMPORT_HELP =
    "renumber a picture's pixels to the game's palette and write it as a sprite GIF\n"
    "\n"
    "IN is a PNG (RGBA, RGB, grey or indexed; its own palette only gives the\n"
    "colours) or a GIF (its own palette giving the colours). With folders, every\n"
    ".png and .gif in IN_DIR (not its subfolders) becomes NAME.gif in OUT_DIR,\n"
    "which is made when missing. Pixels with alpha below 128, and a GIF's\n"
    "transparent colour, become colour 0 (transparent); every other pixel takes\n"
    "the palette entry of exactly its colour, or else the nearest one (least\n"
    "squared RGB distance, ties to the lower number), never colour 0. One line\n"
    "per picture says how many pixels had no exact colour and the worst\n"
    "squared distance.\n"
    "\n"
    "  --palette FILE      the target palette: a .act file of 768 bytes (or the\n"
    "                      384 the game reads), or a GIF whose colour table it\n"
    "                      is; default data/pal.act, found as the game finds it\n"
    "  --pak PAK           the pack for data/pal.act (default pmx.pak)\n"
    "  --mod PACK          an add-on pack over it (repeatable)\n"
    "  --colours A-B       the entries opaque pixels may take (default 1-127,\n"
    "                      the sprite colours of every level)\n"
    "  --strict            a picture with any pixel off the palette fails and is\n"
    "                      not written\n";

namespace {

// 256 entries of three bytes each. TargetPalette::rgb has the same size, which palette_from_act
// relies on when it copies a whole file.
constexpr int32_t PALETTE_FILE_BYTES = 768;
constexpr int32_t OPAQUE_ALPHA = 128; // alpha at or above this is drawn

// The encoder receives the whole table, filled or not, so the zero initialiser decides what
// unfilled entries look like. import_one keeps opaque pixels below `entries`, so those black
// fillers are never picked as a match.
struct TargetPalette {
    uint8_t rgb[768] = {};
    int32_t entries = 0; // entries the file gives; the rest stay black
    // Used in messages only; load_target_palette sets it first because palette_from_act names the
    // file when it rejects it.
    std::string name;
};

// The strings are borrowed, not copied: palette_path points into argv, which has to outlive the
// options.
struct ImportOptions {
    const char *palette_path = nullptr; // null: data/pal.act through the pack
    const char *pak = "pmx.pak";
    // `last` is only an upper wish: import_one lowers it to the palette's final filled entry.
    // Starting at 1 keeps colour 0 for transparent pixels.
    int32_t first = 1, last = 127; // entries an opaque pixel may take
    bool strict = false;
};

// What mapping one picture gave.
struct ImportCount {
    // Counts pixels, not distinct colours: a thousand pixels of one unmatched colour add a
    // thousand to `inexact`.
    int64_t pixels = 0;
    int64_t transparent = 0;
    int64_t inexact = 0;
    // Stays 0 while every opaque pixel is exact. The largest possible value is 3 * 255 * 255 =
    // 195075.
    int32_t worst = 0; // squared RGB distance of the worst inexact pixel
};

// Removes "NAME VALUE" from argv; VALUE, `fallback` when absent, null when
// the option has no value.
const char *take_option(int &argc, char **argv, const char *name, const char *fallback) {
    // When the option is repeated, each occurrence is removed and the last value wins.
    const char *value = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) continue;
        if (i + 1 >= argc) return nullptr;
        value = argv[i + 1];
        // The shift also moves argv's closing null. With argc 5 and the option at 2, argv[4] goes
        // to 2 and the null at argv[5] to 3, leaving argc 3.
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        // The next unread argument has just moved into slot i, so the loop must look at i again.
        --i;
    }
    return value;
}

// Works like take_option but closes a gap of one slot, removing repeats as well, so that none is
// left to be counted as a path.
bool take_flag(int &argc, char **argv, const char *name) {
    bool found = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) continue;
        found = true;
        for (int j = i; j + 1 <= argc; ++j)
            argv[j] = argv[j + 1];
        argc -= 1;
        --i;
    }
    return found;
}

// "FIRST-LAST" with 1 <= FIRST <= LAST <= 255.
bool parse_range(const char *text, int32_t *first, int32_t *last) {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good range.
    errno = 0;
    long a = std::strtol(text, &end, 10);
    // The first number must run right up to the dash: for "16-31" strtol stops at "-31" with a =
    // 16.
    if (end == text || *end != '-' || errno) return false;
    // Stepping past the dash keeps it from being read as a minus sign. In "1--5" the second number
    // is therefore -5, which the order test below rejects.
    const char *second = end + 1;
    long b = std::strtol(second, &end, 10);
    if (end == second || *end || errno) return false;
    // b needs no lower test of its own, since a >= 1 and a <= b imply it. The outputs are written
    // only after this, so a rejected range leaves the defaults alone.
    if (a < 1 || b > 255 || a > b) return false;
    *first = int32_t(a);
    *last = int32_t(b);
    return true;
}

// Up to 769 bytes of the file: one more than a palette holds, to tell a
// longer file from a palette. -1 on a read error.
int32_t read_palette_bytes(int handle, uint8_t *bytes) {
    // The caller's buffer must hold this extra byte too.
    return gif_read_bytes(handle, bytes, PALETTE_FILE_BYTES + 1);
}

// Only the two exact sizes pass, so a truncated or overlong file is refused rather than partly
// used. The caller has already dealt with a negative size.
bool palette_from_act(const uint8_t *bytes, int32_t size, TargetPalette *out) {
    if (size != PALETTE_FILE_BYTES && size != GAME_PALETTE_FILE_BYTES) {
        tool_fail("import: the palette '%s' is %d bytes: a palette file holds %d bytes (256 "
                  "colours) or %d (the 128 colours the game reads)",
                  out->name.c_str(), size, PALETTE_FILE_BYTES, GAME_PALETTE_FILE_BYTES);
        return false;
    }
    std::memcpy(out->rgb, bytes, size_t(size));
    // 768 bytes give 256 entries and 384 give 128; in the second case the upper half of rgb keeps
    // its zeros.
    out->entries = size / 3;
    return true;
}

// Without a given path the game's own palette is looked up through the pack; a given file is
// judged by its first bytes, not by its ending. Each false return has already been reported, so
// the caller adds no message.
bool load_target_palette(const ImportOptions &options, TargetPalette *out) {
    uint8_t bytes[PALETTE_FILE_BYTES + 1];
    if (!options.palette_path) {
        out->name = GAME_PALETTE_FILE;
        int handle = pak_open(GAME_PALETTE_FILE, options.pak);
        if (handle < 0) {
            tool_fail("import: the palette '%s' is neither on disk nor in '%s'", GAME_PALETTE_FILE,
                      options.pak);
            return false;
        }
        int32_t size = read_palette_bytes(handle, bytes);
        // Closed before the size is examined, so the error return does not leak the handle.
        pak_close(handle);
        if (size < 0) {
            tool_fail("import: read error in the palette '%s'", GAME_PALETTE_FILE);
            return false;
        }
        return palette_from_act(bytes, size, out);
    }
    out->name = options.palette_path;
    int handle = pak_open(options.palette_path, "");
    if (handle < 0) {
        tool_fail("import: cannot open the palette '%s'", options.palette_path);
        return false;
    }
    int32_t size = read_palette_bytes(handle, bytes);
    pak_close(handle);
    if (size < 0) {
        tool_fail("import: read error in the palette '%s'", options.palette_path);
        return false;
    }
    // The size test comes first because a shorter file leaves the rest of `bytes` uninitialised.
    if (size >= 3 && std::memcmp(bytes, "GIF", 3) == 0) {
        std::string error;
        // The file is read again by path, since `bytes` holds at most its first 769 bytes. The
        // table may have fewer than 256 entries, which is why `entries` is filled here as well.
        if (!read_gif_palette(options.palette_path, out->rgb, &out->entries, &error)) {
            tool_fail("import: the palette '%s': %s", options.palette_path, error.c_str());
            return false;
        }
        return true;
    }
    return palette_from_act(bytes, size, out);
}

// The entry of least squared distance among first..last, ties to the lowest.
uint8_t nearest_entry(const TargetPalette &palette, int32_t first, int32_t last, const uint8_t *rgb,
                      int32_t *distance) {
    // An empty range would return `first` with a distance of INT32_MAX; run_import rules that out
    // before any picture is mapped.
    int32_t best = first, best_distance = INT32_MAX;
    // A distance of 0 cannot be beaten, so the search ends at the first exact entry.
    for (int32_t i = first; i <= last && best_distance > 0; ++i) {
        int32_t dr = int32_t(palette.rgb[i * 3]) - rgb[0];
        int32_t dg = int32_t(palette.rgb[i * 3 + 1]) - rgb[1];
        int32_t db = int32_t(palette.rgb[i * 3 + 2]) - rgb[2];
        int32_t d = dr * dr + dg * dg + db * db;
        // Strictly less keeps the lower number on a tie: for red 10, entries with red 8 and red 12
        // (green and blue equal) both give 4, and the earlier one stays.
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    *distance = best_distance;
    return uint8_t(best);
}

// Expects first <= last, with last inside the palette's filled entries.
std::vector<uint8_t> map_pixels(const ImportPicture &picture, const TargetPalette &palette,
                                int32_t first, int32_t last, ImportCount *count) {
    // Every pixel starts as colour 0, so transparent ones only need to be skipped. Widening before
    // the multiplication avoids 32-bit overflow on 64-bit systems.
    std::vector<uint8_t> indices(size_t(picture.width) * size_t(picture.height), 0);
    // Pictures hold few distinct colours: each is searched for once.
    struct Found {
        uint8_t index;
        int32_t distance;
    };
    std::unordered_map<uint32_t, Found> known;
    count->pixels = int64_t(indices.size());
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t *pixel = &picture.rgba[i * 4];
        if (pixel[3] < OPAQUE_ALPHA) {
            count->transparent += 1;
            // The colour under a transparent pixel is ignored, so it cannot make a picture
            // inexact.
            continue;
        }
        // Alpha is left out because every drawn pixel is treated alike, whether its alpha is 128
        // or 255. Colour (255, 128, 0) gives the key 0xFF8000.
        uint32_t key = uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
        auto at = known.find(key);
        if (at == known.end()) {
            Found found;
            found.index = nearest_entry(palette, first, last, pixel, &found.distance);
            at = known.emplace(key, found).first;
        }
        indices[i] = at->second.index;
        // Exact means exact within first..last: a colour the palette holds only outside that range
        // counts as inexact.
        if (at->second.distance > 0) {
            count->inexact += 1;
            count->worst = std::max(count->worst, at->second.distance);
        }
    }
    return indices;
}

// write may accept only part of the data, so the loop carries on from what was taken.
bool write_whole(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before anything was written is no failure; the same piece is tried
        // again.
        if (wrote < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

// The GIF replaces `path` whole, through a new file renamed over it.
bool write_replacing(const char *path, const std::string &bytes) {
    // The buffer for the temporary file's name, eight bytes longer than the path's own text.
    std::vector<char> temp(std::strlen(path) + 8);
    int fd = replace_begin(path, temp.data(), temp.size());
    if (fd < 0) return false;
    // The write runs first, as an argument, so replace_finish learns whether all the bytes
    // arrived.
    return replace_finish(fd, temp.data(), path, write_whole(fd, bytes));
}

// Returns 0 on success; import_folder takes any other value as a failed picture.
int import_one(const char *in, const char *out, const TargetPalette &palette,
               const ImportOptions &options) {
    ImportPicture picture;
    std::string error;
    if (!read_import_picture(in, &picture, &error))
        return tool_fail("import: '%s': %s", in, error.c_str());
    ImportCount count;
    // Lowering `last` keeps unfilled entries out: with 128 colours and --colours 1-255 the search
    // covers 1 to 127.
    std::vector<uint8_t> indices = map_pixels(picture, palette, options.first,
                                              std::min(options.last, palette.entries - 1), &count);
    // Tested before anything is opened for writing, so an earlier output file survives a strict
    // failure.
    if (options.strict && count.inexact > 0)
        return tool_fail("import: '%s': %lld pixels have no exact colour in '%s' (worst squared "
                         "distance %d); nothing written",
                         in, static_cast<long long>(count.inexact), palette.name.c_str(),
                         count.worst);
    std::string gif =
        gif_encode_indexed(picture.width, picture.height, indices.data(), palette.rgb, 0);
    if (!write_replacing(out, gif)) return tool_fail("import: cannot write '%s'", out);

    // `shown` allows four output bytes for each byte of `line`, room for characters that grow when
    // escaped.
    char line[4096 + 256], shown[4 * sizeof line];
    int length = std::snprintf(line, sizeof line,
                               "imported %s -> %s: %lld pixels (%lld transparent), %lld without "
                               "an exact colour",
                               in, out, static_cast<long long>(count.pixels),
                               static_cast<long long>(count.transparent),
                               static_cast<long long>(count.inexact));
    // snprintf returns the length it wanted, which can exceed the buffer when paths are long.
    // Without this test the subtraction below would wrap around and the write would land past the
    // end.
    if (count.inexact > 0 && length > 0 && size_t(length) < sizeof line)
        std::snprintf(line + length, sizeof line - size_t(length), ", worst squared distance %d",
                      count.worst);
    std::printf("%s\n", escape_text(line, shown, sizeof shown));
    return 0;
}

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// gives false.
bool is_directory(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool picture_name(const char *name) {
    size_t length = std::strlen(name);
    // A name must have at least one character before its four-character ending, which lets
    // import_folder cut off four characters without checking again.
    if (length <= 4 || name[0] == '.') return false;
    const char *ending = name + length - 4;
    return strcasecmp(ending, ".png") == 0 || strcasecmp(ending, ".gif") == 0;
}

// All names are gathered and checked for clashes before the output folder is made, so a clash
// leaves nothing behind. After that, a failing picture does not stop the others.
int import_folder(const char *in_dir, const char *out_dir, const TargetPalette &palette,
                  const ImportOptions &options) {
    DIR *dir = opendir(in_dir);
    if (!dir) return tool_fail("import: cannot read the folder '%s'", in_dir);
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        if (!picture_name(entry->d_name)) continue;
        std::string path = std::string(in_dir) + "/" + entry->d_name;
        struct stat info;
        // Asking stat drops subfolders that happen to be called something.png, while links to
        // regular files still pass.
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(entry->d_name);
    }
    closedir(dir);
    if (names.empty()) return tool_fail("import: no .png or .gif pictures in '%s'", in_dir);
    // readdir promises no order; sorting makes the reports and the pictures' order repeatable.
    std::sort(names.begin(), names.end());
    // walk.png and walk.gif would both become walk.gif.
    for (size_t i = 1; i < names.size(); ++i) {
        std::string stem = names[i].substr(0, names[i].size() - 4);
        // Comparing neighbours alone would not do: walk.gif, walk.idle.gif and walk.png sort in
        // that order, with the clashing pair apart.
        for (size_t j = 0; j < i; ++j)
            if (names[j].substr(0, names[j].size() - 4) == stem)
                return tool_fail("import: '%s' and '%s' in '%s' would both be written as "
                                 "'%s.gif'; nothing written",
                                 names[j].c_str(), names[i].c_str(), in_dir, stem.c_str());
    }
    // An existing folder is fine, but an existing file of that name is not. mkdir makes one level
    // only, so the parent must already exist.
    if (mkdir(out_dir, 0755) != 0 && !(errno == EEXIST && is_directory(out_dir)))
        return tool_fail("import: cannot make the folder '%s'", out_dir);

    int status = 0;
    for (const std::string &name : names) {
        std::string in = std::string(in_dir) + "/" + name;
        // Dropping the ending by length handles any case: Hero.PNG becomes Hero.gif.
        std::string out = std::string(out_dir) + "/" + name.substr(0, name.size() - 4) + ".gif";
        if (import_one(in.c_str(), out.c_str(), palette, options) != 0) status = 1;
    }
    return status;
}

// Options are taken out first, so they may stand before, between or after the paths. What remains
// must be exactly the command word and two paths.
int run_import(int argc, char **argv) {
    const char *usage = "usage: import IN OUT.gif | IN_DIR OUT_DIR [--palette FILE] [--pak PAK] "
                        "[--colours FIRST-LAST] [--strict]";
    ImportOptions options;
    options.pak = tool_take_pak_option(argc, argv, "pmx.pak");
    // The fallback tells an absent option apart from one lacking its value, which comes back as
    // null and leads to the usage message.
    options.palette_path = take_option(argc, argv, "--palette", "");
    const char *range = take_option(argc, argv, "--colours", "");
    options.strict = take_flag(argc, argv, "--strict");
    // An unknown option is left in argv and raises argc above 3, so it ends here as well.
    if (!options.pak || !options.palette_path || !range || argc != 3) return tool_fail("%s", usage);
    // Null is what load_target_palette takes to mean the game's palette.
    if (!*options.palette_path) options.palette_path = nullptr;
    if (*range && !parse_range(range, &options.first, &options.last))
        return tool_fail("import: --colours takes FIRST-LAST with 1 <= FIRST <= LAST <= 255, not "
                         "'%s'",
                         range);

    // Pictures to import are files on disk, never pack entries.
    std::snprintf(pack_path, sizeof pack_path, "%s", "");
    TargetPalette palette;
    if (!load_target_palette(options, &palette)) return 1;
    // Guarantees at least one usable entry for nearest_entry. A palette of 128 colours with
    // --colours 128-255 fails here, as 128 > 127.
    if (options.first > palette.entries - 1)
        return tool_fail("import: the palette '%s' has %d colours, none of them in %d-%d",
                         palette.name.c_str(), palette.entries, options.first, options.last);

    const char *in = argv[1];
    const char *out = argv[2];
    // IN alone decides the mode; OUT is then taken as a folder or a file to match.
    if (is_directory(in)) return import_folder(in, out, palette, options);
    return import_one(in, out, palette, options);
}

} // namespace

REGISTER_TOOL_COMMAND_HELP(import, "import",
                           "import IN OUT.gif | IN_DIR OUT_DIR [--palette FILE] [--pak PAK] "
                           "[--colours FIRST-LAST] [--strict]",
                           run_import, IMPORT_HELP);

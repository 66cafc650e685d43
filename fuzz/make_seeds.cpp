// Writes the seed corpus of every fuzz target, made by the tests' fixture
// builders: `scrapwick-fuzz-seeds DIR` fills DIR/<target>/ with small files
// of each reader's format, well-formed ones and damaged ones, so fuzzing and
// replay start from inputs that reach deep into the readers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/demo_builder.h"
#include "support/gif_builder.h"
#include "support/model_builder.h"
#include "support/music_builder.h"
#include "support/pack_builder.h"
#include "support/packet_builder.h"
#include "support/wav_builder.h"

namespace {

// Set once by main before the first seed call; seed builds its paths from it.
std::filesystem::path root;
// Counts successful seed calls for the closing message; writing the same target and name twice
// would count twice but leave one file.
int written = 0;

// Writes one file, making the target's directory on first use; an existing file of that name is
// replaced. Binary mode matters because many seeds hold bare carriage returns, zero bytes and
// other raw values. Empty bytes are valid and give an empty file, since fwrite then returns 0,
// which equals the size. If the file can't be opened or written in full, the whole program ends
// with status 1, so callers need no error handling.
void seed(const char *target, const std::string &name, const std::string &bytes) {
    std::filesystem::path dir = root / target;
    std::filesystem::create_directories(dir);
    std::FILE *file = std::fopen((dir / name).c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::perror((dir / name).c_str());
        std::exit(1);
    }
    std::fclose(file);
    ++written;
}

// Overwrites four bytes, lowest byte first, and never grows the string: at + 4 must not exceed its
// size. For example, 0x00010029 is stored as 29 00 01 00.
void put_u32_at(std::string &bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (8 * i));
}

// The damaged packs are copies of one good layout with one or two 32-bit fields overwritten, so
// the rest of the file still parses. The offsets in the layout tell where those fields lie; a
// change to the entries moves them without any edit here.
void pack_seeds() {
    // The names mix upper and lower case, slashes and backslashes, and one entry has no contents,
    // so the plain seed already covers these cases.
    std::vector<PackEntry> entries = {{"data/models.txt", "load hero data/chars/hero.txt\n"},
                                      {"DATA/Sprites/Font.gif", std::string(40, 'x')},
                                      {"empty", ""},
                                      {"data\\bgs\\logo", std::string(300, '\x7f')}};
    PackLayout layout = layout_pack(entries);
    seed("pak", "plain", layout.bytes);
    seed("pak", "single", build_pack({{"a", "hello"}}));
    seed("pak", "no-entries", build_pack({}));

    std::string looped = layout.bytes; // the last entry's length is 0: the walk stops
    put_u32(looped, layout.entry_offsets.back(), 0);
    seed("pak", "zero-length-entry", looped);
    std::string backwards = layout.bytes; // a length that wraps back to the first entry
    // The difference is negative and wraps in 32 bits: were the entries at 1000 and 1040, the
    // stored length would be 0xFFFFFFD8, and 1040 plus that is 1000 again in 32-bit arithmetic. A
    // reader that follows it meets the first entry once more.
    put_u32(backwards, layout.entry_offsets[1],
            uint32_t(layout.entry_offsets[0] - layout.entry_offsets[1]));
    seed("pak", "length-wraps-back", backwards);
    std::string past = layout.bytes;
    // The stored position lies 1000 bytes beyond the end whatever the size of the pack, because it
    // is worked out from the finished bytes.
    put_u32(past, layout.trailer_offset, uint32_t(layout.bytes.size() + 1000));
    seed("pak", "directory-past-end", past);
    std::string data_past = layout.bytes;
    // The two bad values go into different entries and different fields, so a reader meets each
    // next to otherwise valid numbers. Both are close enough to the 32-bit limit that adding a
    // small amount to them wraps.
    put_u32(data_past, layout.entry_offsets[1] + 4, 0xFFFFFF00u);
    put_u32(data_past, layout.entry_offsets[0] + 8, 0xFFFFFFFFu);
    seed("pak", "data-past-end", data_past);
    std::string unterminated = build_pack({{std::string(120, 'n'), "x"}});
    seed("pak", "long-name", unterminated);
    std::string version = layout.bytes;
    put_u32(version, 4, 1);
    seed("pak", "version-1", version);
}

void script_seeds() {
    // The last two numbers are out of range in different ways: -2147483649 is one below the
    // smallest 32-bit value, while the twenty nines don't fit in 64 bits either.
    seed("script", "commands",
         script_lines({"anim idle # comment", "  delay\t5", "frame data/chars/hero/idle1", "",
                       "#only a comment", "attack 1 2 3 4 5 6 7 8 9", "speed -2147483649",
                       "number 99999999999999999999"}));
    // Mixes CR LF, a lone CR and a lone LF, with runs of empty lines between them, and the last
    // line has no line end at all.
    seed("script", "line-ends", "name a\r\nhealth 5\rscore 7\n\n\r\n\rlast 1");
    // Line lengths just below, at and just above 512.
    for (int length : {511, 512, 513}) {
        // "name " takes 5 characters, so the filler is length - 5: for 512 that is 507 letters.
        // The newline added below isn't counted.
        std::string line = "name " + std::string(size_t(length - 5), 'q');
        seed("script", "line-" + std::to_string(length), line + "\nhealth 3\n");
    }
    // The explicit length of 25 is needed: built from the literal alone, the string would stop at
    // the zero byte after 9 characters. It must be updated if the text changes.
    seed("script", "zero-byte", std::string("name a\nhe\0alth 3\nscore 1\n", 25));
    // Blank runs longer than the 513 characters tried above, once before a word and once as a last
    // line with no line end.
    seed("script", "blanks", std::string(600, ' ') + "x\n" + std::string(700, '\t'));
}

// Wraps a hand-written list of LZW codes in an otherwise ordinary one-image GIF, so codes can
// appear in an order no encoder would produce. table_code is the size field of the colour table,
// which stands for 2 << table_code colours: 7 gives 256 and 1 gives 4.
std::string raw_image(int width, int height, int min_code, const std::vector<int> &codes,
                      int table_code = 7) {
    RawGif gif;
    gif.header(width, height, table_code).colours(2 << table_code);
    gif.descriptor(0, 0, width, height).image_data(min_code, lzw_pack_codes(codes, min_code));
    return gif.trailer().bytes;
}

// Writes the same files for whichever target is named; main calls it for both GIF targets, so a
// new case here reaches the two of them.
void gif_seeds(const char *target) {
    seed(target, "simple", make_simple_gif(8, 6, gif_test_pixels(8, 6, 256)));
    seed(target, "interlaced", make_simple_gif(9, 11, gif_test_pixels(9, 11, 16), 16, true));
    seed(target, "two-colours", make_simple_gif(5, 3, gif_test_pixels(5, 3, 2), 2));

    GifFixture file;
    file.width = 12;
    file.height = 10;
    file.global_colours = gif_test_colours(64);
    file.comment = "made for the fuzzer";
    file.loop_extension = true;
    // The first block covers the whole 12 by 10 screen and has a transparent colour, but no colour
    // table of its own.
    GifFixtureBlock a;
    a.width = 12;
    a.height = 10;
    a.pixels = gif_test_pixels(12, 10, 64, 3);
    a.transparent = 5;
    a.delay = 10;
    // The second block starts at 7, 6 and is 9 by 8, so it ends at 16, 14 and hangs over the right
    // and bottom edges of the 12 by 10 screen. It also brings its own colours and interlaced rows,
    // so the two frames share few paths in a decoder.
    GifFixtureBlock b;
    b.left = 7;
    b.top = 6;
    b.width = 9;
    b.height = 8;
    b.pixels = gif_test_pixels(9, 8, 32, 4);
    b.local_colours = gif_test_colours(32, 9);
    b.interlaced = true;
    b.delay = 3;
    file.blocks = {a, b};
    seed(target, "frames", make_gif(file));

    // Code streams no encoder writes: code size 2 and a stream without clears
    // that fills the table.
    std::vector<uint8_t> pixels = gif_test_pixels(64, 64, 4, 7);
    RawGif full;
    full.header(64, 64, 1).colours(4).descriptor(0, 0, 64, 64);
    full.image_data(2, lzw_encode(pixels, 2, false));
    seed(target, "full-table", full.trailer().bytes);
    // With a minimum code size of 2, code 4 clears the table, 5 ends the data and 6 is the first
    // free entry. After the clear and the single code 1, entry 9 can't have been defined yet.
    seed(target, "beyond-next-free", raw_image(4, 4, 2, {4, 1, 9, 5}, 1));
    // Code 6 is the next free entry, which a decoder normally builds from the previous code;
    // straight after a clear there is no previous code.
    seed(target, "next-free-first", raw_image(4, 4, 2, {4, 6, 5}, 1));
    // The bytes are taken without a call to trailer(), so the file stops inside the image.
    RawGif cut;
    cut.header(16, 16, 7).colours(256).descriptor(0, 0, 16, 16);
    cut.image_data(8, lzw_encode(gif_test_pixels(16, 16, 256), 8), 7, false);
    seed(target, "unterminated-data", cut.bytes);
    RawGif outside;
    // The block begins at column 65000 of a screen 10 wide, so none of its pixels are visible,
    // while its right edge at 65030 still fits in 16 bits. Its top row, 9, is the last one on the
    // screen.
    outside.header(10, 10, 0).colours(2).descriptor(65000, 9, 30, 30);
    outside.image_data(2, lzw_encode(gif_test_pixels(30, 30, 2), 2));
    seed(target, "block-outside-screen", outside.trailer().bytes);
}

// One format record serves the later seeds and keeps its changes: from the chunks seed on, the
// samples are 8 bits wide with 2 extra bytes in the format chunk.
void wav_seeds() {
    // 8-bit WAV samples are unsigned with silence at 128, so this covers both ends of the range, 0
    // and 255. The 16-bit seed below does the same with 32767 and -32768.
    seed("wav", "pcm8", wav_pcm8({128, 200, 40, 255, 0, 128}, 11025));
    seed("wav", "pcm16", wav_pcm16({0, 1000, -1000, 32767, -32768}, 22050));
    seed("wav", "stereo", wav_pcm16({1, 2, 3, 4}, 44100, 2));
    WavFormat format;
    format.bits = 8;
    format.fmt_extra = 2;
    // Puts additional chunks around the ones a reader needs, so it has to step over names it may
    // not use instead of expecting fixed positions.
    seed("wav", "chunks",
         wav_file(format, std::string(10, '\x90'), {{"LIST", "info"}},
                  {{"fact", std::string(4, '\0')}}, {{"junk", "zz"}}));
    // The last argument replaces the length stated for the data: here it claims 0xFFFFFFFF bytes
    // and in the next seed 0, though 10 bytes follow in both.
    seed("wav", "data-size-huge",
         wav_file(format, std::string(10, '\x90'), {}, {}, {}, 0xFFFFFFFF));
    seed("wav", "data-size-zero", wav_file(format, std::string(10, '\x90'), {}, {}, {}, 0));
    format.format_tag = 0x11;
    seed("wav", "adpcm", wav_file(format, std::string(10, '\x90')));
}

// The header is reused and its changes add up: the seeds after long-texts keep the 11025 rate and
// the long artist and title.
void music_seeds() {
    MusicFileHeader header;
    header.artist = "Fuzz";
    header.title = "Seed";
    std::string adpcm;
    // 37 is odd, so i * 37 modulo 256 takes all 256 byte values in the first 256 steps; the last
    // 44 bytes repeat the beginning.
    for (int i = 0; i < 300; ++i)
        adpcm.push_back(char((i * 37) & 0xFF));
    seed("music", "plain", music_file(header, adpcm));
    seed("music", "short", music_file(header, std::string(22, '\x70')));
    seed("music", "no-data", music_file(header, ""));
    header.sample_rate = 11025;
    header.artist = std::string(70, 'a');
    header.title = std::string(64, 't');
    seed("music", "long-texts", music_file(header, adpcm));
    // Moves the data to a stated offset of 200. The seed after it uses the largest signed 32-bit
    // value, where adding any length overflows.
    header.data_offset = 200;
    seed("music", "later-offset", music_file(header, std::string(100, '\x17')));
    header.data_offset = 0x7FFFFFFF;
    seed("music", "offset-past-end", music_file(header, adpcm));
}

// Covers four text formats: models, the model list, levels and the order of levels. They share the
// line syntax of script_lines, so a damaged case here is usually a valid line with a bad value,
// count or order.
void content_seeds() {
    seed("model", "full",
         script_lines({"name Fuzzer",
                       "health 100",
                       "score 500",
                       "secret 1",
                       "speed 15",
                       "shadow 2",
                       "diesound data/s.wav",
                       "icon data/f",
                       "type player",
                       "subtype biker",
                       "remap data/f data/g",
                       "load other",
                       "anim idle",
                       "loop 1",
                       "delay 5",
                       "offset 40 90",
                       "bbox 20 10 40 80",
                       "frame data/f",
                       "sound data/s.wav",
                       "frame data/f",
                       "anim attack1",
                       "throwframe 1",
                       "shootframe 2",
                       "jumpframe 0",
                       "attack 50 30 20 10 8 1",
                       "move 3",
                       "range -20 100",
                       "frame data/f",
                       "blast 1 2 3 4 5",
                       "frame data/f",
                       "burn 1 2 3 4 5",
                       "frame data/f"}));
    // Puts the limits of signed 32-bit numbers in places where a reader may add, subtract or
    // negate them: -2147483648 has no positive counterpart, and -99999999999 is out of range to
    // begin with.
    seed("model", "extremes",
         script_lines({"name Big", "anim walk", "delay 2000000000", "offset -2147483648 2147483647",
                       "bbox 2147483647 -2147483648 2147483647 2147483647",
                       "attack -2147483648 -2147483648 -2147483648 -2147483648 2147483647 1",
                       "frame data/f", "speed -99999999999"}));
    seed("model", "self-load", script_lines({"load again", "name x"}));
    // The frames all belong to one animation, so its frame count reaches 33.
    std::vector<std::string> many = {"name Many", "anim idle"};
    for (int i = 0; i < 33; ++i)
        many.push_back("frame data/f");
    seed("model", "33-frames", script_lines(many));

    seed("model_list", "list",
         script_lines({"know hero data/chars/hero.txt", "load Knife data/chars/knife.txt",
                       "load hero data/chars/hero.txt", "know missing data/chars/missing.txt"}));
    // A misspelt command word, for the path that rejects unknown commands.
    seed("model_list", "bad-command", script_lines({"lode hero data/chars/hero.txt"}));

    // Holds each command of the level reader at least once, so a new command should be added here
    // too. The two panel lines come before "order", which needs loaded panels, and AaBbA uses only
    // those two panels. Commands that describe a spawn stand before the "at" that stores it.
    seed("level", "full",
         script_lines({"background data/bg",
                       "music data/m.pmx",
                       "bossmusic data/m.pmx",
                       "panel data/p none data/wide",
                       "panel data/wide",
                       "frontpanel data/p",
                       "water data/w 3",
                       "order AaBbA",
                       "direction left",
                       "rock 1",
                       "mirror 1",
                       "hole 100",
                       "blocked 1",
                       "endhole 0",
                       "group 3 5",
                       "at 0",
                       "wait",
                       "at 10",
                       "spawn thug",
                       "alias Boss",
                       "health 50",
                       "map 1",
                       "boss 1",
                       "flip 1",
                       "coords 2147483647 -2147483648 2147483647",
                       "item apple",
                       "at 20",
                       "spawn thug",
                       "2pitem apple",
                       "at 2147483647"}));
    // Order lines add to one another, so 500 and 501 letters make 1001 although either line stays
    // below 512 characters. With one panel loaded only A and a are valid, and both mean panel 0.
    std::vector<std::string> long_order = {"panel data/p"};
    long_order.push_back("order " + std::string(500, 'a'));
    long_order.push_back("order " + std::string(501, 'A'));
    seed("level", "1001-letters", script_lines(long_order));
    // No order line is given, so the level reader gets to the end of the script and fails there,
    // with a layout of no panels.
    seed("level", "no-panels", script_lines({"music data/m.pmx", "hole 3"}));

    seed("level_order", "sets",
         script_lines({"set Easy", "ifcomplete 0", "file data/levels/1.txt", "next",
                       "scene data/scenes/a.txt", "file data/levels/2.txt", "next", "set Hard",
                       "ifcomplete 2", "file data/levels/3.txt"}));
    // The set has no file or scene yet when "next" arrives.
    seed("level_order", "next-first", script_lines({"set A", "next"}));
    seed("level_order", "long-names",
         script_lines({"set " + std::string(40, 'n'), "file " + std::string(200, 'p')}));
}

// These seeds go past loading: each describes something that can act in a running game. The model
// called fuzz is a plain script, and the obstacle seed adds a level script for it.
void world_seeds() {
    const std::vector<std::string> enemy = {"name fuzz",
                                            "type enemy",
                                            "health 30",
                                            "score 100",
                                            "anim idle",
                                            "loop 1",
                                            "delay 4",
                                            "bbox 0 0 6 5",
                                            "frame data/f",
                                            "anim walk",
                                            "loop 1",
                                            "delay 4",
                                            "bbox 0 0 6 5",
                                            "frame data/f",
                                            "frame data/f",
                                            "anim pain",
                                            "frame data/f",
                                            "anim fall",
                                            "delay 10",
                                            "frame data/f",
                                            "anim rise",
                                            "frame data/f",
                                            "anim attack1",
                                            "range -5 40",
                                            "delay 3",
                                            "attack 0 0 20 5 6 0",
                                            "frame data/f",
                                            "throwframe 0",
                                            "frame data/f",
                                            "anim grab",
                                            "frame data/f",
                                            "anim upper",
                                            "attack 0 -20 20 30 8 1",
                                            "frame data/f"};
    seed("world", "enemy", script_lines(enemy));
    std::vector<std::string> extreme = enemy;
    // rfind with position 0 matches only at the start of a line, so "anim attack1" is left alone
    // while both attack lines, all the delays and the range are replaced.
    for (std::string &line : extreme) {
        if (line.rfind("attack ", 0) == 0) line = "attack -2147483648 0 2147483647 5 -2147483648 1";
        if (line.rfind("delay", 0) == 0) line = "delay 2000000000";
        if (line.rfind("range", 0) == 0) line = "range 2147483647 -2147483648";
    }
    // Appended lines join the last animation of the script, "upper", so the extreme move applies
    // to the frame added after it.
    extreme.push_back("move -2147483648");
    extreme.push_back("frame data/f");
    seed("world", "extremes", script_lines(extreme));
    // The line "%%" separates the model script from the level script that spawns it. The final "at
    // 0" has no spawn before it, which stores an entry without a name, and the ten letters A
    // repeat a single panel.
    seed("world", "obstacle",
         script_lines({"name fuzz", "type obstacle", "health 3", "anim idle", "bbox 0 0 6 5",
                       "frame data/f", "anim fall", "frame data/f"}) +
             "%%\n" +
             script_lines({"panel data/p", "order AAAAAAAAAA", "at 0", "spawn fuzz", "item Knife",
                           "coords 60 200 0", "at 0", "spawn Knife",
                           "coords 2147483647 -2147483648 2147483647", "boss 1", "at 0"}));
    seed("world", "biker",
         script_lines({"name fuzz", "type enemy", "subtype biker", "health 12", "speed 400",
                       "anim idle", "loop 1", "bbox 0 0 6 5", "attack 0 0 6 5 2 1", "frame data/f",
                       "anim pain", "frame data/f"}));
}

// Builds one 200-byte record of zeros with a few 32-bit values set, then varies its length or one
// field.
void settings_seeds() {
    std::string record(200, '\0');
    const int32_t defaults[] = {0x00010029, 1, 0, 0, 1, 44100, 14, 1, 128, 48, 16, 1};
    // Value i lands at byte i * 4, so the twelve numbers fill bytes 0 to 47. The two calls after
    // the loop reach fields further on, at 116 and 120.
    for (size_t i = 0; i < std::size(defaults); ++i)
        put_u32_at(record, i * 4, uint32_t(defaults[i]));
    put_u32_at(record, 116, uint32_t(50));
    put_u32_at(record, 120, 3);
    seed("settings", "record", record);
    seed("settings", "four-bytes", record.substr(0, 4));
    std::string invalid = record;
    // Only the second value changes, from 1 to 0, so the length and all other fields match the
    // good record.
    put_u32_at(invalid, 4, 0);
    seed("settings", "not-valid", invalid);
    // Has 14 bytes more than the record; together with the four-byte seed this brackets the
    // expected length from both sides.
    seed("settings", "longer", record + "trailing bytes");
}

void demo_seeds() {
    DemoBuilder play;
    play.idle(3).tap(0x040, 2).hold(0x008, 4, 0x084).tap(0x002, 1, 0x100).shot(1);
    seed("demo", "play", play.bytes());
    seed("demo", "header-only", DemoBuilder().bytes());
    DemoBuilder times;
    // The frames are given directly instead of through the calls used above, which allows the
    // largest 16-bit time and input bits set all at once.
    times.frames = {{0, {0, 0}}, {0xFFFF, {0xFFFF, 0xFFFF}}, {1, {0x0FFF, 0}}, {250, {0, 0x1C3}}};
    seed("demo", "times", times.bytes());
    // Despite its name this is the whole recording; each seed below takes its own piece. The first
    // drops the last 2 bytes, the next swaps the first 7 for another magic, and the last keeps 5
    // bytes, fewer than the magic itself.
    std::string cut = play.bytes();
    seed("demo", "cut-record", cut.substr(0, cut.size() - 2));
    seed("demo", "other-magic", "SWDEMO2" + cut.substr(7));
    seed("demo", "short-header", cut.substr(0, 5));
}

void scene_seeds() {
    // Command words in mixed case, an unknown command and a missing picture stand between valid
    // lines, so it shows whether the reader carries on after them.
    seed("scene", "full",
         script_lines({"# the logo", "music data/music/m.pmx 1", "animation data/anims/a.gif 0 0",
                       "MUSIC data/music/n.pmx 0", "Animation data/anims/b 50 -20",
                       "dance wildly 3", "animation data/anims/missing.gif 0 0", "silence"}));
    // The first offsets leave a single pixel of a 320 by 240 screen, the next are negative, and
    // the rest go up to the 32-bit limits.
    seed("scene", "offsets",
         script_lines({"animation data/anims/a.gif 319 239", "animation data/anims/a.gif -8 -4",
                       "animation data/anims/b.gif 65535 -65536",
                       "animation data/anims/a.gif 2147483647 -2147483648"}));
    // The last byte asks for Start at the third frame: the rest is skipped.
    seed("scene", "skipped",
         script_lines({"music data/music/m.pmx 1", "animation data/anims/a.gif 0 0",
                       "animation data/anims/a.gif 0 0", "music data/music/n.pmx 1",
                       "animation data/anims/b.gif 0 0", "silence"}) +
             "#\x82");
    // Start at the first frame, before any music: the music line after it
    // must not play.
    seed("scene", "skipped-before-music",
         script_lines({"animation data/anims/a.gif 0 0", "music data/music/m.pmx 1"}) + "#\x80");
    // The animation line names a text script where a picture is expected.
    seed("scene", "itself", script_lines({"animation data/scenes/fuzz.txt 0 0", "silence"}));
    // Commands without their arguments, then one with words it doesn't need, then empty lines.
    seed("scene", "words-only", "animation\nmusic\nsilence extra words\n\r\n");
}

void font_seeds() {
    std::vector<FontGlyphBox> boxes;
    // Takes every third code from 0 to 255, 86 in all, so empty cells lie between filled ones. The
    // largest box ends at 3 + 5 = 8 across and 2 + 6 = 8 down, which just fits an 8 by 8 cell. For
    // code 255 the last value, 1 + 255, wraps to 0 in a byte.
    for (int code = 0; code < 256; code += 3)
        boxes.push_back({code, code % 4, code % 3, 1 + code % 5, 1 + code % 6, uint8_t(1 + code)});
    seed("font", "boxes-8x8", make_font_gif(8, 8, boxes));
    // The same boxes in cells of 6 by 5, where the larger ones reach beyond their cell.
    seed("font", "extra-columns", make_font_gif(6, 5, boxes, 3));
    seed("font", "cells-1x1", make_font_gif(1, 1, {{65, 0, 0, 1, 1, 9}}));
    seed("font", "empty-cells", make_font_gif(4, 4, {}));
    // Boxes that fill their cells completely, for the first and the last code.
    seed("font", "full-cells", make_font_gif(3, 3, {{0, 0, 0, 3, 3, 4}, {255, 0, 0, 3, 3, 5}}));
    seed("font", "test-font", make_test_font_gif(8));
    // An ordinary picture only 15 pixels wide, which isn't laid out as a font at all.
    seed("font", "too-narrow", make_simple_gif(15, 20, gif_test_pixels(15, 20, 4), 4));
    seed("font", "interlaced-noise",
         make_simple_gif(34, 33, gif_test_pixels(34, 33, 16), 16, true));
}

void palette_file_seeds() {
    std::string act;
    // Writes 256 colours of three bytes, 768 in total. The three parts rise, fall and jump about,
    // so swapped parts or a shift by one byte give visibly different colours.
    for (int i = 0; i < 256; ++i) {
        act.push_back(char(i));
        act.push_back(char(255 - i));
        act.push_back(char((i * 73) & 0xFF));
    }
    seed("palette_file", "whole-act", act);
    // 384 bytes are exactly 128 colours. The 100 bytes of the next seed are 33 colours and one
    // byte over, so that file ends within a colour.
    seed("palette_file", "first-half", act.substr(0, 384));
    seed("palette_file", "short", act.substr(0, 100));
    seed("palette_file", "empty", "");
    seed("palette_file", "one-colour", std::string(384, '\x80'));
    std::string greys;
    for (int i = 0; i < 128; ++i)
        greys += std::string(3, char(i * 2));
    seed("palette_file", "greys", greys);
}

void packet_seeds() {
    // Each sample is written whole and without its last byte, so a new kind of datagram in the
    // fixture gets both seeds without a change here.
    for (const SampleDatagram &s : sample_datagrams()) {
        seed("packet", s.name, s.bytes);
        seed("packet", std::string(s.name) + "-cut", s.bytes.substr(0, s.bytes.size() - 1));
    }
    // A long input of changing bits and escaped times, near the size limit.
    DatagramBytes full = datagram_header(NET_INPUT, 0x1234);
    // The 180 is the number of rounds in both loops below; the three must change together or the
    // body no longer fits its header.
    full.u32(100).u32(90).u16(180).u8(NET_FLAG_TIME | NET_FLAG_DELAY | NET_FLAG_CHECK);
    for (uint32_t i = 0; i < 180; ++i)
        full.u16(i * 0x0101u).u8(1);
    // A time below 255 takes one byte; the byte 255 announces a 16-bit one. Multiples of 3 use the
    // long form, up to 177 * 300 = 53100, which still fits, and the others stay at 179 or less, so
    // they can't be taken for the escape.
    for (uint32_t i = 0; i < 180; ++i) {
        if (i % 3)
            full.u8(i);
        else
            full.u8(255).u16(i * 300);
    }
    full.u32(1).u32(2).u16(3).u32(4).u8(5).u32(6).u64(7).u32(8);
    seed("packet", "input-long", full.bytes);
    // Byte 4 of the datagram holds the protocol version; the rest stays a valid sample, so only
    // the version check can turn it away.
    std::string other = sample_datagrams().front().bytes;
    other[4] = char(NET_PROTOCOL_VERSION + 1);
    seed("packet", "other-version", other);
    seed("packet", "header-only", datagram_header(NET_BYE, 1).bytes);
}

// Arguments separated by zero bytes.
std::string arguments(const std::vector<std::string> &args) {
    std::string out;
    // The zero byte goes between arguments and not after the last. Two empty arguments therefore
    // give a single zero byte, while one empty argument and an empty list both give an empty file.
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out.push_back('\0');
        out += args[i];
    }
    return out;
}

void command_line_seeds() {
    seed("command_line", "pak", arguments({"-pak", "custom.pak"}));
    // The options appear in mixed case here and in the help seed, so matching without regard to
    // case is exercised.
    seed("command_line", "res", arguments({"-RES", "642", "480", "-Pak", "a.pak"}));
    seed("command_line", "all",
         arguments({"-fullscreen", "-fractional", "-warp", "data/levels/l1.txt", "-hero", "Ninja",
                    "-record", "a.dem", "-playdemo", "b.dem", "-statdump", "s.log", "-timedemo",
                    "c.dem"}));
    seed("command_line", "help", arguments({"-pak", "x", "-HELP", "-bogus"}));
    seed("command_line", "bad-option", arguments({"-res", "640", "480", "--pak", "x"}));
    // The option has one of its two values; the pak-last seed has none.
    seed("command_line", "missing-values", arguments({"-res", "640"}));
    seed("command_line", "pak-last", arguments({"-pak"}));
    seed("command_line", "not-numbers", arguments({"-res", "abc", "def"}));
    seed("command_line", "negative", arguments({"-res", "-640", "-480"}));
    seed("command_line", "huge", arguments({"-res", "99999999999999999999", "-2147483649"}));
    // Empty strings are arguments too: this list becomes 8 bytes, two zeros, "-warp" and one zero.
    seed("command_line", "empty-arguments", arguments({"", "", "-warp", ""}));
}

void music_encode_seeds() {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 300; ++i)
        ramp.push_back(int16_t(i * 211 - 30000));
    seed("music_encode", "pcm16-mono", wav_pcm16(ramp, 22050));
    // The same 300 numbers are now read as 150 pairs of left and right.
    seed("music_encode", "pcm16-stereo", wav_pcm16(ramp, 44100, 2));
    seed("music_encode", "pcm8-mono", wav_pcm8({0, 64, 128, 192, 255, 17, 3}, 11025));
    seed("music_encode", "pcm8-stereo", wav_pcm8({0, 255, 255, 0, 128, 128}, 32000, 2));
    // 8000 and 48000 lie on either side of the rates used above, 11025 to 44100.
    seed("music_encode", "too-slow", wav_pcm16(ramp, 8000));
    seed("music_encode", "too-fast", wav_pcm16(ramp, 48000));
    WavFormat format;
    // One format record is changed step by step, and each step first puts the previous field back,
    // so a seed differs from the usual in one respect only. The 12 bytes of data are whole frames
    // in the three-channel, 24-bit and 16-bit stereo layouts, so the length isn't a second reason
    // to refuse them.
    format.channels = 3;
    seed("music_encode", "three-channels", wav_file(format, std::string(12, '\x10')));
    format.channels = 2;
    format.bits = 24;
    seed("music_encode", "24-bits", wav_file(format, std::string(12, '\x10')));
    format.bits = 16;
    format.format_tag = 0x11;
    seed("music_encode", "adpcm", wav_file(format, std::string(12, '\x10')));
    format.format_tag = 1;
    format.fmt_extra = 2;
    seed("music_encode", "chunks",
         wav_file(format, std::string(12, '\x10'), {{"LIST", "info"}}, {{"fact", "1234"}},
                  {{"junk", "zz"}}));
    seed("music_encode", "data-size-huge",
         wav_file(format, std::string(12, '\x10'), {}, {}, {}, 0xFFFFFFFF));
    // Frames are 4 bytes here, 16-bit stereo, so a stated length of 7 ends inside the second one.
    seed("music_encode", "data-size-odd", wav_file(format, std::string(12, '\x10'), {}, {}, {}, 7));
    seed("music_encode", "no-data", wav_file(format, ""));
}

} // namespace

// Sets root first, since each group writes below it. The groups share nothing else but the counter
// and use separate directories, so their order is free.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 1;
    }
    root = argv[1];
    pack_seeds();
    script_seeds();
    gif_seeds("gif");
    gif_seeds("anim_gif");
    wav_seeds();
    music_seeds();
    content_seeds();
    settings_seeds();
    world_seeds();
    demo_seeds();
    scene_seeds();
    font_seeds();
    palette_file_seeds();
    command_line_seeds();
    music_encode_seeds();
    packet_seeds();
    std::printf("%d seed files under %s\n", written, argv[1]);
    return 0;
}

// scrapwick-tool lint reports what the game would stop on or play wrongly
// after loading went through: a file the level order gives a second role,
// a hero that cannot be spawned, and sounds the mixer plays as silence.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/level_builder.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace {

std::string tool_path() {
    const char *tool = std::getenv("SCRAPWICK_TOOL");
    if (!tool) ADD_FAILURE() << "SCRAPWICK_TOOL is not set (ctest sets it)";
    return tool ? tool : "scrapwick-tool";
}

CommandResult lint(const std::string &pack) {
    return run_command("'" + tool_path() + "' lint --pak " + pack);
}

// A hero the game can spawn, and one level for it.
void add_playable_game(ContentFiles &files, const std::vector<std::string> &extra_list_lines = {}) {
    std::vector<std::string> list = {"load Hero models/hero.txt"};
    list.insert(list.end(), extra_list_lines.begin(), extra_list_lines.end());
    files.model_list(list);
    files.model("models/hero.txt", {"name Hero", "type player", "anim idle", "frame f/hero",
                                    "anim jump", "frame f/hero"});
    add_level(files, "levels/1.txt", {"panel p/a", "order a"});
}

TEST(LintRoles, AFileTheLevelOrderGivesAnotherRoleIsCheckedInThatRoleToo) {
    ScratchDir dir;
    ContentFiles files;
    add_playable_game(files);
    files.text("scenes/intro.txt", {"silence"});
    // data/levels.txt, a model file and a scene all named as levels; the
    // level file named twice as a level is read once.
    files.text("data/levels.txt",
               {"set Normal", "file levels/1.txt", "file data/levels.txt", "scene scenes/intro.txt",
                "file scenes/intro.txt", "file models/hero.txt", "file levels/1.txt"});
    files.write_pack_file("roles.pak");
    CommandResult r = lint("roles.pak");
    EXPECT_EQ(r.status, 1);
    // Each file keeps the place where it was first met.
    EXPECT_EQ(r.output,
              "ok data/models.txt\n"
              "error models/hero.txt:1: Command 'name' not understood! (read as a level, as "
              "data/levels.txt names it)\n"
              "error data/levels.txt:1: Command 'set' not understood! (read as a level, as "
              "data/levels.txt names it)\n"
              "ok levels/1.txt\n"
              "error scenes/intro.txt:1: Command 'silence' not understood! (read as a level, as "
              "data/levels.txt names it)\n");
}

TEST(LintRoles, ALevelThatIsAlsoASceneIsReadAsBoth) {
    ScratchDir dir;
    ContentFiles files;
    add_playable_game(files);
    // A good level that the order also plays as a scene: its "music" line
    // names no music file, which only the scene reader minds.
    add_level(files, "levels/2.txt", {"panel p/a", "order a", "music music/none.pmx"});
    files.text("data/levels.txt",
               {"set Normal", "file levels/1.txt", "file levels/2.txt", "scene levels/2.txt"});
    files.write_pack_file("both.pak");
    CommandResult r = lint("both.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "ok data/models.txt\n"
                        "ok models/hero.txt\n"
                        "ok data/levels.txt\n"
                        "ok levels/1.txt\n"
                        "error levels/2.txt:3: Can't play music file 'music/none.pmx' (read as a "
                        "scene, as data/levels.txt names it)\n");
}

// The game's own message when it sets a hero to a missing animation, and
// lint's reason after it.
std::string missing_animation(const std::string &hero, int id) {
    std::string message =
        "FATAL: tried to set animation with invalid address (" + hero + ", " + std::to_string(id);
    if (id == 0)
        return message + ") (a hero needs an 'idle' animation: it stands in it in player select "
                         "and as it enters a level)";
    return message + ") (a hero needs a 'jump' animation: it drops in with it after joining with "
                     "a credit and after losing a life)";
}

TEST(LintHeroes, AHeroLackingAnAnimationItIsSpawnedWithIsAnError) {
    ScratchDir dir;
    struct Case {
        const char *list_line;
        const char *path;
        std::vector<std::string> lines;
        std::string report; // after "ok " or "error PATH: "
    } cases[] = {
        {"load Idleless models/idleless.txt",
         "models/idleless.txt",
         {"name Idleless", "type player", "anim jump", "frame f/a"},
         missing_animation("Idleless", 0)},
        {"load Jumpless models/jumpless.txt",
         "models/jumpless.txt",
         {"name Jumpless", "type player", "anim idle", "frame f/a", "anim walk", "frame f/a"},
         missing_animation("Jumpless", 2)},
        // Neither: the first the game would need is named.
        {"load Bare models/bare.txt",
         "models/bare.txt",
         {"name Bare", "type player"},
         missing_animation("Bare", 0)},
        // Secret and only known heroes can be spawned all the same.
        {"know Known models/known.txt",
         "models/known.txt",
         {"name Known", "type player", "secret 1", "anim idle", "frame f/a"},
         missing_animation("Known", 2)},
        // Only heroes are spawned this way: other kinds need no jump.
        {"load Thug models/thug.txt",
         "models/thug.txt",
         {"name Thug", "type enemy", "anim idle", "frame f/a"},
         ""},
    };
    ContentFiles files;
    std::vector<std::string> list_lines;
    std::string expected = "ok data/models.txt\nok models/hero.txt\n";
    for (const Case &c : cases) {
        list_lines.push_back(c.list_line);
        files.model(c.path, c.lines);
        expected += c.report.empty() ? "ok " + std::string(c.path) + "\n"
                                     : "error " + std::string(c.path) + ": " + c.report + "\n";
    }
    add_playable_game(files, list_lines);
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    files.write_pack_file("heroes.pak");
    CommandResult r = lint("heroes.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, expected + "ok data/levels.txt\nok levels/1.txt\n");
}

// WAV files the mixer cannot play, and ones it can, named by models.
struct SoundCase {
    const char *file;
    std::string wav;
    const char *reason; // null: plays
};

std::vector<SoundCase> sound_cases() {
    WavFormat stereo;
    stereo.channels = 2;
    WavFormat adpcm;
    adpcm.format_tag = 0x11;
    adpcm.bits = 4;
    WavFormat wide;
    wide.bits = 24;
    return {
        {"sounds/stereo.wav", wav_file(stereo, std::string(64, '\x10')),
         "stereo (2 channels): only mono is played"},
        {"sounds/adpcm.wav", wav_file(adpcm, std::string(64, '\x10')),
         "compressed (format 17): only uncompressed PCM (format 1) is played"},
        {"sounds/wide.wav", wav_file(wide, std::string(63, '\x10')),
         "24 bits per sample: only 8 and 16 are played"},
        {"sounds/empty.wav", wav_file(WavFormat{}, ""), "its data chunk holds no sample"},
        {"sounds/short.wav", wav_file(WavFormat{}, std::string(8, '\x10'), {}, {}, {}, 400),
         "its data chunk says 400 bytes but the file ends before them"},
        {"sounds/text.wav", "not a wave at all",
         "not a RIFF/WAVE file with \"fmt \" and \"data\" chunks"},
        {"sounds/mono16.wav", wav_pcm16({1, -1, 300, -300}, 22050), nullptr},
        {"sounds/mono8.wav", wav_pcm8({0, 128, 255}, 11025), nullptr},
    };
}

TEST(LintSounds, ASoundTheMixerPlaysAsSilenceIsAnErrorAtTheLineNamingIt) {
    ScratchDir dir;
    ContentFiles files;
    std::vector<std::string> list_lines;
    std::string expected = "ok data/models.txt\nok models/hero.txt\n";
    int n = 0;
    for (const SoundCase &c : sound_cases()) {
        files.add(c.file, c.wav);
        std::string path = "models/m" + std::to_string(n) + ".txt";
        std::string name = "M" + std::to_string(n);
        list_lines.push_back("know " + name + " " + path);
        // Odd models name it as their death sound, even ones in an animation
        // after a good sound.
        if (n % 2)
            files.model(path, {"name " + name, "type item", "diesound " + std::string(c.file),
                               "anim idle", "frame f/a"});
        else
            files.model(path, {"name " + name, "type item", "anim idle", "sound sounds/mono8.wav",
                               "frame f/a", "sound " + std::string(c.file), "frame f/a"});
        std::string line = n % 2 ? ":3: " : ":6: ";
        expected += c.reason ? "error " + path + line + "Sound '" + c.file +
                                   "' plays as silence: " + c.reason + "\n"
                             : "ok " + path + "\n";
        ++n;
    }
    // A sound that is not there at all is silent by design, not an error;
    // one whose path the game cannot keep is.
    list_lines.push_back("know Quiet models/quiet.txt");
    files.model("models/quiet.txt", {"name Quiet", "type item", "diesound sounds/none.wav"});
    expected += "ok models/quiet.txt\n";
    std::string long_path = "sounds/" + std::string(250, 'l') + ".wav";
    files.add(long_path, wav_pcm8({1, 2}, 11025));
    list_lines.push_back("know Long models/long.txt");
    files.model("models/long.txt", {"name Long", "type item", "diesound " + long_path});
    expected += "error models/long.txt:3: Sound '" + long_path +
                "' plays as silence: its path is longer than the 255 characters the game keeps\n";

    add_playable_game(files, list_lines);
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    files.write_files(); // on disk: a pack could not hold the long name
    CommandResult r = lint("none.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, expected + "ok data/levels.txt\nok levels/1.txt\n");
}

TEST(LintSounds, TheSoundCommandRefusesTheSameFilesForTheSameReason) {
    ScratchDir dir;
    for (const SoundCase &c : sound_cases()) {
        write_file("in.wav", c.wav);
        CommandResult r = run_command("'" + tool_path() + "' sound in.wav out.wav 2>&1");
        if (!c.reason) {
            EXPECT_EQ(r.status, 0) << c.file << ": " << r.output;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.output.find("missing, or not a PCM mono 8/16-bit WAV with data: " +
                                std::string(c.reason)),
                  std::string::npos)
            << c.file << ": " << r.output;
    }
    CommandResult missing = run_command("'" + tool_path() + "' sound nothing.wav out.wav 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no file of that name in the pack or on disk"), std::string::npos)
        << missing.output;
}

} // namespace

// scrapwick-tool lint reports what the game would stop on or play wrongly
// after loading went through: a file the level order gives a second role,
// a hero that cannot be spawned, and sounds the mixer plays as silence.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lint_fixtures.h"
#include "support/level_builder.h"
#include "support/test_support.h"
#include "support/wav_builder.h"

namespace {

// ADD_FAILURE marks the test as failed but lets the function go on to return a string; the fatal
// FAIL returns without a value and would not compile here.
std::string tool_path() {
    const char *tool = std::getenv("SCRAPWICK_TOOL");
    if (!tool) ADD_FAILURE() << "SCRAPWICK_TOOL is not set (ctest sets it)";
    return tool ? tool : "scrapwick-tool";
}

// The quotes keep a tool path with spaces in one piece for the shell. The pack name has none, so
// it must be a plain word.
CommandResult lint(const std::string &pack) {
    return run_command("'" + tool_path() + "' lint --pak " + pack);
}

// A hero the game can spawn, and one level for it.
void add_playable_game(ContentFiles &files, const std::vector<std::string> &extra_list_lines = {}) {
    // The hero's line always comes first and the extra lines follow in the order given, which is
    // why the expected reports start with the model list and hero.txt. The level order itself is
    // left to each test, which must add data/levels.txt.
    std::vector<std::string> list = {"load Hero models/hero.txt"};
    list.insert(list.end(), extra_list_lines.begin(), extra_list_lines.end());
    files.model_list(list);
    files.model("models/hero.txt", model_lines("Hero", "player", HERO_ANIMATIONS));
    add_level(files, "levels/1.txt", {"panel p/a", "order a"});
}

TEST(LintRoles, AFileTheLevelOrderGivesAnotherRoleIsCheckedInThatRoleToo) {
    ScratchDir dir;
    ContentFiles files;
    add_playable_game(files);
    // This one line suits the scene reader and is unknown to the level reader, so the same file
    // passes in one role and fails in the other.
    files.text("scenes/intro.txt", {"silence"});
    // data/levels.txt, a model file and a scene all named as levels; the
    // level file named twice as a level is read once.
    files.text("data/levels.txt",
               {"set Normal", "file levels/1.txt", "file data/levels.txt", "scene scenes/intro.txt",
                "file scenes/intro.txt", "file models/hero.txt", "file levels/1.txt"});
    files.write_pack_file("roles.pak");
    CommandResult r = lint("roles.pak");
    // Five files are counted although the order names six: a file has one line in the report
    // however many roles it has, and an error in the second role takes the place of the ok from
    // the first. The note in brackets tells which reading failed.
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
              "data/levels.txt names it)\n" +
                  lint_summary(5, 3, 0));
}

TEST(LintRoles, ALevelThatIsAlsoASceneIsReadAsBoth) {
    ScratchDir dir;
    ContentFiles files;
    add_playable_game(files);
    // A good level that the order also plays as a scene: its "music" line
    // names no music file, which only the scene reader minds.
    add_level(files, "levels/2.txt", {"panel p/a", "order a", "music music/none.pmx"});
    // The file is met first as a level and then as a scene, so its line stands at the level's
    // place, after levels/1.txt, while its text carries the note about the scene reading.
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
                        "scene, as data/levels.txt names it)\n" +
                            lint_summary(5, 1, 0));
}

// The game's own message when it sets a model to a missing animation, and
// lint's reason after it.
std::string missing_animation(const std::string &path, int line, const std::string &kind,
                              const std::string &name, int id, const std::string &keyword,
                              const std::string &when) {
    // For Bare, id 1 and keyword walk this gives "error models/bare.txt:2: FATAL: tried to set
    // animation with invalid address (Bare, 1): player 'Bare' has no 'walk' animation, which the
    // game starts when it walks". The closing newline matters: results are joined into longer
    // reports, and the hero test counts newlines to get its number of errors.
    return "error " + path + ":" + std::to_string(line) +
           ": FATAL: tried to set animation with invalid address (" + name + ", " +
           std::to_string(id) + "): " + kind + " '" + name + "' has no '" + keyword +
           "' animation, which the game starts when " + when + "\n";
}

// The list is taken by value, so the shared animation lists stay whole for the other cases.
// std::erase drops every equal element and does nothing when there is none.
std::vector<std::string> without(std::vector<std::string> all, const std::string &gone) {
    std::erase(all, gone);
    return all;
}

TEST(LintHeroes, AHeroLackingAnAnimationItIsSpawnedWithIsAnError) {
    ScratchDir dir;
    // One model for each case, all put into a single pack, so the order of this table is also the
    // order of the model list and of the expected report.
    struct Case {
        const char *list_line;
        const char *path;
        std::vector<std::string> lines;
        std::string report; // the error lines, or empty for "ok PATH"
    } cases[] = {
        {"load Idleless models/idleless.txt", "models/idleless.txt",
         model_lines("Idleless", "player", without(HERO_ANIMATIONS, "idle")),
         missing_animation("models/idleless.txt", 2, "player", "Idleless", 0, "idle",
                           "it stands in it in player select and as it enters a level")},
        {"load Jumpless models/jumpless.txt", "models/jumpless.txt",
         model_lines("Jumpless", "player", without(HERO_ANIMATIONS, "jump")),
         missing_animation("models/jumpless.txt", 2, "player", "Jumpless", 2, "jump",
                           "it jumps, and drops in with it after joining with a credit and after "
                           "losing a life")},
        // Neither: each the game would need is named, at the line of its type.
        {"load Bare models/bare.txt",
         "models/bare.txt",
         {"name Bare", "type player"},
         missing_animation("models/bare.txt", 2, "player", "Bare", 0, "idle",
                           "it stands in it in player select and as it enters a level") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 1, "walk", "it walks") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 2, "jump",
                               "it jumps, and drops in with it after joining with a credit and "
                               "after losing a life") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 4, "pain",
                               "it is hit, or grabbed") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 5, "fall",
                               "it is knocked down or thrown") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 6, "rise",
                               "it gets up after a fall") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 14, "get",
                               "it picks up an item") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 15, "grab",
                               "it walks into a foe and holds it") +
             missing_animation("models/bare.txt", 2, "player", "Bare", 18, "throw",
                               "it throws the foe it holds")},
        // Secret and only known heroes can be spawned all the same.
        {"know Known models/known.txt", "models/known.txt",
         [] {
             // The lines are built in a lambda that is called on the spot, as an initializer has
             // no room for the insert that follows.
             std::vector<std::string> lines =
                 model_lines("Known", "player", without(HERO_ANIMATIONS, "jump"));
             lines.insert(lines.begin() + 2, "secret 1");
             return lines;
         }(),
         missing_animation("models/known.txt", 2, "player", "Known", 2, "jump",
                           "it jumps, and drops in with it after joining with a credit and after "
                           "losing a life")},
        // Only heroes jump this way: other kinds need no jump.
        {"load Thug models/thug.txt", "models/thug.txt",
         model_lines("Thug", "enemy", ENEMY_ANIMATIONS), ""},
    };
    ContentFiles files;
    std::vector<std::string> list_lines;
    // The report opens with these two lines because add_playable_game puts the hero at the head of
    // the list.
    std::string expected = "ok data/models.txt\nok models/hero.txt\n";
    int errors = 0;
    for (const Case &c : cases) {
        list_lines.push_back(c.list_line);
        files.model(c.path, c.lines);
        // A case without a report must give an ok line, so a needless complaint about Thug would
        // fail the test just as a missing one about a hero would.
        expected += c.report.empty() ? "ok " + std::string(c.path) + "\n" : c.report;
        // Each error line ends in one newline, so counting them counts errors: 1 for Idleless, 1
        // for Jumpless, 9 for Bare, 1 for Known and 0 for Thug make 12.
        errors += int(std::count(c.report.begin(), c.report.end(), '\n'));
    }
    // This has to come after the loop, when list_lines is complete, because the model list is
    // written in one go.
    add_playable_game(files, list_lines);
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    files.write_pack_file("heroes.pak");
    CommandResult r = lint("heroes.pak");
    EXPECT_EQ(r.status, 1);
    // Nine files: the model list, the hero, the five models of the table, the level list and the
    // level.
    EXPECT_EQ(r.output,
              expected + "ok data/levels.txt\nok levels/1.txt\n" + lint_summary(9, errors, 0));
}

// WAV files the mixer cannot play, and ones it can, named by models.
struct SoundCase {
    // Two tests share this table: lint must give the reason at the line naming the file, and the
    // sound command must refuse the same bytes with the same words.
    const char *file;
    std::string wav;
    const char *reason; // null: plays
};

std::vector<SoundCase> sound_cases() {
    // Each format starts from the WavFormat defaults and changes only what its case is about, so
    // that the reason given can only be the one under test.
    WavFormat stereo;
    stereo.channels = 2;
    WavFormat adpcm;
    // The message prints the tag in decimal, so 0x11 appears there as format 17.
    adpcm.format_tag = 0x11;
    adpcm.bits = 4;
    // At 24 bits a sample takes 3 bytes, and the 63 bytes given below are 21 whole samples, so the
    // width is the only thing wrong. The short file further down holds 8 bytes of data while its
    // header claims 400.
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
    // The number of the case gives each model its name and file, and its parity decides how the
    // model names the sound.
    int n = 0;
    for (const SoundCase &c : sound_cases()) {
        // The good sound that the even models play first, sounds/mono8.wav, is itself the last
        // case and is added in the last turn. That is early enough, since nothing reaches the disk
        // before the loop is over.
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
    // A sound that is not there at all is silence too, and so is one whose
    // path the game cannot keep.
    list_lines.push_back("know Quiet models/quiet.txt");
    files.model("models/quiet.txt",
                {"name Quiet", "type item", "diesound sounds/none.wav", "anim idle", "frame f/a"});
    expected += "error models/quiet.txt:3: Sound 'sounds/none.wav' plays as silence: no file of "
                "that name in the pack or on disk\n";
    // The path has 7 + 250 + 4 = 261 characters, over the limit of 255.
    std::string long_path = "sounds/" + std::string(250, 'l') + ".wav";
    // The file exists and holds a sound that would play, so the length of its path is all that can
    // be reported.
    files.add(long_path, wav_pcm8({1, 2}, 11025));
    list_lines.push_back("know Long models/long.txt");
    files.model("models/long.txt",
                {"name Long", "type item", "diesound " + long_path, "anim idle", "frame f/a"});
    expected += "error models/long.txt:3: Sound '" + long_path +
                "' plays as silence: its path is longer than the 255 characters the game keeps\n";

    // Fourteen files are expected: the two lists, the hero, the eight sound models, Quiet, Long
    // and the level. The eight errors are the six cases with a reason plus Quiet and Long.
    add_playable_game(files, list_lines);
    files.text("data/levels.txt", {"set Normal", "file levels/1.txt"});
    files.write_files(); // on disk: a pack could not hold the long name
    // No pack of this name was written; the content is found on disk, and the expected report has
    // no line about the pack itself.
    CommandResult r = lint("none.pak");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output,
              expected + "ok data/levels.txt\nok levels/1.txt\n" + lint_summary(14, 8, 0));
}

TEST(LintSounds, TheSoundCommandRefusesTheSameFilesForTheSameReason) {
    ScratchDir dir;
    for (const SoundCase &c : sound_cases()) {
        // Each turn overwrites the same input file, so the command line never changes and only the
        // bytes decide the result.
        write_file("in.wav", c.wav);
        // Joining standard error to standard output puts the refusal into the captured text,
        // wherever the tool prints it.
        CommandResult r = run_command("'" + tool_path() + "' sound in.wav out.wav 2>&1");
        // A sound that plays has to be accepted, and the turn ends here because there is no reason
        // to look for: a std::string cannot be made from the null pointer.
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
    // This name was never written in the scratch directory, so a missing file is told apart from a
    // bad one by its reason.
    CommandResult missing = run_command("'" + tool_path() + "' sound nothing.wav out.wav 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no file of that name in the pack or on disk"), std::string::npos)
        << missing.output;
}

} // namespace

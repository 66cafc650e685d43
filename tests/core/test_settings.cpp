/*
 * Checks how the global `settings` record travels to and from settings.sav: the byte layout, what
 * a missing, short or invalid file leaves in memory, and how a save replaces the old file. The
 * load tests put chosen bytes on disk, call settings_load() and inspect the global; the save tests
 * fill the global first and then look at the files left behind. Tests that touch the disk begin
 * with a ScratchDir, since the file names are relative. Saves that need a resource limit or
 * another user run in a forked child, so the test process keeps its own limits and rights.
 */
#include <csignal>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings.h"
#include "support/test_support.h"

namespace {

// Builds the bytes by shifting, lowest first, so the expected text does not depend on the host's
// byte order: 1 becomes 01 00 00 00. The unsigned cast keeps the shift well defined for negative
// values.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// The file is a plain image of the struct in memory, so a test can prepare one by copying the
// record's bytes.
std::string record_bytes(const Settings &s) {
    return std::string(reinterpret_cast<const char *>(&s), sizeof s);
}

// Runs settings_save() in a child process after `prepare` (which limits the
// child, false when it cannot) and waits for it.
void save_in_child(bool (*prepare)()) {
    // The child saves its own copy of `settings`, so the caller must fill the global before
    // calling. A failed assertion in here leaves only this function, and the calling test carries
    // on.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // _exit ends the child without running the test program's exit handlers or flushing its
        // inherited output buffers a second time. Status 2 tells a failed preparation from a
        // finished save.
        if (!prepare()) _exit(2);
        settings_save();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not be limited";
}

// `version` is left to the callers, because a four-byte file replaces it while everything else
// stays at its default.
void expect_defaults_except_reserved(const Settings &s) {
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.gamma, 0);
    EXPECT_EQ(s.brightness, 0);
    EXPECT_EQ(s.sound_enabled, 1);
    EXPECT_EQ(s.sample_rate, 44100);
    EXPECT_EQ(s.device_volume, 14);
    EXPECT_EQ(s.music_enabled, 1);
    EXPECT_EQ(s.music_volume, 128);
    EXPECT_EQ(s.effects_volume, 48);
    EXPECT_EQ(s.sample_bits, 16);
    EXPECT_EQ(s.gamepad_enabled, 1);
    EXPECT_EQ(s.hud_offset, 0);
    EXPECT_EQ(s.games_finished, 0);
    const int32_t p1[9] = {273, 274, 276, 275, 304, 306, 308, 13, 293};
    const int32_t p2[9] = {327, 328, 329, 330, 325, 323, 324, 326, 293};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.keys_p1[i], p1[i]) << i;
        EXPECT_EQ(s.keys_p2[i], p2[i]) << i;
    }
    EXPECT_EQ(s.show_music_titles, 0);
}

// Each key array holds nine four-byte values: 124 + 36 = 160 and 160 + 36 = 196. The last field
// then ends the record at 200 bytes. Moving a field would make existing files load into the wrong
// places.
TEST(Settings, FieldOffsetsMatchTheFileLayout) {
    EXPECT_EQ(offsetof(Settings, gamma), 8u);
    EXPECT_EQ(offsetof(Settings, gamepad_enabled), 44u);
    EXPECT_EQ(offsetof(Settings, hud_offset), 116u);
    EXPECT_EQ(offsetof(Settings, games_finished), 120u);
    EXPECT_EQ(offsetof(Settings, keys_p1), 124u);
    EXPECT_EQ(offsetof(Settings, keys_p2), 160u);
    EXPECT_EQ(offsetof(Settings, show_music_titles), 196u);
}

TEST(Settings, MissingFileGivesDefaultsAndSaveCreates200Bytes) {
    ScratchDir dir;
    // Fills the record with junk, so the defaults seen below must have been set by settings_load()
    // itself.
    std::memset(&settings, 0x55, sizeof settings);
    settings_load();
    EXPECT_EQ(settings.version, SETTINGS_VERSION);
    expect_defaults_except_reserved(settings);
    settings_save();
    std::string bytes = read_file("settings.sav");
    ASSERT_EQ(bytes.size(), 200u);
    EXPECT_EQ(bytes.substr(0, 8), le32(SETTINGS_VERSION) + le32(1));
    // The temporary file of the safe replacement is gone.
    EXPECT_EQ(access("settings.sav.tmp", F_OK), -1);
}

// A file that opens but holds nothing ends like a missing one.
TEST(Settings, EmptyFileGivesDefaults) {
    ScratchDir dir;
    write_file("settings.sav", "");
    settings_load();
    EXPECT_EQ(settings.version, SETTINGS_VERSION);
    expect_defaults_except_reserved(settings);
}

// The file's bytes are laid over a record of defaults, so a short file changes only the fields it
// reaches. `valid` keeps its default of 1, and the unfamiliar version does not cause a reset.
TEST(Settings, FourByteFileOverwritesOnlyTheVersion) {
    ScratchDir dir;
    write_file("settings.sav", le32(0x12345678));
    settings_load();
    EXPECT_EQ(settings.version, 0x12345678);
    expect_defaults_except_reserved(settings);
}

TEST(Settings, FullFileIsUsedAsReadWithoutRangeChecks) {
    ScratchDir dir;
    settings_defaults();
    Settings file = settings;
    file.hud_offset = 50;
    file.games_finished = 3;
    file.music_volume = 9999;
    file.reserved[4] = 77;
    file.keys_p1[0] = 1000000;
    write_file("settings.sav", record_bytes(file));
    // Zeroing the global means that the values checked below can only have come from the file.
    std::memset(&settings, 0, sizeof settings);
    settings_load();
    EXPECT_EQ(settings.hud_offset, 50);
    EXPECT_EQ(settings.games_finished, 3);
    // Values come through unclamped, so a successful load promises nothing about their range.
    EXPECT_EQ(settings.music_volume, 9999);
    EXPECT_EQ(settings.reserved[4], 77);
    EXPECT_EQ(settings.keys_p1[0], 1000000);
}

TEST(Settings, InvalidFileResetsDefaultsButKeepsReservedBytes) {
    ScratchDir dir;
    settings_defaults();
    Settings file = settings;
    // A zero here rejects the record after it has been read: version 5, gamma 100 and the 7
    // finished games all give way to defaults, but the reserved values survive.
    file.valid = 0;
    file.gamma = 100;
    file.games_finished = 7;
    file.version = 5;
    // A different number in each slot, 1000 to 1016, would show up a shifted or partly cleared
    // array.
    for (int i = 0; i < 17; ++i)
        file.reserved[i] = 1000 + i;
    write_file("settings.sav", record_bytes(file));
    settings_load();
    EXPECT_EQ(settings.version, SETTINGS_VERSION);
    expect_defaults_except_reserved(settings);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(settings.reserved[i], 1000 + i);
}

TEST(Settings, SaveThenLoadRoundTripsAndReplacesTheOldFile) {
    ScratchDir dir;
    // The old file is longer than a record, so 100 leftover bytes would remain if the save only
    // wrote over its beginning.
    write_file("settings.sav", std::string(300, 'x'));
    settings_defaults();
    settings.games_finished = 2;
    settings.brightness = -40;
    settings_save();
    EXPECT_EQ(read_file("settings.sav").size(), 200u);
    // Wipes the 2 and the -40 from memory; otherwise the checks would pass without anything being
    // loaded.
    settings_defaults();
    settings_load();
    EXPECT_EQ(settings.games_finished, 2);
    EXPECT_EQ(settings.brightness, -40);
}

TEST(Settings, FailedSaveIsSilentAndLeavesTheOldFileWhole) {
    ScratchDir dir;
    write_file("settings.sav", "old contents");
    // The temporary file is made, but no more than 100 bytes go into any
    // file: the write fails half-way, as on a full disk.
    settings_defaults();
    save_in_child([] {
        // The limit lies below the 200 bytes of a record, so the write cannot complete.
        struct rlimit limit = {100, 100};
        // Going over the limit raises SIGXFSZ, which would kill the child by default. Ignored, it
        // turns into an ordinary write error that settings_save() has to handle.
        signal(SIGXFSZ, SIG_IGN);
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    });
    EXPECT_EQ(read_file("settings.sav"), "old contents");
    // The unfinished temporary file has to be removed after the failure too.
    EXPECT_EQ(access("settings.sav.tmp", F_OK), -1);
}

// Where the temporary file can be made the old file is never written to: it
// is replaced whole, so another name for it still holds the old bytes.
TEST(Settings, SaveReplacesTheOldFileInsteadOfWritingIntoIt) {
    ScratchDir dir;
    write_file("settings.sav", "old contents");
    // A hard link is a second name for the same file. Writing into settings.sav would change
    // old-name as well, while putting a new file in its place leaves old-name with the old bytes.
    ASSERT_EQ(link("settings.sav", "old-name"), 0);
    settings_defaults();
    settings_save();
    EXPECT_EQ(read_file("settings.sav").size(), 200u);
    EXPECT_EQ(read_file("old-name"), "old contents");
}

// settings.sav is writable but no file can be made beside it: the record is
// written into the file itself, cut to its 200 bytes.
TEST(Settings, SaveWritesInPlaceWhenNoTemporaryFileCanBeMade) {
    struct Case {
        const char *name;
        bool unwritable_directory; // else a directory stands in the way
    };
    const Case cases[] = {{"directory the user cannot write to", true},
                          {"directory in the way of the temporary file", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file("settings.sav", std::string(300, 'x'));
        // The child may run as a different user, who must still be able to write to the existing
        // file.
        ASSERT_EQ(chmod("settings.sav", 0666), 0);
        settings_defaults();
        settings.games_finished = 4;
        settings.gamma = -12;
        if (c.unwritable_directory) {
            ASSERT_EQ(chmod(".", 0555), 0);
            // Root writes anywhere: the save runs as a user without rights.
            save_in_child([] {
                // The group has to be changed first: once the user ID is given up, the process no
                // longer has the right to change its group.
                if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
                return access(".", W_OK) != 0; // else the case would prove nothing
            });
            // Gives the owner write access back, so that files in the directory can be created and
            // removed again.
            ASSERT_EQ(chmod(".", 0700), 0);
        } else {
            // A directory already holding the temporary file's name cannot be opened for writing,
            // which forces the in-place path without changing any rights.
            ASSERT_EQ(mkdir("settings.sav.tmp", 0700), 0);
            settings_save();
        }
        EXPECT_EQ(read_file("settings.sav").size(), 200u);
        settings_defaults();
        settings_load();
        EXPECT_EQ(settings.games_finished, 4);
        EXPECT_EQ(settings.gamma, -12);
        struct stat st;
        // In the first case nothing may exist under the temporary name; in the second the
        // directory made above must still be there.
        EXPECT_EQ(stat("settings.sav.tmp", &st) == 0 && S_ISDIR(st.st_mode),
                  !c.unwritable_directory)
            << "only the directory in the way is left";
    }
}

} // namespace

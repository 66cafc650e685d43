// settings.sav and its temporary file where someone else may put a link or a
// second name (a mod unpacked into the working directory): the save replaces
// or refuses them and never writes into the file they lead to.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/settings.h"
#include "support/test_support.h"

namespace {

const std::string VICTIM = "not the settings\n";

bool is_link(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// A save with links planted beside it: the victim keeps its bytes, and the
// save still leaves a whole settings.sav that loads.
TEST(SettingsLinks, ASaveNeverWritesThroughAPlantedLink) {
    struct Case {
        const char *name;
        const char *planted; // the name the link is put under
        const char *target;  // what it leads to
        bool target_exists;  // else the link dangles
    };
    const Case cases[] = {
        {"link at the temporary name", "settings.sav.tmp", "victim.txt", true},
        {"dangling link at the temporary name", "settings.sav.tmp", "made.txt", false},
        {"link at settings.sav", "settings.sav", "victim.txt", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.target_exists) write_file(c.target, VICTIM);
        ASSERT_EQ(symlink(c.target, c.planted), 0);
        settings_defaults();
        settings.games_finished = 9;
        settings_save();
        if (c.target_exists) {
            EXPECT_EQ(read_file(c.target), VICTIM);
        } else {
            EXPECT_EQ(access(c.target, F_OK), -1) << "the link's target was created";
        }
        EXPECT_FALSE(is_link("settings.sav"));
        EXPECT_EQ(read_file("settings.sav").size(), 200u);
        settings_defaults();
        settings_load();
        EXPECT_EQ(settings.games_finished, 9);
    }
}

// No file can be made beside settings.sav (a directory the player may not
// write to), so the save falls back to writing in place: not through a link
// called settings.sav, nor into a file that settings.sav is a second name
// of. Root writes anywhere, so the save runs as a user without rights.
TEST(SettingsLinks, TheInPlaceFallbackRefusesALinkOrASecondName) {
    struct Case {
        const char *name;
        bool hard; // a second name (link()) instead of a symbolic link
    };
    const Case cases[] = {{"symbolic link", false}, {"second name", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file("victim.txt", VICTIM);
        ASSERT_EQ(chmod("victim.txt", 0666), 0);
        ASSERT_EQ(
            c.hard ? link("victim.txt", "settings.sav") : symlink("victim.txt", "settings.sav"), 0);
        ASSERT_EQ(chmod(".", 0555), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            if (access(".", W_OK) == 0 || access("victim.txt", W_OK) != 0) _exit(3);
            settings_defaults();
            settings_save();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_EQ(chmod(".", 0700), 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not be set up to prove anything";
        EXPECT_EQ(read_file("victim.txt"), VICTIM);
    }
}

} // namespace

// The model registries: data/models.txt with "load" and "know", the
// known-model limit, lookups by name, the player model walk and release.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "content/model_list.h"
#include "support/model_builder.h"
#include "support/test_support.h"

namespace {

// Writes small model scripts into a scratch directory, has the engine load them, and checks the
// global registries that result: loaded models, known models and pooled animations. Tests fill the
// file builder first, write it out, then load, because the loader opens the scripts by path. Most
// go through the list file, while the player walks register and load their models directly. The
// registries are globals shared by every test, so they are reset before and after each one.
class ModelList : public ::testing::Test {
  protected:
    ScratchDir dir;
    ContentFiles files;

    void SetUp() override { reset_content(); }
    void TearDown() override { reset_content(); }

    void write_and_load(const std::vector<std::string> &list) {
        files.model_list(list);
        files.write_files();
        load_model_list();
    }

    // Player models loaded straight into the list, in this order.
    void players(const std::vector<std::pair<std::string, int>> &named_secret) {
        for (const auto &[name, secret] : named_secret) {
            std::string path = "models/" + name + ".txt";
            files.model(path, {"name " + name, "type player", "secret " + std::to_string(secret)});
        }
        files.write_files();
        // Loading takes only a name, so the path has to be registered under that name first.
        // Loading one model at a time keeps the list in the caller's order, which the walk tests
        // depend on.
        for (const auto &[name, secret] : named_secret) {
            cache_model(name.c_str(), ("models/" + name + ".txt").c_str());
            load_model(name.c_str());
        }
    }

    // Every name is followed by a space and a null pointer shows as "-", so expected strings end
    // in a space, as in "B A C ".
    static std::string names(const std::vector<Model *> &models) {
        std::string out;
        for (Model *m : models) out += std::string(m ? m->name : "-") + " ";
        return out;
    }
};

// The file for Ghost is never written, so the load gets through only because a "know" line records
// the path without opening it.
TEST_F(ModelList, KnownModelIsNeverReadEvenWhenItsFileIsMissing) {
    files.model("models/hero.txt", {"name Hero", "type player"});
    write_and_load({"load Hero models/hero.txt", "know Ghost models/nowhere.txt"});
    EXPECT_EQ(model_count, 1);
    ASSERT_EQ(known_model_count, 1);
    EXPECT_STREQ(known_models[0]->name, "Ghost");
    EXPECT_STREQ(find_known_model("ghost"), "models/nowhere.txt");
    EXPECT_EQ(find_model("Ghost"), nullptr);
}

// C is known first but loaded last: the script of A asks for it, so it lands behind A. Loading
// also takes it off the known list, which ends at 0.
TEST_F(ModelList, LoadOrderIsTheOrderOfTheLines) {
    files.model("m/b.txt", {"name B"}).model("m/a.txt", {"name A", "load C"}).model("m/c.txt", {"name C"});
    write_and_load({"know C m/c.txt", "LOAD B m/b.txt", "# comment", "", "Load A m/a.txt"});
    EXPECT_EQ(names({loaded_models[0], loaded_models[1], loaded_models[2]}), "B A C ");
    EXPECT_EQ(known_model_count, 0);
}

TEST_F(ModelList, CacheingLineForEveryListEntry) {
    files.model("m/a.txt", {"name A"});
    testing::internal::CaptureStdout();
    write_and_load({"know Zed m/z.txt", "load A m/a.txt"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Cacheing 'Zed'\nCacheing 'A'\n");
}

TEST_F(ModelList, HundredWaitingKnownModelsAndNoMore) {
    files.model("m/a.txt", {"name A"});
    std::vector<std::string> list = {"load A m/a.txt"}; // leaves the list once loaded
    // A has already left the known list, so these entries fill it exactly to the limit. One more
    // "know" line is then fatal.
    for (int i = 0; i < MAX_KNOWN_MODELS; ++i)
        list.push_back("know K" + std::to_string(i) + " m/k.txt");
    write_and_load(list);
    EXPECT_EQ(known_model_count, MAX_KNOWN_MODELS);

    reset_content();
    files = ContentFiles{};
    list.push_back("know Extra m/k.txt");
    EXPECT_EQ(fatal_message_of([&] { write_and_load(list); }),
              "Too many models, unable to cache 'Extra'");
}

TEST_F(ModelList, ListErrors) {
    // This case must run first, while no list file has been written.
    EXPECT_EQ(fatal_message_of([] { load_model_list(); }),
              "Error loading model list from data/models.txt (no file of that name in the pack or "
              "on disk)");
    EXPECT_EQ(fatal_message_of([&] { write_and_load({"know A a.txt", "lode B b.txt"}); }),
              "Command 'lode' not understood in file 'data/models.txt'!");
    // The "know A" line was accepted before "lode" failed, so the registries are emptied for the
    // next case.
    reset_content();
    files = ContentFiles{};
    EXPECT_EQ(fatal_message_of([&] { write_and_load({"load Lost m/lost.txt"}); }),
              "Unable to open file 'm/lost.txt' (no file of that name in the pack or on disk)");
}

// The 26 letters are stored as the first 20, A to T. The second name equals that when case is
// ignored, yet lookup still gives the first path. The name being looked up is not cut, so 21
// letters match nothing.
TEST_F(ModelList, NamesAreCutToTwentyAndTheFirstEntryOfANameWins) {
    cache_model("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "first.txt");
    cache_model("abcdefghijklmnopqrst", "second.txt");
    EXPECT_STREQ(known_models[0]->name, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(find_known_model("ABCDEFGHIJKLMNOPQRST"), "first.txt");
    EXPECT_EQ(find_known_model("ABCDEFGHIJKLMNOPQRSTU"), nullptr);
    EXPECT_EQ(find_known_model(""), nullptr);
}

TEST_F(ModelList, ListPathsAreCutTo127Characters) {
    // "m/" and 125 more: a path of exactly 127 characters, read whole.
    const std::string path127 = "m/" + std::string(121, 'h') + ".txt";
    ASSERT_EQ(path127.size(), 127u);
    files.model(path127, {"name Hero", "type player"});
    // 2 + 140 makes 142 characters, 15 over the limit. A known model's file is not opened, so the
    // cut path can be read back without an error.
    const std::string long_path = "m/" + std::string(140, 'g');
    write_and_load({"load Hero " + path127, "know Ghost " + long_path});
    ASSERT_NE(find_model("Hero"), nullptr);
    EXPECT_EQ(std::string(find_known_model("Ghost")), long_path.substr(0, 127));
}

// Removing A from A, B, C puts C in slot 0, so indexes and order do not survive a removal. B is
// last by then, so removing it only shortens the list. An unknown name changes nothing.
TEST_F(ModelList, ForgetMovesTheLastEntryIntoTheGap) {
    cache_model("A", "a.txt");
    cache_model("B", "b.txt");
    cache_model("C", "c.txt");
    forget_known_model("a");
    ASSERT_EQ(known_model_count, 2);
    EXPECT_STREQ(known_models[0]->name, "C");
    EXPECT_STREQ(known_models[1]->name, "B");
    forget_known_model("nobody");
    EXPECT_EQ(known_model_count, 2);
    forget_known_model("B");
    ASSERT_EQ(known_model_count, 1);
    EXPECT_STREQ(known_models[0]->name, "C");
}

TEST_F(ModelList, FindModelIgnoresCase) {
    files.model("m/knife.txt", {"name Knife"});
    write_and_load({"load Knife m/knife.txt"});
    // Checked first, since two failed lookups would also compare equal in the next line.
    ASSERT_NE(find_model("knife"), nullptr);
    EXPECT_EQ(find_model("KNIFE"), find_model("Knife"));
    EXPECT_EQ(find_model("Knif"), nullptr);
    EXPECT_EQ(find_model("Knife2"), nullptr);
}

struct WalkCase {
    int secret_allowed;
    const char *expected; // next of none, then next of each result, four times
};

TEST_F(ModelList, NextPlayerModelSkipsSecretOnesUnlessAllowed) {
    players({{"A", 1}, {"B", 0}});
    // With secrets barred, B is the only candidate and the walk wraps round to it each time. With
    // secrets allowed, it starts at A and alternates.
    const WalkCase cases[] = {{0, "B B B B "}, {1, "A B A B "}};
    for (const WalkCase &c : cases) {
        secret_allowed = c.secret_allowed;
        std::vector<Model *> walk;
        Model *m = nullptr;
        // Each result is the starting point of the next step, beginning with none.
        for (int i = 0; i < 4; ++i) walk.push_back(m = next_player_model(m));
        EXPECT_EQ(names(walk), c.expected) << "secret_allowed " << c.secret_allowed;
    }
}

TEST_F(ModelList, PreviousPlayerModelWalksDownFromTheLast) {
    players({{"A", 0}, {"B", 0}, {"C", 1}});
    // Apple is loaded last, so a walk down from the end meets it first and must pass over it
    // because it is an item.
    files.model("m/item.txt", {"name Apple", "type item"});
    files.write_files();
    cache_model("Apple", "m/item.txt");
    load_model("Apple");
    std::vector<Model *> walk;
    Model *m = nullptr;
    for (int i = 0; i < 3; ++i) walk.push_back(m = previous_player_model(m));
    // C is secret and skipped, so the walk starts at B, goes down to A and wraps back to B.
    EXPECT_EQ(names(walk), "B A B ");
    secret_allowed = 1;
    walk.clear();
    m = nullptr;
    for (int i = 0; i < 4; ++i) walk.push_back(m = previous_player_model(m));
    EXPECT_EQ(names(walk), "C B A C ");
    // A model that is not in the list starts the walk like none.
    Model stranger{};
    EXPECT_STREQ(next_player_model(&stranger)->name, "A");
    EXPECT_STREQ(previous_player_model(&stranger)->name, "C");
}

TEST_F(ModelList, NoPlayerModelIsFatal) {
    EXPECT_EQ(fatal_message_of([] { next_player_model(nullptr); }),
              "Fatal: can't find any player models!");
    EXPECT_EQ(fatal_message_of([] { previous_player_model(nullptr); }),
              "Fatal: can't find any player models!");
    // The list is no longer empty, but its one player is secret, which is just as fatal until
    // secrets are allowed.
    players({{"A", 1}});
    EXPECT_EQ(fatal_message_of([] { next_player_model(nullptr); }),
              "Fatal: can't find any player models!");
    secret_allowed = 1;
    EXPECT_STREQ(next_player_model(nullptr)->name, "A");
}

TEST_F(ModelList, ReleaseEmptiesEveryRegistry) {
    files.gif("r/a", 1, 1, {1}).gif("r/b", 1, 1, {2});
    files.model("m/a.txt", {"name A", "remap r/a r/b", "anim idle", "frame f/1", "anim walk"});
    write_and_load({"load A m/a.txt", "know B m/b.txt"});
    // One for each "anim" line in the script of A.
    EXPECT_EQ(animation_count, 2);
    release_models();
    EXPECT_EQ(model_count, 0);
    EXPECT_EQ(animation_count, 0);
    EXPECT_EQ(known_model_count, 0);
    // The slots themselves must be null too, not just the counts zero.
    EXPECT_EQ(loaded_models[0], nullptr);
    EXPECT_EQ(animation_pool[0], nullptr);
    EXPECT_EQ(find_model("A"), nullptr);
    // Loading again after a release works from scratch.
    load_model_list();
    EXPECT_NE(find_model("a"), nullptr);
}

} // namespace

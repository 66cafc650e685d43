// The error's report form: once the game installs a place source, the message
// fatal_error hands the exit handler starts with the place and ends with a
// newline; the report hook sees that same text first, once, and only for
// errors.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "support/test_support.h"

namespace {

const char *place_text = "";
bool place_known = false;

bool scripted_place(char *out, size_t size) {
    std::snprintf(out, size, "%s", place_text);
    return place_known;
}

std::vector<std::string> events;

void recording_report(const char *message) {
    events.push_back(std::string("report ") + message);
}

// The exit handler's message (and the order of events) of one fatal_error.
std::string exit_message(const char *message) {
    try {
        fatal_error("%s", message);
    } catch (const ProgramExit &e) {
        events.push_back(std::string("exit ") + e.what());
        EXPECT_EQ(e.status, 1);
        return e.what();
    }
    return "(no exit)";
}

struct ReportForm : ::testing::Test {
    void TearDown() override {
        set_error_place(nullptr);
        set_error_report(nullptr);
        events.clear();
    }
};

TEST_F(ReportForm, PlaceInFrontAndOneNewlineAtTheEnd) {
    struct Case {
        bool installed, known;
        const char *place, *message, *expected;
    } cases[] = {
        // The tool and the tests: the message exactly as formatted.
        {false, false, "", "Command 'spwan' not understood!", "Command 'spwan' not understood!"},
        {true, true, "data/levels/l1.txt:6", "Command 'spwan' not understood!",
         "data/levels/l1.txt:6: Command 'spwan' not understood!\n"},
        {true, true, "data/levels/l1.txt:6", "Unable to load font #1!\n",
         "data/levels/l1.txt:6: Unable to load font #1!\n"},
        {true, true, "data/models.txt", "Read error accessing file data/models.txt",
         "data/models.txt: Read error accessing file data/models.txt\n"},
        // No script being read: only the newline.
        {true, false, "", "Out of memory!", "Out of memory!\n"},
        {true, false, "", "Not enough memory!\n", "Not enough memory!\n"},
        // A place source that says "yes" but gives nothing adds no separator.
        {true, true, "", "Out of memory!", "Out of memory!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        set_error_place(c.installed ? scripted_place : nullptr);
        place_text = c.place;
        place_known = c.known;
        EXPECT_EQ(exit_message(c.message), c.expected);
        EXPECT_STREQ(shutdown_message, c.expected);
    }
}

TEST_F(ReportForm, AnOverlongMessageStillEndsInANewlineInsideTheBuffer) {
    set_error_place(scripted_place);
    place_text = "levels/x.txt:12";
    place_known = true;
    // Exactly the buffer with the place, and far beyond it.
    for (size_t extra : {size_t(0), size_t(3000)}) {
        std::string got = exit_message((std::string(2030, 'w') + std::string(extra, 'x')).c_str());
        ASSERT_EQ(got.size(), size_t(MESSAGE_BUFFER_SIZE - 1)) << extra;
        EXPECT_EQ(got.rfind("levels/x.txt:12: www", 0), 0u);
        EXPECT_EQ(got.back(), '\n');
    }
}

TEST_F(ReportForm, TheReportRunsOnceBeforeTheExitHandlerWithTheSameText) {
    set_error_place(scripted_place);
    place_text = "data/chars/rex.txt:20";
    place_known = true;
    set_error_report(recording_report);
    exit_message("Invalid animation name 'dance'");
    std::string text = "data/chars/rex.txt:20: Invalid animation name 'dance'\n";
    EXPECT_EQ(events, (std::vector<std::string>{"report " + text, "exit " + text}));

    // Installed once, it is spent: the next error goes straight to the handler.
    events.clear();
    exit_message("Out of memory!");
    EXPECT_EQ(events, (std::vector<std::string>{"exit data/chars/rex.txt:20: Out of memory!\n"}));
}

void failing_report(const char *) {
    fatal_error("raised while reporting");
}

TEST_F(ReportForm, AnErrorRaisedInsideTheReportGoesStraightToTheExitHandler) {
    set_error_report(failing_report);
    EXPECT_EQ(exit_message("first"), "raised while reporting");
    // Spent: no second round of the report for the next error either.
    EXPECT_EQ(exit_message("second"), "second");
}

TEST_F(ReportForm, TheNormalQuitAndProgramExitAreNoErrors) {
    set_error_place(scripted_place);
    place_text = "data/levels.txt:3";
    place_known = true;
    set_error_report(recording_report);
    try {
        program_quit();
    } catch (const ProgramExit &e) {
        EXPECT_EQ(e.status, 0);
        EXPECT_STREQ(e.what(), EXIT_BANNER);
    }
    try {
        program_exit(1, "%s", "as formatted");
    } catch (const ProgramExit &e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_STREQ(e.what(), "as formatted");
    }
    EXPECT_TRUE(events.empty());
}

} // namespace

// A network game between two real programs through a relay that loses a
// tenth of the datagrams, delays them and more for some (so they overtake
// each other), swaps and duplicates some: the game must stay the same on
// both sides and in the recording and never go out of step, and in a paced
// session the input delay must follow the round trip. How fast such a
// session runs is a figure of the network benchmark (make bench), not
// something a test run on a busy machine can tell.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "support/net_checks.h"
#include "support/net_session.h"
#include "support/test_support.h"

namespace {

struct LossySession : ::testing::Test {
    NetGame game;
    void SetUp() override {
        game = harness_game();
        if (game.pack.empty() || game.program.empty())
            GTEST_SKIP() << "no game program or demo pack in the build directory";
    }
};

// The relay did what it was set to, both ways; both programs read its
// copies and late comers and set them aside.
void expect_relay_faults(const NetSessionRun &run) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "guest to host" : "host to guest");
        EXPECT_GT(run.relay.dropped[way], 0u);
        EXPECT_GT(run.relay.duplicated[way], 0u);
        EXPECT_GT(run.relay.overtaken[way], 0u);
        EXPECT_EQ(run.relay.overflowed[way], 0u);
    }
    for (const std::string *output : {&run.host_output, &run.guest_output}) {
        NetworkLine line = network_line(*output);
        ASSERT_TRUE(line.found) << *output;
        EXPECT_GT(line.late, 0u) << line.text;
    }
}

// Unpaced, the programs run as fast as the exchange lets them: a short
// one-way time with jitter of twice as much still has datagrams overtake
// each other, and the whole session takes seconds.
TEST_F(LossySession, TheSameGameOnBothSidesThroughLossCopiesAndReordering) {
    UdpRelaySettings relay;
    relay.drop = 0.10;
    relay.delay_ms = 2;
    relay.jitter_ms = 4;
    relay.duplicate = 0.05;
    relay.swap = 0.05;
    relay.seed = 20240601;
    NetScripts scripts = two_player_scripts(20);
    ScratchDir host_dir, guest_dir;
    NetSessionRun run = run_net_session(game, scripts, NetSide{host_dir.path},
                                        NetSide{guest_dir.path}, &relay, 400);
    expect_whole_session(run, game, scripts, 20);
    expect_relay_faults(run);
    std::printf("%s\n%s\n", network_line(run.host_output).text.c_str(),
                network_line(run.guest_output).text.c_str());
}

// The input delay follows the round trip only at the display's pace (it is
// counted in frames of a sixtieth of a second): a paced session of eight
// seconds at the logo, through the relay at 80 ms each way and up to 40 ms
// more, with the same faults.
TEST_F(LossySession, ThePacedInputDelayFollowsTheRoundTrip) {
    game.unpaced = false;
    UdpRelaySettings relay;
    relay.drop = 0.10;
    relay.delay_ms = 80;
    relay.jitter_ms = 40;
    relay.duplicate = 0.05;
    relay.swap = 0.05;
    relay.seed = 20240601;
    NetScripts scripts;
    scripts.host.ms_per_frame = 17;
    scripts.guest.ms_per_frame = 17;
    scripts.host.hold(0, 480);
    scripts.guest.hold(0, 480);
    ScratchDir host_dir, guest_dir;
    NetSessionRun run = run_net_session(game, scripts, NetSide{host_dir.path},
                                        NetSide{guest_dir.path}, &relay, 400);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.host_exited && run.guest_exited) << run.host_output << run.guest_output;
    EXPECT_EQ(run.host_status, 0) << run.host_output;
    EXPECT_EQ(run.guest_status, 0) << run.guest_output;
    expect_relay_faults(run);
    for (const std::string *output : {&run.host_output, &run.guest_output}) {
        EXPECT_EQ(output->find("out of step"), std::string::npos) << *output;
        NetworkLine line = network_line(*output);
        ASSERT_TRUE(line.found) << *output;
        SCOPED_TRACE(line.text);
        // About 200 ms there and back: half of it in frames, plus one, and a
        // few frames more: the delay follows the highest round trip of the
        // last seconds (up to 80 ms more than the smoothed one the line
        // shows, with 40 ms of jitter each way: 3 frames), and a lost
        // datagram's frames that waited add one for a few seconds.
        EXPECT_GE(line.round_trip_ms, 160u);
        EXPECT_LE(line.round_trip_ms, 320u);
        unsigned expected = line.round_trip_ms / 2 * 60 / 1000 + 1;
        EXPECT_GE(line.delay + 2, expected);
        EXPECT_LE(line.delay, expected + 4);
    }
}

} // namespace

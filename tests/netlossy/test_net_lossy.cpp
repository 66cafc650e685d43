// A network game between two real programs through a relay that loses a
// tenth of the datagrams, delays them by 80 ms and up to 40 ms more (so they
// overtake each other), swaps and duplicates some: the game must stay the
// same on both sides and in the recording, never go out of step, and still
// run at the display's pace once the input delay covers the round trip.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "support/net_checks.h"
#include "support/net_session.h"
#include "support/test_support.h"

namespace {

TEST(LossySession, TheSameGameOnBothSidesAtFullSpeedWithinTheInputDelay) {
    NetGame game = harness_game();
    if (game.pack.empty() || game.program.empty())
        GTEST_SKIP() << "no game program or demo pack in the build directory";
    UdpRelaySettings relay;
    relay.drop = 0.10;
    relay.delay_ms = 80;
    relay.jitter_ms = 40;
    relay.duplicate = 0.05;
    relay.swap = 0.05;
    relay.seed = 20240601;
    NetScripts scripts = two_player_scripts(60);
    ScratchDir host_dir, guest_dir;
    NetSessionRun run = run_net_session(game, scripts, NetSide{host_dir.path},
                                        NetSide{guest_dir.path}, &relay, 400);
    expect_whole_session(run, game, scripts);

    // The relay did what it was set to, both ways.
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
        SCOPED_TRACE(line.text);
        // The relay's copies and late comers are read and set aside.
        EXPECT_GT(line.late, 0u);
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
    // Full speed: the display is paced at 60 frames a second, and a frame
    // that waits for the peer is never made up, so the fight's records over
    // their time (the host's real frame times) are the frames a second the
    // players saw. The fight, not the whole session: the logo and intro
    // scenes present at their animations' own pace. 58 leaves a little over
    // two seconds of waiting in the minute, for the first round trips
    // before the delay has grown to cover them; a session that waited on
    // each lost datagram (six a second each way) falls well below.
    SessionPace fight = session_pace(run.host_record, scripts.fight_start, scripts.fight_end);
    std::printf("fight: %u frames in %.2f s, %.1f fps, lowest second %.0f\n%s\n%s\n", fight.frames,
                fight.seconds, fight.fps, fight.lowest_second_fps,
                network_line(run.host_output).text.c_str(),
                network_line(run.guest_output).text.c_str());
    EXPECT_GE(fight.fps, 58.0);
}

} // namespace

/*
 * Plays loaded samples on the fixture's channels, mixes a chosen number of frames, and checks both
 * the output values and the channel fields behind them. Positions and steps count in 4096ths of a
 * sample, so a step of 4096 is one source sample per output frame. Free channels are taken from
 * the highest number down, so on the six-channel fixture the first sound lands on channel 5 and
 * starts up to 20 samples in. Expected output comes from output_of, which takes the sum of the
 * channels' contributions, not a single sample value.
 */
#include "platform/device.h"
#include "sound_fixture.h"

namespace {

using MixerTest = SoundTest;

TEST_F(MixerTest, ElevenKilohertzSamplePlaysAtAQuarterStepToItsEnd) {
    int32_t id = load16(std::vector<int16_t>(2205, 1000), 11025);
    ASSERT_EQ(sound_samples[id].length, 2205u);
    int32_t c = play_sample(id, 0, 64, 64, 100);
    ASSERT_EQ(c, 5); // the highest-numbered free channel
    // 4096 * 11025 / 44100 = 1024, a quarter of a sample per output frame.
    EXPECT_EQ(sound_channels[c].step.load(), 1024u);
    EXPECT_EQ(sound_channels[c].position.load(), 20u * 4096u);
    // (2205 - 20) samples at four frames each.
    mix(8739);
    // The 2185 samples left after the start offset last 8740 frames, so one frame is still to come
    // here.
    EXPECT_EQ(sound_channels[c].state.load(), 1);
    // Two interleaved frames: index 0 is the left side of the sample's last frame, index 2 the
    // left side of the silent frame after it.
    std::vector<int16_t> last = mix(2);
    EXPECT_EQ(last[0], output_of(1000));
    EXPECT_EQ(last[2], 0);
    EXPECT_EQ(sound_channels[c].state.load(), 0);
    EXPECT_EQ(sound_channels[c].position.load(), 0u);
}

// Nearest sample, no interpolation: at step 1024 every value shows four times.
TEST_F(MixerTest, QuarterStepRepeatsEachValueFourTimes) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 64; ++i)
        ramp.push_back(static_cast<int16_t>(i * 400));
    int32_t id = load16(ramp, 11025);
    ASSERT_EQ(play_sample(id, 0, 64, 0, 100), 5);
    std::vector<int16_t> out = mix(16);
    for (int f = 0; f < 16; ++f) {
        // Frames 0 to 3 read ramp[20] = 8000, frames 4 to 7 ramp[21] = 8400; the 20 is channel 5's
        // start offset.
        EXPECT_EQ(out[2 * f], output_of(ramp[20 + f / 4])) << f;
        EXPECT_EQ(out[2 * f + 1], 0) << f;
    }
}

struct StepCase {
    uint32_t rate;
    int32_t speed;
    uint32_t step;
};

// The step is 4096 * rate / 44100 * speed / 100, cut to a whole number: 8000 Hz gives 743. Speed 0
// plays as 100 and a negative speed as 1, hence 10 for -5. A result below 1 becomes 1, or the
// position would never advance, and one too large for 32 bits stays at UINT32_MAX.
TEST_F(MixerTest, StepFollowsRateAndSpeed) {
    const StepCase cases[] = {
        {11025, 100, 1024}, {11025, 200, 2048}, {11025, 0, 1024}, {44100, 100, 4096},
        {22050, 50, 1024},  {44100, 150, 6144}, {11025, -5, 10},  {8000, 100, 743},
        {11025, 1, 10},     {0, 100, 1},        {100, 1, 1},      {4000000000u, 2000, UINT32_MAX},
    };
    for (const StepCase &c : cases) {
        int32_t id = load16({1, 2, 3, 4, 5, 6, 7, 8}, c.rate);
        ASSERT_GE(id, 0);
        int32_t ch = play_sample(id, 0, 64, 64, c.speed);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(sound_channels[ch].step.load(), c.step) << c.rate << " Hz at " << c.speed;
        stop_channel(ch);
    }
}

TEST_F(MixerTest, DoubleSpeedEndsInHalfTheFrames) {
    int32_t id = load16(std::vector<int16_t>(2205, 500), 11025);
    ASSERT_EQ(play_sample(id, 0, 64, 64, 200), 5);
    mix(4369); // (2205 - 20) / 2 frames, minus one
    EXPECT_EQ(sound_channels[5].state.load(), 1);
    // At step 2048 the 2185 remaining samples take 4370 frames. This last one brings the position
    // to the end, and the channel is freed in the same callback, not in the next.
    mix(1);
    EXPECT_EQ(sound_channels[5].state.load(), 0);
}

TEST_F(MixerTest, VolumesAreClampedToZeroToSixtyFour) {
    // Left and right as asked for, then left and right as stored; the two sides are clamped
    // independently.
    const int32_t cases[][4] = {
        {100, -3, 64, 0}, {64, 0, 64, 0}, {-1, 65, 0, 64}, {32, 31, 32, 31}};
    int32_t id = load16({1});
    for (const auto &c : cases) {
        int32_t ch = play_sample(id, 0, c[0], c[1], 100);
        ASSERT_GE(ch, 0);
        EXPECT_EQ(sound_channels[ch].left_volume.load(), c[2]) << c[0];
        EXPECT_EQ(sound_channels[ch].right_volume.load(), c[3]) << c[1];
        stop_channel(ch);
    }
}

TEST_F(MixerTest, NothingPlaysForBadIdsOrAnEmptySlot) {
    int32_t id = load16({1});
    // An id of -1 is what a sound that failed to load leaves behind, so playing it must be
    // harmless.
    EXPECT_EQ(play_sample(-1, 0, 64, 64, 100), -1);
    EXPECT_EQ(play_sample(256, 0, 64, 64, 100), -1);
    // This id is within range, but nothing has been loaded into its slot.
    EXPECT_EQ(play_sample(id + 1, 0, 64, 64, 100), -1);
    sound_exit();
    EXPECT_EQ(play_sample(id, 0, 64, 64, 100), -1);
}

TEST_F(MixerTest, ChannelChoiceByPriority) {
    int32_t id = load16(std::vector<int16_t>(1000, 1));
    for (int expected = 5; expected >= 0; --expected)
        EXPECT_EQ(play_sample(id, 0, 64, 64, 100), expected);
    // All six busy at priority 0: the lowest-numbered of the least important.
    EXPECT_EQ(play_sample(id, 0, 64, 64, 100), 0);

    for (int c = 0; c < 6; ++c)
        stop_channel(c);
    // Channels fill from 5 down, so the last of these lands on channel 0.
    for (int c = 0; c < 6; ++c)
        ASSERT_EQ(play_sample(id, c == 5 ? 5 : 0, 64, 64, 100), 5 - c);
    EXPECT_EQ(sound_channels[0].priority.load(), 5u);
    // Channel 0 now holds priority 5, so the cut falls on the lowest-numbered channel still at
    // priority 0. Equal priority is enough to replace a sound.
    EXPECT_EQ(play_sample(id, 0, 64, 64, 100), 1);

    // Every channel more important than the newcomer: nothing is cut.
    for (int c = 0; c < 6; ++c)
        stop_channel(c);
    // Priorities 10 to 15 land on channels 5 down to 0, so the least important sound is on the
    // highest-numbered channel.
    for (int c = 0; c < 6; ++c)
        ASSERT_GE(play_sample(id, 10u + c, 64, 64, 100), 0);
    EXPECT_EQ(play_sample(id, 9, 64, 64, 100), -1);
    EXPECT_EQ(play_sample(id, 15, 64, 64, 100), 5); // channel 5 holds priority 10
}

TEST_F(MixerTest, PriorityComparisonIsUnsigned) {
    // Read as signed, 0xFFFFFFF0 would be -16 and a newcomer of priority 1 would wrongly cut it.
    int32_t id = load16(std::vector<int16_t>(100, 1));
    for (int c = 0; c < 6; ++c)
        ASSERT_GE(play_sample(id, 0xFFFFFFF0u, 64, 64, 100), 0);
    EXPECT_EQ(play_sample(id, 1, 64, 64, 100), -1);
    EXPECT_EQ(play_sample(id, 0xFFFFFFFFu, 64, 64, 100), 0);
}

// The offset wraps at the sample's length, which keeps the start inside short samples: channel 5
// asks for 20, and with 7 samples 20 % 7 = 6, with 20 samples 0.
TEST_F(MixerTest, StartOffsetIsFourSamplesPerChannelNumber) {
    struct Case {
        uint32_t length;
        int32_t channel;
        uint32_t start;
    } cases[] = {{1000, 5, 20}, {1000, 0, 0}, {1000, 3, 12}, {7, 5, 6}, {20, 5, 0}, {1, 4, 0}};
    for (const Case &c : cases) {
        int32_t id = load16(std::vector<int16_t>(c.length, 3));
        // Fills the channels above the wanted one, so that it becomes the highest-numbered free
        // channel.
        for (int ch = 5; ch > c.channel; --ch)
            ASSERT_EQ(play_sample(id, 99, 64, 64, 100), ch);
        ASSERT_EQ(play_sample(id, 0, 64, 64, 100), c.channel);
        EXPECT_EQ(sound_channels[c.channel].position.load(), c.start * 4096u) << c.length;
        for (int ch = 0; ch < 6; ++ch)
            stop_channel(ch);
    }
}

// An 8-bit contribution is value * 256 * volume / 64 - 32768. The 32768 comes off after the volume
// is applied, so 192 at volume 16 gives 12288 - 32768 = -20480, and volume 0 gives -32768.
TEST_F(MixerTest, EightBitValuesAtFullAndHalfVolume) {
    struct Case {
        uint8_t value;
        int32_t volume;
        int32_t contribution;
    } cases[] = {{128, 64, 0},    {128, 32, -16384}, {255, 64, 32512},
                 {0, 64, -32768}, {0, 0, -32768},    {192, 16, -20480}};
    for (const auto &c : cases) {
        // A hundred equal samples, so the start offset of 20 does not matter to the value read.
        int32_t id = load8(std::vector<uint8_t>(100, c.value));
        ASSERT_EQ(play_sample(id, 0, c.volume, c.volume, 100), 5);
        std::vector<int16_t> out = mix(1);
        EXPECT_EQ(out[0], output_of(c.contribution)) << int(c.value) << " at " << c.volume;
        EXPECT_EQ(out[1], output_of(c.contribution));
        stop_channel(5);
    }
}

// Every channel's contribution goes into the accumulator whole; the quarter
// is taken of the sum once, so small contributions that would each vanish
// when quartered on their own still add up.
TEST_F(MixerTest, ContributionsAddUpBeforeTheQuarterIsTaken) {
    struct Source {
        bool eight_bit;
        int32_t value;
        int32_t left, right;
    };
    struct Case {
        const char *name;
        std::vector<Source> sources;
        int32_t left, right; // sums of the contributions
    } cases[] = {
        {"four of 1",
         {{false, 1, 64, 64}, {false, 1, 64, 64}, {false, 1, 64, 64}, {false, 1, 64, 64}},
         4,
         4},
        // 8-bit 128 is silence at any volume: 128 * 256 * 64 / 64 - 32768.
        {"3 and an 8-bit silence", {{false, 3, 64, 64}, {true, 128, 64, 64}}, 3, 3},
        {"3 on one side, 5 on the other",
         {{false, 3, 64, 64}, {true, 128, 64, 64}, {false, 2, 0, 64}},
         3,
         5},
        // 129 * 256 * 1 / 64 = 516, and 16-bit 3 at full volume.
        {"a quiet 8-bit 129 and 3",
         {{true, 129, 1, 1}, {false, 3, 64, 64}},
         516 - 32768 + 3,
         516 - 32768 + 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // play_sample picks the channels itself; they are remembered so that this case's sounds
        // can be stopped before the next case mixes.
        std::vector<int32_t> channels;
        for (const Source &s : c.sources) {
            int32_t id = s.eight_bit ? load8(std::vector<uint8_t>(100, uint8_t(s.value)))
                                     : load16(std::vector<int16_t>(100, int16_t(s.value)));
            int32_t channel = play_sample(id, 0, s.left, s.right, 100);
            ASSERT_GE(channel, 0);
            channels.push_back(channel);
        }
        std::vector<int16_t> out = mix(1);
        EXPECT_EQ(out[0], output_of(c.left));
        EXPECT_EQ(out[1], output_of(c.right));
        for (int32_t channel : channels)
            stop_channel(channel);
    }
}

TEST_F(MixerTest, SixteenBitScalingTruncatesTowardZeroPerSide) {
    int32_t id = load16(std::vector<int16_t>(100, -101));
    ASSERT_EQ(play_sample(id, 0, 32, 1, 100), 5);
    std::vector<int16_t> out = mix(1);
    EXPECT_EQ(out[0], output_of(-50)); // -101 * 32 / 64 = -50.5
    // -101 * 1 / 64 is -1.58, which becomes -1.
    EXPECT_EQ(out[1], output_of(-1));
}

TEST_F(MixerTest, SilenceIsZeroAndFourFullSourcesFit) {
    std::vector<int16_t> quiet = mix(3);
    for (int16_t v : quiet)
        EXPECT_EQ(v, 0);
    // Four times 32767, quartered, is 32767 again: the loudest sum that needs no clipping.
    int32_t id = load16(std::vector<int16_t>(100, 32767));
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(play_sample(id, 0, 64, 64, 100), 0);
    EXPECT_EQ(mix(1)[0], 32767);
}

TEST_F(MixerTest, EightFullScaleSourcesClipInsteadOfWrapping) {
    // Eight channels replace the fixture's six. Eight full sources come to twice the 16-bit range
    // after the quarter, about 65534 or -65536, which must stop at the limits.
    ASSERT_EQ(sound_init(8), 1);
    for (int16_t value : {int16_t(32767), int16_t(-32768)}) {
        int32_t id = load16(std::vector<int16_t>(100, value));
        for (int i = 0; i < 8; ++i)
            ASSERT_GE(play_sample(id, 0, 64, 64, 100), 0);
        std::vector<int16_t> out = mix(4);
        for (int16_t v : out)
            EXPECT_EQ(v, value);
        for (int c = 0; c < 8; ++c)
            stop_channel(c);
    }
    // Eight 8-bit sources at the bottom clip too.
    int32_t id = load8(std::vector<uint8_t>(100, 0));
    for (int i = 0; i < 8; ++i)
        ASSERT_GE(play_sample(id, 0, 64, 64, 100), 0);
    EXPECT_EQ(mix(1)[1], -32768);
}

TEST_F(MixerTest, ChannelCountIsClampedToTwoThroughSixtyFour) {
    const int32_t cases[][2] = {{0, 2}, {1, 2}, {6, 6}, {64, 64}, {65, 64}, {-7, 2}};
    for (const auto &c : cases) {
        ASSERT_EQ(sound_init(c[0]), 1);
        EXPECT_EQ(sound_system.channel_count, c[1]) << c[0];
        // The second case expects channel 1 again, so a repeated sound_init must also free what
        // the case before left playing.
        int32_t id = load16({1});
        EXPECT_EQ(play_sample(id, 0, 64, 64, 100), c[1] - 1) << c[0];
    }
}

TEST_F(MixerTest, StopChannelFreesOnlyValidChannels) {
    int32_t id = load16(std::vector<int16_t>(100, 2000));
    ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
    stop_channel(-1);
    // 6 is the first number past the channels in use, 64 the first past the largest count
    // sound_init allows.
    stop_channel(6);
    stop_channel(64);
    EXPECT_EQ(sound_channels[5].state.load(), 1);
    stop_channel(5);
    EXPECT_EQ(sound_channels[5].state.load(), 0);
    EXPECT_EQ(mix(1)[0], 0);
}

// Whatever a channel's position says, the mixer never reads past the sample.
TEST_F(MixerTest, PositionBeyondTheSampleEndsTheChannel) {
    int32_t id = load16(std::vector<int16_t>(10, 5000));
    ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
    // This is sample 1048575, far past the ten loaded. One more step of 4096 would wrap the 32-bit
    // position to 0, back inside the sample, so the check has to come before the read and the
    // advance.
    sound_channels[5].position.store(0xFFFFF000u);
    EXPECT_EQ(mix(4)[0], 0);
    EXPECT_EQ(sound_channels[5].state.load(), 0);
}

TEST_F(MixerTest, CallbackLargerThanTheAccumulatorKeepsMixing) {
    int32_t id = load16(std::vector<int16_t>(200000, 4000), 44100);
    ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
    std::vector<int16_t> out = mix(MIX_BUFFER_SIZE); // twice the accumulator's entries
    EXPECT_EQ(out.front(), output_of(4000));
    EXPECT_EQ(out.back(), output_of(4000));
    // At 44100 Hz each frame advances one sample, so the position shows that no frame was skipped
    // or mixed twice where the accumulator was refilled.
    EXPECT_EQ(sound_channels[5].position.load(), (20u + MIX_BUFFER_SIZE) * 4096u);
}

TEST_F(MixerTest, CallbackWithoutASystemWritesSilence) {
    sound_exit();
    // Filled with a non-zero value, so that a callback which leaves the buffer untouched is
    // noticed.
    std::vector<int16_t> out(8, 1234);
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(out.data()), 16);
    for (int16_t v : out)
        EXPECT_EQ(v, 0);
}

TEST_F(MixerTest, DeviceVolumeScalesTheFinalMix) {
    int32_t id = load16(std::vector<int16_t>(100, 20000));
    ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
    struct Case {
        int32_t step;
        int32_t percent;
    } cases[] = {{15, 100}, {14, 93}, {7, 46}, {0, 0}, {20, 100}, {-2, 0}};
    // The percentage is step * 100 / 15, cut to a whole number, with the step held to 0 through
    // 15: 14 gives 93. It applies to the finished output value, so 5000 becomes 4650.
    for (const Case &c : cases) {
        set_device_volume(c.step);
        EXPECT_EQ(mixer_output_percent(), c.percent) << c.step;
        EXPECT_EQ(mix(1)[0], output_of(20000) * c.percent / 100) << c.step;
    }
    set_device_volume(15);
}

TEST_F(MixerTest, ElapsedMillisecondsKeepTheRemainder) {
    EXPECT_EQ(audio_elapsed_ms(), -1); // output closed
    open_output_paused();
    mix(44100);
    EXPECT_EQ(audio_elapsed_ms(), 1000);
    // Each call hands out only the time since the call before.
    EXPECT_EQ(audio_elapsed_ms(), 0);
    // 440 frames are 9.98 ms: 9 now, and the rest counts with the next 397.
    mix(440);
    EXPECT_EQ(audio_elapsed_ms(), 9);
    mix(397);
    // The 9 ms took 396 whole frames of the 440 and left 44; with 397 more that makes 441, exactly
    // 10 ms.
    EXPECT_EQ(audio_elapsed_ms(), 10);
    sound_stop();
    EXPECT_EQ(audio_elapsed_ms(), -1);
}

TEST_F(MixerTest, StartingAndStoppingTheOutputFreesChannelsButKeepsSamples) {
    int32_t id = load16(std::vector<int16_t>(100, 1));
    ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
    open_output_paused();
    // Opening the output clears the channels, so sounds started beforehand are lost.
    EXPECT_EQ(sound_channels[5].state.load(), 0);
    EXPECT_EQ(sound_start(), 1); // reopening while open
    // Reopening sets the device running again; unpaused, it would mix in the background and move
    // the channels under the test.
    audio_pause();
    ASSERT_EQ(play_sample(id, 0, 64, 64, 100), 5);
    sound_stop();
    EXPECT_FALSE(sound_system.output_open);
    EXPECT_EQ(sound_channels[5].state.load(), 0);
    EXPECT_NE(sound_samples[id].data, nullptr);
    EXPECT_EQ(play_sample(id, 0, 64, 64, 100), 5); // channels still fill while closed
    sound_stop();                                  // a second stop changes nothing
    // The fixture's TearDown calls sound_exit once more, so it must bear being called twice.
    sound_exit();
    EXPECT_FALSE(sound_system.initialised);
    EXPECT_EQ(sound_start(), 0);
}

} // namespace

// The device-free side of video output: the palette and counters, the full
// screen wish and the desktop's frame pacer, whichever SDL presents.
#include "platform/video.h"

#include "platform/pixels.h"
#include "platform/video_state.h"

static Palette display_colours_rgb{};
static uint32_t uploads = 0;
static uint32_t presented = 0;
static bool full_screen = false;
static bool fractional_scaling = false;
static bool pacing = true;
static FramePacer pacer{};

void store_palette(const Palette *palette) {
    display_colours_rgb = *palette;
    ++uploads;
}
void count_presented_frame() {
    ++presented;
}
bool frame_pacing_enabled() {
    return pacing;
}
FramePacer *frame_pacer_state() {
    return &pacer;
}
void reset_frame_pacer() {
    pacer = FramePacer{};
}

void set_fullscreen(bool on) {
    full_screen = on;
}
bool fullscreen() {
    return full_screen;
}
void set_fractional_scaling(bool on) {
    fractional_scaling = on;
}
bool fractional_scaling_on() {
    return fractional_scaling;
}

const Palette *display_palette() {
    return &display_colours_rgb;
}
uint32_t palette_uploads() {
    return uploads;
}
uint32_t frames_presented() {
    return presented;
}

void set_frame_pacing(bool on) {
    pacing = on;
    pacer = FramePacer{};
}

uint32_t frame_pacer_delay(FramePacer *pacer_state, uint32_t now_ms) {
    static constexpr uint64_t FRAME_THIRDS = 50; // 1/60 s in thirds of a millisecond
    uint64_t now = uint64_t{now_ms} * 3;
    uint64_t &deadline = pacer_state->deadline_thirds;
    // Not started, more than a frame behind, or the clock went back (it wraps
    // after 49 days): release this frame now and restart the grid from here.
    if (deadline == 0 || now > deadline + FRAME_THIRDS || deadline > now + FRAME_THIRDS)
        deadline = now;
    uint32_t delay = deadline > now ? uint32_t((deadline - now + 2) / 3) : 0;
    deadline += FRAME_THIRDS;
    return delay;
}

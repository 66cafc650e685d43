#include "core/clock.h"

#include <chrono>

uint32_t tick_count = 0;
uint32_t frame_clock = 0;

static uint32_t real_clock() {
    // Milliseconds since the first reading, wrapping like the platform's own
    // millisecond counter.
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    return static_cast<uint32_t>(ms);
}

static MillisecondClock installed_clock = real_clock;

void set_millisecond_clock(MillisecondClock clock) {
    installed_clock = clock ? clock : real_clock;
}

uint32_t millisecond_clock() { return installed_clock(); }

void timer_start() { frame_clock = millisecond_clock(); }

uint32_t ticks_elapsed(uint32_t rate) {
    if (rate == 0) return 0;
    uint32_t now = millisecond_clock();
    uint32_t step = 1000u / rate;
    if (step == 0) return 0;
    // The remainder term keeps rates that do not divide 1000 from drifting.
    uint32_t elapsed = now - frame_clock + (1000u % rate);
    uint32_t ticks = elapsed / step;
    frame_clock += elapsed - (elapsed % step);
    return ticks;
}

// Device access: on the handheld the register window from /dev/mem and the
// OSS mixer; on the desktop a master output volume that the mixer applies to
// its final output. Used by start-up, shutdown, video and sound.
#pragma once
#include <cstdint>

// Opens the device files and maps the register window (handheld only; the
// desktop build never touches /dev/mem). No failure is reported.
void device_open();
void device_close();

// Percentages 0..100 for both channels (out-of-range values are clamped).
// The handheld writes them, scaled to the mixer's 0..80, to the PCM volume;
// the desktop keeps them as the master output volume.
void mixer_write_volume(int32_t left, int32_t right);
// The mixer word the handheld writes: (left * 80 / 100) << 8 | right * 80 / 100.
int32_t mixer_volume_word(int32_t left, int32_t right);
// The master output volume in percent, 0..100 (100 until first written, and
// always 100 on the handheld, whose own mixer sets the volume): the mean of
// both channels, and each channel alone. The audio callback scales its final
// output by it; safe on any thread.
int32_t mixer_output_percent();
int32_t mixer_output_percent_left();
int32_t mixer_output_percent_right();

// The 16-bit register at `offset` of the register window; 0 when the window
// is not mapped (always on the desktop).
uint16_t device_register(uint32_t offset);
bool device_registers_mapped();

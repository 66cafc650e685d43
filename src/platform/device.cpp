#include "platform/device.h"

#include <algorithm>
#include <atomic>

#ifdef SCRAPWICK_HANDHELD
#include <fcntl.h>
#include <linux/soundcard.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// The desktop's master output volume in percent: read by the audio callback,
// written by the main thread.
static std::atomic<int32_t> output_left{100};
static std::atomic<int32_t> output_right{100};

#ifdef SCRAPWICK_HANDHELD
// The system-on-chip registers: 64 KiB of physical address space.
static constexpr off_t REGISTER_BASE = 0xC0000000;
static constexpr size_t REGISTER_WINDOW = 0x10000;
static int memory_fd = -1;
static int mixer_fd = -1;
static volatile uint16_t *registers = nullptr;
#endif

void device_open() {
#ifdef SCRAPWICK_HANDHELD
    memory_fd = open("/dev/mem", O_RDWR);
    mixer_fd = open("/dev/mixer", O_RDWR);
    if (memory_fd >= 0 && !registers) {
        void *window = mmap(nullptr, REGISTER_WINDOW, PROT_READ | PROT_WRITE, MAP_SHARED, memory_fd,
                            REGISTER_BASE);
        if (window != MAP_FAILED) registers = static_cast<volatile uint16_t *>(window);
    }
#endif
}

void device_close() {
#ifdef SCRAPWICK_HANDHELD
    // The window stays mapped: the process ends or is replaced right after.
    if (mixer_fd >= 0) close(mixer_fd);
    if (memory_fd >= 0) close(memory_fd);
    mixer_fd = -1;
    memory_fd = -1;
#endif
}

static int32_t clamp_percent(int32_t value) {
    return std::clamp<int32_t>(value, 0, 100);
}

int32_t mixer_volume_word(int32_t left, int32_t right) {
    int32_t l = clamp_percent(left) * 80 / 100;
    int32_t r = clamp_percent(right) * 80 / 100;
    return (l << 8) | r;
}

void mixer_write_volume(int32_t left, int32_t right) {
#ifdef SCRAPWICK_HANDHELD
    // The hardware mixer sets the volume; the software output stays at 100 %.
    if (mixer_fd >= 0) {
        int value = mixer_volume_word(left, right);
        ioctl(mixer_fd, SOUND_MIXER_WRITE_PCM, &value); // a failed write stays silent
    }
#else
    output_left.store(clamp_percent(left));
    output_right.store(clamp_percent(right));
#endif
}

int32_t mixer_output_percent() {
    return (output_left.load() + output_right.load()) / 2;
}
int32_t mixer_output_percent_left() {
    return output_left.load();
}
int32_t mixer_output_percent_right() {
    return output_right.load();
}

uint16_t device_register(uint32_t offset) {
#ifdef SCRAPWICK_HANDHELD
    if (registers && offset + 1 < REGISTER_WINDOW) return registers[offset / 2];
#else
    (void)offset;
#endif
    return 0;
}

bool device_registers_mapped() {
#ifdef SCRAPWICK_HANDHELD
    return registers != nullptr;
#else
    return false;
#endif
}

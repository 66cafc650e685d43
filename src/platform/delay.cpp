#include "platform/delay.h"

#include <chrono>
#include <thread>

void platform_delay(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

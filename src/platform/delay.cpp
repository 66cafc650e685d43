#include "platform/delay.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/sdl12/web_display.h"

// The browser's page has one thread: a wait is the page's turn to draw and
// play (the program is built to sleep that way).
void platform_delay(uint32_t milliseconds) {
    if (!milliseconds) return;
    show_pending_frame();
    emscripten_sleep(milliseconds);
}
#else
#include <chrono>
#include <thread>

void platform_delay(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
#endif

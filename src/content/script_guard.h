// Ownership of one script text while a content loader executes it: the text
// is released at the end of the load and also when a fatal error unwinds
// through the loader (tests and the lint tool catch those and go on).
#pragma once
#include <cstdint>

#include "resource/script.h"

struct ScriptGuard {
    ScriptText script;
    explicit ScriptGuard(ScriptText text) : script(text) {}
    ~ScriptGuard() { script_release(script); }
    ScriptGuard(const ScriptGuard &) = delete;
    ScriptGuard &operator=(const ScriptGuard &) = delete;
    const char *text() const { return script.text; }
    int32_t size() const { return script.size; }
    void release() { script_release(script); }
};

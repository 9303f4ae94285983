/*
 * Captures up to 32 frames and numbers them from the caller as #0.
 */
#include "app/base/stack_trace.h"

#include <cstdlib>
#include <execinfo.h>

namespace hc {

std::string stackTraceText() {
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    char** symbols = ::backtrace_symbols(frames, count);
    std::string text;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        if (!text.empty()) {
            text += '\n';
        }
        text += '#';
        text += std::to_string(i - 1);
        text += ' ';
        // Symbol lookup can fail and return null; frames then show "?", and freeing null is
        // harmless.
        text += symbols ? symbols[i] : "?";
    }
    std::free(symbols);
    return text;
}

} // namespace hc

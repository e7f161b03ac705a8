/*
 * Turns signals into two flags, one for breaks and one for terminal resizes, which other code
 * polls and clears. The handlers only store into a volatile sig_atomic_t, which the language
 * allows inside a signal handler.
 */
#include "platform/signals.h"

#include <csignal>

namespace pcad::platform {

namespace {
volatile std::sig_atomic_t gBreak = 0;

extern "C" void onBreakSignal(int) { gBreak = 1; }
}  // namespace

void installBreakHandler() {
    struct sigaction sa {};
    sa.sa_handler = onBreakSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A file-size limit is a failed write like a full disk, not an end.
    ::signal(SIGXFSZ, SIG_IGN);
}

bool breakRequested() { return gBreak != 0; }
void clearBreak() { gBreak = 0; }
void requestBreak() { gBreak = 1; }

namespace {
volatile std::sig_atomic_t gResize = 0;

extern "C" void onResizeSignal(int) { gResize = 1; }
}  // namespace

void installResizeHandler() {
    struct sigaction sa {};
    sa.sa_handler = onResizeSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGWINCH, &sa, nullptr);
}

bool resizePending() { return gResize != 0; }

bool takeResize() {
    // Several resizes before a call are reported as one.
    const bool was = gResize != 0;
    gResize = 0;
    return was;
}

}  // namespace pcad::platform

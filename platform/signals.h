// Ctrl-Break: SIGINT, SIGTERM and SIGHUP set a flag that the programs' loops
// look at; a program that sees it runs its one clean-up (which deletes the
// run's work files) and exits with kBreakExitCode. Blocking reads of keys
// return when the signal comes. SIGXFSZ is ignored, so that a write past
// a file-size limit fails like a write to a full disk and reaches the
// program's own write-error path.
#pragma once

namespace pcad::platform {

constexpr int kBreakExitCode = 130;

// Installs the handlers (without SA_RESTART, so waits are interrupted) and
// ignores SIGXFSZ.
void installBreakHandler();
bool breakRequested();
// For tests, and for a program that has dealt with one break.
void clearBreak();
// Sets the flag as the handler does (tests).
void requestBreak();

// Terminal resizes (SIGWINCH), for a screen that follows them: the handler
// sets a flag, and a key read that waits returns at it with key::Resize.
// Without the handler nothing changes.
void installResizeHandler();
bool resizePending();
// Whether a resize came, clearing the flag.
bool takeResize();

}  // namespace pcad::platform

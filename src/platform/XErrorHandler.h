#pragma once

#include <juce_core/juce_core.h>

// Keeps an X protocol error raised anywhere in the process (a hosted plug-in's own renderer, say) from
// ending it: Xlib's default handler exits, this one logs the error and lets the program go on. The
// standalone program installs it at start; so do the tests that open plug-in editors. Installing again
// puts it back in place, over a handler that a plug-in may have set meanwhile.
//
// Each kind of error (error code, request and minor request) is logged the first time only; without a
// window manager the framework raises the same one many times a second. Later ones of a kind are only
// counted, and the counts are logged when a new kind comes and by reportRepeatedXErrors. Each line goes to
// the framework's logger, which the program points at its log file too (src/core/FrameworkLogger.h).
//
// Threading: install on the message thread; the handler runs on whichever thread Xlib reports on, any
// number at once. A repeat costs a few atomic operations; only a new kind formats and logs a line.
void installXErrorHandler();

// Logs, for each kind of X error that came again since its last count was logged, how many more times
// it came. The standalone program calls it as it ends.
void reportRepeatedXErrors();

// The loss of the display connection: the X server ended (a desktop session's end, a crash) or dropped the
// program. Xlib reports it once, on the thread that met it, and ends the process with exit code 1 should
// the report return; onLoss runs there in place of the framework's report and must end the process itself.
// Null puts back the report that was there before. Set it after the framework has opened its display,
// which sets a report of its own.
void setXConnectionLossHandler(void (*onLoss)());

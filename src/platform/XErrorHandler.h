#pragma once

// Keeps an X protocol error raised anywhere in the process (a hosted plug-in's own renderer, say) from
// ending it: Xlib's default handler exits, this one logs the error and lets the program go on. The
// standalone program installs it at start; so do the tests that open plug-in editors. Installing again
// puts it back in place, over a handler that a plug-in may have set meanwhile.
//
// Threading: install on the message thread; the handler runs on whichever thread Xlib reports on and
// only formats and logs the error.
void installXErrorHandler();

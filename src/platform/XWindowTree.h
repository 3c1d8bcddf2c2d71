#pragma once

#include <functional>

// Declared without the X headers, whose macros many other headers do not survive: a window is an X
// resource id (Xlib's Window), the display Xlib's connection (Display).
struct _XDisplay;

// A window's way up to the root of its screen, as the X server's window tree (XQueryTree) has it.
//
// Threading: on any thread that may use the display connection, under its lock where threads share it.
namespace XWindowTree
{
/** The first of window and its ancestors that stopAt accepts; where none does, the last one below the root:
    the window manager's frame around window, or window itself where no window manager runs. 0 once one of
    them is gone. */
unsigned long topLevel(_XDisplay* display, unsigned long window,
                       const std::function<bool(unsigned long)>& stopAt = {});

/** The window manager's client that holds window: the first of it and its ancestors with a WM_STATE, as a
    window manager sets on the windows it manages; where none has one (no window manager runs), the topmost
    below the root. 0 once one of them is gone. */
unsigned long clientWindow(_XDisplay* display, unsigned long window);
} // namespace XWindowTree

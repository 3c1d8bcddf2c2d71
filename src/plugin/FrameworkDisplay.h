#pragma once

// The framework's connection to the X display. The plug-in is a guest in its host's process, which may
// never show its editor, or run with no display at all: the connection opens only when the host shows the
// editor, and only to the display that DISPLAY names. Without DISPLAY there is none (the framework on its
// own would take ":0.0", a display the host never named, perhaps another user's).
//
// It opens with the window-manager atoms in place. The framework looks those atoms up only where they
// already exist and sets its windows' properties with whatever it found: on a display that no window
// manager or other client has given them (a bare virtual display, a fresh server), its first window would
// send a property with no atom, an X error that ends a host without an error handler of its own. The atoms
// are made here on a connection of our own, which stays open until the framework's own is open, so that
// the server cannot reset and forget them in between.
//
// Should the X server end or drop the connection, Xlib's report of the loss would end the host's process.
// For this connection the report only notes the loss, and the loop closes it (the editors first); the
// report of every other connection in the process stays the host's own. The loss is noted also where the
// host set a report of its own over ours, and whichever thread met it, the loop's or the host's, every
// other thread's calls on the lost connection still return.
//
// Our report lives in the plug-in's library. A report the host set over it may hand on to it (toolkits
// do) after the host unloaded the library: mayReportLater then tells the library to stay loaded.
//
// Threading: open and close on the message thread, inside the loop's lock; isLost and mayReportLater on
// any thread.
class FrameworkDisplay
{
public:
    /** Whether the framework's connection is open, opening it first when it is not; false when DISPLAY
        names no display or none answers there. */
    static bool open();
    /** Whether Xlib met the connection's end. */
    static bool isLost();
    /** Whether a report the host set over ours may call ours, now or later, for any connection. */
    static bool mayReportLater();
    /** Takes the framework's windows off the display and closes the connection, if one is open, then gives
        the host back the report it had. The editors must be gone first. */
    static void close();
};

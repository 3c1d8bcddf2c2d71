#pragma once

// Opens the framework's connection to the X display with the window-manager atoms in place. The framework
// looks those atoms up only where they already exist and sets its windows' properties with whatever it
// found: on a display that no window manager or other client has given them (a bare virtual display, a
// fresh server), its first window would send a property with no atom, an X error that ends a host without
// an error handler of its own. The atoms are made here on a connection of our own, which stays open until
// the framework's own is open, so that the server cannot reset and forget them in between.
//
// Threading: the host's user-interface thread, while it makes the first instance.
class FrameworkDisplay
{
public:
    /** Does nothing once the framework's window system exists, or when no display can be reached. */
    static void open();
};

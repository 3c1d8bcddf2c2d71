#pragma once

#include <X11/Xlib.h>

// A bare virtual display has no window manager, so the window-manager atoms that a framework window looks
// up but does not create would be missing and its first window would fail. This connection creates them
// and stays open while it lives: a virtual display resets, and forgets its atoms, when its last client
// leaves.
class WindowManagerAtoms
{
public:
    // The display of that name, or of $DISPLAY for none; isOpen() tells whether it could be reached.
    explicit WindowManagerAtoms(const char* displayName = nullptr) : display(XOpenDisplay(displayName))
    {
        if (display != nullptr)
            for (const char* atom :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_PID"})
                XInternAtom(display, atom, False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;

    bool isOpen() const { return display != nullptr; }
    Display* getDisplay() const { return display; }

private:
    Display* display;
};

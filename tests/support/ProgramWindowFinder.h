// A program's window as the display's other clients see it: found by its process and title, and closed the
// way a window manager closes it.
#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// After the framework, which the X headers' macros would break.
#include "platform/IgnoredXErrors.h"

// Works through a connection of the test's own, which it does not close.
class ProgramWindowFinder
{
public:
    explicit ProgramWindowFinder(Display* connection) : display(connection) {}

    // The mapped window of the process with this title, or 0: on the root, or inside the frame a window
    // manager put it in. A window that is gone before it could be asked about is passed over.
    Window find(const juce::String& title, pid_t owner) const
    {
        const IgnoredXErrors ignored(display);
        return findBelow(DefaultRootWindow(display), title, owner);
    }

    // What a window manager sends when the user closes the window; a window already gone is no error.
    void requestClose(Window window) const
    {
        const IgnoredXErrors ignored(display);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

private:
    Window findBelow(Window parent, const juce::String& title, pid_t owner) const
    {
        Window root = 0, above = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, parent, &root, &above, &children, &count) == 0)
            return 0;
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable)
                continue;
            if (isNamed(children[i], title) && processOf(children[i], pidAtom) == owner)
                found = children[i];
            else
                found = findBelow(children[i], title, owner);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    bool isNamed(Window window, const juce::String& title) const
    {
        XTextProperty name{};
        if (XGetWMName(display, window, &name) == 0)
            return false;
        // The framework writes its titles as UTF-8 text.
        const bool named = name.value != nullptr &&
                           title == juce::String::fromUTF8((const char*)name.value, (int)name.nitems);
        XFree(name.value);
        return named;
    }

    pid_t processOf(Window window, Atom pidAtom) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &remaining, &data) == Success &&
            data != nullptr && items == 1 && format == 32)
            pid = (pid_t) * (const unsigned long*)data;
        if (data != nullptr)
            XFree(data);
        return pid;
    }

    Display* display;
};

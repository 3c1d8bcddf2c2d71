/*
 * Walks a window up the X server's tree one XQueryTree call at a time, until a test accepts a
 * window or the next parent is the root; clientWindow's test is the WM_STATE property that a
 * window manager sets.
 */
#include "platform/XWindowTree.h"

#include <X11/Xlib.h>

namespace
{
bool hasWindowManagerState(::Display* display, ::Window window, ::Atom wmState)
{
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Asking for zero items reads no value: an absent property comes back with type None, so only
    // its presence is tested.
    const bool has = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type,
                                        &format, &items, &after, &data) == Success &&
                     type != None;
    if (data != nullptr)
        XFree(data);
    return has;
}
} // namespace

namespace XWindowTree
{
unsigned long topLevel(::Display* display, unsigned long window,
                       const std::function<bool(unsigned long)>& stopAt)
{
    for (;;)
    {
        if (stopAt && stopAt(window))
            return window;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

unsigned long clientWindow(::Display* display, unsigned long window)
{
    // With True the atom is only looked up, never made: None means nothing has set it, so no
    // window is accepted and the topmost below the root is answered.
    const ::Atom wmState = XInternAtom(display, "WM_STATE", True);
    return topLevel(display, window,
                    [&](unsigned long w)
                    { return wmState != None && hasWindowManagerState(display, w, wmState); });
}
} // namespace XWindowTree

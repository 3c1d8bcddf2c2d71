#include "platform/XWindowTree.h"

#include <X11/Xlib.h>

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
} // namespace XWindowTree

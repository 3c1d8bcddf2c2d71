// A connection may ask about another client's window, which that client can take away between two calls;
// Xlib's default handler (a host's, say) would end the process for the error.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

// While it lives, the X errors of one connection are swallowed: the calls that met them answer "no window".
// Errors of every other connection go on to the handler before it. Guards may nest on one connection, not
// across two.
//
// Threading: made and ended on the thread that holds the connection (under its lock where it has one).
class IgnoredXErrors
{
public:
    explicit IgnoredXErrors(Display* connection) : display(connection)
    {
        // Errors of requests sent before are not this guard's to swallow.
        XSync(display, False);
        guarded = display;
        previous = XSetErrorHandler(&handle);
        if (previous != &handle)
            before = previous;
    }
    ~IgnoredXErrors()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
        if (previous != &handle)
            guarded = nullptr;
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    static int handle(Display* connection, XErrorEvent* error)
    {
        const auto forward = before.load();
        if (connection == guarded.load() || forward == nullptr)
            return 0;
        return forward(connection, error);
    }

    Display* const display;
    XErrorHandler previous = nullptr;
    inline static std::atomic<Display*> guarded{nullptr};
    inline static std::atomic<XErrorHandler> before{nullptr};
};

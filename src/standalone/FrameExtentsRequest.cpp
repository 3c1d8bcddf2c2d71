// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/FrameExtentsRequest.h"
#include "standalone/PeerXWindow.h"

#include <algorithm>
#include <poll.h>

namespace
{
// A window manager answers within milliseconds as a rule, also on a busy machine; the bound keeps a start
// from waiting long on one that answers neither request.
constexpr juce::uint32 answerTimeoutMs = 3000;

// Closes the connection as it goes.
struct OwnConnection
{
    explicit OwnConnection(const char* name) : display(XOpenDisplay(name)) {}
    ~OwnConnection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    ::Display* const display;
    JUCE_DECLARE_NON_COPYABLE(OwnConnection)
};

bool supports(::Display* display, Atom wanted)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False),
                           0, 4096, False, XA_ATOM, &type, &format, &items, &remaining, &data) == Success &&
        data != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        found = std::find(atoms, atoms + items, (unsigned long)wanted) != atoms + items;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

// The four edges as a window manager tells them, or an empty array.
juce::Array<long> frameExtentsOf(::Display* display, ::Window window, Atom extents)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::Array<long> edges;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                           &remaining, &data) == Success &&
        data != nullptr && format == 32 && items == 4)
        edges.addArray(reinterpret_cast<const long*>(data), 4);
    if (data != nullptr)
        XFree(data);
    return edges;
}

void sendRequest(::Display* display, Atom request, ::Window about)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// The window the frame was told on first, or 0 when none was within the bound.
::Window waitForAnswer(::Display* display, Atom extents)
{
    const auto until = juce::Time::getMillisecondCounter() + answerTimeoutMs;
    for (;;)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == extents &&
                event.xproperty.state == PropertyNewValue)
                return event.xproperty.window;
        }
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= until)
            return 0;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)(until - now));
    }
}
} // namespace

bool requestFrameExtents(juce::ComponentPeer& peer)
{
    const auto [frameworkDisplay, window] = peerXWindowOf(peer);
    if (frameworkDisplay == nullptr || window == 0)
        return false;
    {
        // The window must be on the server before another connection names it.
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(frameworkDisplay, False);
    }
    const OwnConnection own(DisplayString(frameworkDisplay));
    auto* display = own.display;
    if (display == nullptr)
        return false;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    if (!supports(display, request))
        return false;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const auto root = DefaultRootWindow(display);
    XSelectInput(display, window, PropertyChangeMask);
    XSelectInput(display, root, PropertyChangeMask);
    sendRequest(display, request, window);
    sendRequest(display, request, root);
    XFlush(display);

    if (waitForAnswer(display, extents) == 0)
        return false;
    if (frameExtentsOf(display, window, extents).size() == 4)
        return true;
    auto edges = frameExtentsOf(display, root, extents);
    if (edges.size() != 4)
        return false;
    XChangeProperty(display, window, extents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(edges.getRawDataPointer()), 4);
    // On the server before the framework reads it.
    XSync(display, False);
    return true;
}

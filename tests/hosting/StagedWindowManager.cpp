/*
 * Acts as a minimal X11 window manager for tests: it claims redirection of the root's children,
 * puts each newly mapped window in a plain frame, places the frame and tells the client where it
 * ended up with a synthetic ConfigureNotify. One thread drains X events through handle, while test
 * threads call hold, reportHeldFrame and release, sharing the holding, reporting and waiting flags
 * under lock and the released condition. While holding, a new window stays framed but unmapped
 * until release, and each reportHeldFrame makes the event thread send it one geometry report in
 * the meantime.
 */
#include "StagedWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

namespace
{
// Kept at file scope because an Xlib error handler gets no user pointer; it is reset before each
// check it serves.
bool refused = false;
int noteRefusal(Display*, XErrorEvent*)
{
    refused = true;
    return 0;
}
} // namespace

StagedWindowManager::StagedWindowManager() : display(XOpenDisplay(nullptr))
{
    if (display == nullptr)
        return;
    root = DefaultRootWindow(display);
    // Interned once here and used by sayFrameSize to publish the frame's borders to clients.
    frameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    // Only one client may redirect the root's windows: another window manager runs if this is refused.
    XSync(display, False);
    refused = false;
    // The refusal arrives as an asynchronous error, so the first sync flushes older errors and the
    // second one after XSelectInput makes sure the error for this request has been seen before the
    // handler is put back.
    const auto previous = XSetErrorHandler(noteRefusal);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    XSetErrorHandler(previous);
    running = !refused;
    if (running)
        thread = std::thread([this] { run(); });
}

StagedWindowManager::~StagedWindowManager()
{
    // Release comes before join, because a MapRequest held in handle would otherwise keep the
    // event thread waiting forever.
    stopping = true;
    release();
    if (thread.joinable())
        thread.join();
    // The server hands the framed windows back to the root as this connection closes.
    if (display != nullptr)
        XCloseDisplay(display);
}

void StagedWindowManager::hold()
{
    const std::lock_guard<std::mutex> guard(lock);
    holding = true;
}

void StagedWindowManager::release()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        holding = false;
        reporting = false;
    }
    released.notify_all();
}

void StagedWindowManager::reportHeldFrame()
{
    // Returns at once if nothing is held or no window has reached the wait yet; otherwise it
    // blocks until the event thread has sent its report or release ends the hold.
    std::unique_lock<std::mutex> guard(lock);
    if (!holding || waiting == 0)
        return;
    reporting = true;
    released.notify_all();
    released.wait(guard, [this] { return !reporting || !holding; });
}

void StagedWindowManager::run()
{
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (!stopping)
    {
        while (XPending(display) > 0 && !stopping)
        {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        // Waits at most 20 ms for new data so that stopping is checked regularly even when no
        // events arrive.
        poll(&connection, 1, 20);
    }
}

void StagedWindowManager::handle(Event& event)
{
    switch (event.type)
    {
    case MapRequest:
    {
        const auto client = event.xmaprequest.window;
        // A window that is already framed is only mapped again, so it gets neither a second frame
        // nor a new placement.
        if (frames.count(client) != 0)
        {
            XMapWindow(display, client);
            break;
        }
        frameWindow(client);
        std::unique_lock<std::mutex> guard(lock);
        if (holding)
        {
            ++waiting;
            for (;;)
            {
                // Wakes either to end the hold or to answer one reportHeldFrame; the sync before
                // reporting is cleared makes sure the event has reached the server before the
                // caller continues.
                released.wait(guard, [this] { return !holding || reporting; });
                if (!holding)
                    break;
                tellClient(client);
                XSync(display, False);
                reporting = false;
                released.notify_all();
            }
            --waiting;
        }
        guard.unlock();
        // What the window changed of its hints while it waited.
        XSync(display, False);
        XEvent change;
        // These events are taken off the queue here, so hintChanges counts only size-hint updates
        // made before the window was shown.
        while (XCheckTypedWindowEvent(display, client, PropertyNotify, &change) == True)
            hintChanges += change.xproperty.atom == XA_WM_NORMAL_HINTS;
        placeAndShow(client);
        break;
    }
    case ConfigureRequest:
        configure(event);
        break;
    case UnmapNotify:
    case DestroyNotify:
    {
        const auto client = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
        const auto framed = frames.find(client);
        if (framed == frames.end())
            break;
        // After DestroyNotify the client no longer exists, so only an unmapped window is handed
        // back to the root before its frame is destroyed.
        if (event.type == UnmapNotify)
            XReparentWindow(display, client, root, 0, 0);
        XDestroyWindow(display, framed->second);
        frames.erase(framed);
        asked.erase(client);
        XFlush(display);
        break;
    }
    default:
        break;
    }
}

void StagedWindowManager::frameWindow(Window client)
{
    XWindowAttributes attributes;
    // A window that is already gone gets no frame, and placeAndShow then finds nothing and does
    // nothing.
    if (XGetWindowAttributes(display, client, &attributes) == 0)
        return;
    // Made at the corner, as a window manager does before it knows where the frame goes.
    const auto frame = XCreateSimpleWindow(display, root, 0, 0, (unsigned)(attributes.width + 2 * side),
                                           (unsigned)(attributes.height + title + side), 0, 0, 0xffffff);
    XSelectInput(display, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XSelectInput(display, client, PropertyChangeMask);
    // The save set is what lets the server reparent the client to the root and keep it alive when
    // this connection closes.
    XAddToSaveSet(display, client);
    // frameSizeLate picks whether the client learns its frame extents before it is reparented or
    // only when it is shown.
    if (!frameSizeLate)
        sayFrameSize(client);
    XReparentWindow(display, client, frame, side, title);
    frames[client] = frame;
    // Where the window asked to be, to put the frame there once it is let go.
    asked[client] = {attributes.x, attributes.y};
    XSync(display, False);
}

void StagedWindowManager::placeAndShow(Window client)
{
    const auto framed = frames.find(client);
    if (framed == frames.end())
        return;
    XSizeHints hints{};
    long supplied = 0;
    const bool positioned = XGetWMNormalHints(display, client, &hints, &supplied) != 0 &&
                            (hints.flags & (USPosition | PPosition)) != 0;
    // Only a position given by the user or the program is kept; for example, a window that asked
    // for (100, 50) with PPosition gets its frame's top left at (100, 50) and its contents at (100
    // + side, 50 + title), while any other window goes to (0, 0).
    const auto place = positioned ? asked[client] : std::pair<int, int>{0, 0};
    XMoveWindow(display, framed->second, place.first, place.second);
    if (frameSizeLate)
        sayFrameSize(client);
    XMapWindow(display, client);
    XMapWindow(display, framed->second);
    tellClient(client);
    XFlush(display);
}

void StagedWindowManager::configure(const Event& event)
{
    const auto& request = event.xconfigurerequest;
    const auto framed = frames.find(request.window);
    if (framed == frames.end())
    {
        // Windows that are not framed get their request applied unchanged.
        XWindowChanges changes{
            request.x,     request.y,     request.width, request.height, request.border_width,
            request.above, request.detail};
        XConfigureWindow(display, request.window, (unsigned)request.value_mask, &changes);
        XFlush(display);
        return;
    }
    // The frame's top left goes where the window asks to be, as the framework expects.
    Window unusedRoot = 0;
    int frameX = 0, frameY = 0, unusedX = 0, unusedY = 0;
    unsigned width = 0, height = 0, unusedWidth = 0, unusedHeight = 0, border = 0, depth = 0;
    // Fields the request leaves out keep the client's current size and the frame's current
    // position.
    XGetGeometry(display, request.window, &unusedRoot, &unusedX, &unusedY, &width, &height, &border, &depth);
    XGetGeometry(display, framed->second, &unusedRoot, &frameX, &frameY, &unusedWidth, &unusedHeight, &border,
                 &depth);
    if (request.value_mask & CWWidth)
        width = (unsigned)request.width;
    if (request.value_mask & CWHeight)
        height = (unsigned)request.height;
    if (request.value_mask & CWX)
        frameX = request.x;
    if (request.value_mask & CWY)
        frameY = request.y;
    XResizeWindow(display, request.window, width, height);
    // A request for 300 × 200 gives a frame of 300 + 2·side by 200 + title + side.
    XMoveResizeWindow(display, framed->second, frameX, frameY, width + 2 * side, height + title + side);
    tellClient(request.window);
    XFlush(display);
}

void StagedWindowManager::sayFrameSize(Window client)
{
    // The order is left, right, top, bottom; Xlib expects format-32 data as an array of long.
    const long extents[4] = {side, side, title, side};
    XChangeProperty(display, client, frameExtents, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(extents), 4);
}

void StagedWindowManager::tellClient(Window client)
{
    const auto framed = frames.find(client);
    Window unusedRoot = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (framed == frames.end() ||
        XGetGeometry(display, framed->second, &unusedRoot, &x, &y, &width, &height, &border, &depth) == 0)
        return;
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.event = client;
    event.xconfigure.window = client;
    // The report is in root coordinates: the frame's origin plus the left border and the title
    // bar, with the frame's size minus all borders.
    event.xconfigure.x = x + side;
    event.xconfigure.y = y + title;
    event.xconfigure.width = (int)width - 2 * side;
    event.xconfigure.height = (int)height - title - side;
    event.xconfigure.above = None;
    XSendEvent(display, client, False, StructureNotifyMask, &event);
}

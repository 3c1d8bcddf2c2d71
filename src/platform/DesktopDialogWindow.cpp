// The framework's X11 connection finds the dialog's window and sets its hints.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DesktopDialogWindow.h"

#include "platform/IgnoredXErrors.h"
#include "platform/XWindowTree.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <unistd.h>

namespace
{
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The 32-bit items of a property (a list of windows, a process id); empty when it is not there.
std::vector<unsigned long> itemsOf(::Display* display, ::Window window, const char* name, ::Atom kind)
{
    const ::Atom property = XInternAtom(display, name, True);
    std::vector<unsigned long> items;
    if (property == None)
        return items;
    ::Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, kind, &type, &format, &count, &after,
                           &data) == Success &&
        type == kind && format == 32 && data != nullptr)
        items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data != nullptr)
        XFree(data);
    return items;
}

// The window's title as its toolkit set it: _NET_WM_NAME in UTF-8, else WM_NAME.
juce::String nameOf(::Display* display, ::Window window)
{
    const ::Atom property = XInternAtom(display, "_NET_WM_NAME", True),
                 utf8 = XInternAtom(display, "UTF8_STRING", True);
    juce::String name;
    if (property != None && utf8 != None)
    {
        ::Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count,
                               &after, &data) == Success &&
            type == utf8 && format == 8 && data != nullptr)
            name = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)count);
        if (data != nullptr)
            XFree(data);
    }
    char* plain = nullptr;
    if (name.isEmpty() && XFetchName(display, window, &plain) != 0 && plain != nullptr)
        name = juce::String::fromUTF8(plain);
    if (plain != nullptr)
        XFree(plain);
    return name;
}

std::vector<::Window> childrenOf(::Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<::Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        found.assign(children, children + count);
    if (children != nullptr)
        XFree(children);
    return found;
}

// The windows the window manager manages; without one, the shown windows below the root and those in a
// frame of a window manager that keeps no list.
std::vector<::Window> clientWindows(::Display* display)
{
    const auto root = DefaultRootWindow(display);
    const auto listed = itemsOf(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (!listed.empty())
        return {listed.begin(), listed.end()};
    std::vector<::Window> found;
    for (const auto top : childrenOf(display, root))
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, top, &attributes) == 0 || attributes.override_redirect ||
            attributes.map_state != IsViewable)
            continue;
        found.push_back(top);
        for (const auto inner : childrenOf(display, top))
            found.push_back(inner);
    }
    return found;
}
} // namespace

DesktopDialogWindow::DesktopDialogWindow(juce::Component& ownerComponent, pid_t processGroup,
                                         const juce::String& dialogTitle)
    : owner(&ownerComponent), group(processGroup), title(dialogTitle)
{
    // The child has only just started: no window of its can be there yet.
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const IgnoredXErrors ignored(display);
    for (const auto window : clientWindows(display))
        judged.insert(window);
}

bool DesktopDialogWindow::isDialogs(juce::uint64 window) const
{
    auto* display = frameworkDisplay();
    const auto pid = itemsOf(display, (::Window)window, "_NET_WM_PID", XA_CARDINAL);
    const auto maker = pid.empty() ? (pid_t)0 : (pid_t)pid[0];
    if (maker != 0 && (maker == group || getpgid(maker) == group))
        return true;
    // A portal's window, made for the child by a process of the desktop's.
    return maker != getpid() && title.isNotEmpty() && nameOf(display, (::Window)window) == title;
}

juce::uint64 DesktopDialogWindow::ownerWindowOf(juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* display = frameworkDisplay();
    if (peer == nullptr || display == nullptr)
        return 0;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The windows above the owner's may be a host's, which it may take away meanwhile.
    const IgnoredXErrors ignored(display);
    return XWindowTree::clientWindow(display, (::Window)(juce::pointer_sized_uint)peer->getNativeHandle());
}

void DesktopDialogWindow::look()
{
    auto* display = frameworkDisplay();
    onScreen = false;
    if (display == nullptr || group <= 0)
        return;
    const auto ownerWindow = owner != nullptr ? ownerWindowOf(*owner) : 0;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Other clients' windows come and go meanwhile; one gone is no dialog's.
    const IgnoredXErrors ignored(display);
    for (const auto window : clientWindows(display))
    {
        // Each window is judged once: a look is cheap while many windows are on screen.
        if (judged.insert(window).second && isDialogs(window))
        {
            windows.push_back(window);
            ::Window above = 0;
            if (ownerWindow != 0 && (XGetTransientForHint(display, window, &above) == 0 || above == 0))
                XSetTransientForHint(display, window, (::Window)ownerWindow);
        }
        // A window taken away or iconified is not on screen; a window manager keeps the latter in its list.
        XWindowAttributes attributes{};
        onScreen = onScreen || (std::find(windows.begin(), windows.end(), window) != windows.end() &&
                                XGetWindowAttributes(display, window, &attributes) != 0 &&
                                attributes.map_state == IsViewable);
    }
    XFlush(display);
}

void DesktopDialogWindow::raise()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The dialog's window may have gone with it meanwhile.
    const IgnoredXErrors ignored(display);
    const auto root = DefaultRootWindow(display);
    const ::Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    for (const auto window : windows)
    {
        // A window manager takes the request of a pager (source 2) even from a program without the focus.
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = (::Window)window;
        request.xclient.message_type = active;
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XRaiseWindow(display, (::Window)window);
    }
    XFlush(display);
}

// The framework's X11 declarations must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/ExactWindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <optional>

namespace
{
using MoveResize = juce::X11Symbols::XMoveResizeWindow;

MoveResize frameworkMoveResize = nullptr;

juce::ComponentPeer* topLevelPeerOf(::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            if ((::Window)(juce::pointer_sized_uint)peer->getNativeHandle() == window &&
                peer->getComponent().getParentComponent() == nullptr)
                return peer;
    return nullptr;
}

// The frame's edges as the window manager tells them now; none where it tells none.
std::optional<juce::BorderSize<int>> frameEdgesOf(::Display* display, ::Window window)
{
    const auto extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (extents == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<juce::BorderSize<int>> edges;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                           &remaining, &data) == Success &&
        data != nullptr && format == 32 && items == 4)
    {
        const auto* e = reinterpret_cast<const long*>(data);
        edges = juce::BorderSize<int>((int)e[2], (int)e[0], (int)e[3], (int)e[1]);
    }
    if (data != nullptr)
        XFree(data);
    return edges;
}

// Where the window's own area begins on the screen, in pixels; where the window manager has not taken the
// window yet, where it will put it.
std::optional<juce::Point<int>> ownPlaceOf(::Display* display, ::Window window)
{
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    XWindowAttributes attributes;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsUnmapped &&
        XQueryTree(display, window, &root, &parent, &children, &count))
    {
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            if (const auto frame = frameEdgesOf(display, window))
                return juce::Point<int>(x + frame->getLeft(), y + frame->getTop());
    }
    return juce::Point<int>(x, y);
}

// The frame's edges to place the window by: as the window manager tells them now, else as the framework read
// them, in pixels.
juce::BorderSize<int> frameToPlaceBy(::Display* display, ::Window window, juce::ComponentPeer& peer)
{
    const auto present = peer.getFrameSizeIfPresent();
    const auto read = present ? *present : juce::BorderSize<int>();
    return frameEdgesOf(display, window).value_or(read.multipliedBy(peer.getPlatformScaleFactor()));
}

void moveResizeExactly(::Display* display, ::Window window, int x, int y, unsigned width, unsigned height)
{
    auto* peer = topLevelPeerOf(window);
    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) == 0)
    {
        frameworkMoveResize(display, window, x, y, width, height);
        return;
    }
    // The window's own place as the framework meant it: it took off its frame's edges as it read them,
    // at the window's scale, each cut to a whole pixel.
    const auto scale = peer->getPlatformScaleFactor();
    const auto present = peer->getFrameSizeIfPresent();
    const auto read = present ? *present : juce::BorderSize<int>();
    juce::Point<int> place(x + (int)(scale * read.getLeft()), y + (int)(scale * read.getTop()));

    // Less than a logical unit away: the framework's place for where the window stands (its logical place is
    // rounded, and may have been taken from a pixel the window passed on its way there).
    if (const auto now = ownPlaceOf(display, window))
        if (std::abs(now->x - place.x) < scale && std::abs(now->y - place.y) < scale)
            place = *now;
    const auto frame = frameToPlaceBy(display, window, *peer);
    frameworkMoveResize(display, window, place.x - frame.getLeft(), place.y - frame.getTop(), width, height);
}
} // namespace

void installExactWindowPlacement()
{
    auto* symbols = juce::X11Symbols::getInstance();
    if (symbols == nullptr || symbols->xMoveResizeWindow == &moveResizeExactly)
        return;
    frameworkMoveResize = symbols->xMoveResizeWindow;
    symbols->xMoveResizeWindow = &moveResizeExactly;
}

void placeOnPixel(juce::ComponentPeer& peer, juce::Point<int> pixel)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
    if (display == nullptr || window == 0 ||
        (peer.getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) == 0)
        return;
    // Measured against where the framework means the window to stand, not where it stands: before its first
    // showing, the window's own place counts a frame the window manager may have told only after the window
    // was placed, which puts it a frame's width away.
    const auto meant =
        juce::Desktop::getInstance().getDisplays().logicalToPhysical(peer.getBounds().getTopLeft());
    const auto scale = peer.getPlatformScaleFactor();
    if (std::abs(meant.x - pixel.x) >= scale || std::abs(meant.y - pixel.y) >= scale)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (ownPlaceOf(display, window) == pixel)
        return;
    const auto frame = frameToPlaceBy(display, window, peer);
    XMoveWindow(display, window, pixel.x - frame.getLeft(), pixel.y - frame.getTop());
}

std::optional<juce::BorderSize<int>> frameEdgesInPixels(juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto window = (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
    if (display == nullptr || window == 0)
        return std::nullopt;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return frameEdgesOf(display, window);
}

// The framework's X11 connection is asked where the window manager's frame is.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/vst2/EditorWindowFrame.h"

#include "platform/DesktopWorkArea.h"
#include "platform/XWindowTree.h"

#include <algorithm>

namespace
{
::Display* windowSystemDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window windowOf(juce::ComponentPeer& peer)
{
    return (::Window)(juce::pointer_sized_int)peer.getNativeHandle();
}

// A reply can read the framework's events ahead, which would wait in its queue until something more came on
// its connection: an event of no kind, sent to the window, brings it. Called with the display locked.
void wakeForEventsReadAhead(::Display* display, ::Window own)
{
    if (XEventsQueued(display, QueuedAlready) == 0)
        return;
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = own;
    wake.xclient.format = 32;
    XSendEvent(display, own, False, NoEventMask, &wake);
    XFlush(display);
}
} // namespace

namespace EditorWindowFrame
{
std::optional<juce::Rectangle<int>> ownPixels(juce::ComponentPeer& peer)
{
    auto* display = windowSystemDisplay();
    const auto own = windowOf(peer);
    if (display == nullptr || own == 0)
        return std::nullopt;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, unused = 0;
    const bool found = XGetGeometry(display, own, &root, &x, &y, &width, &height, &unused, &unused) != 0 &&
                       XTranslateCoordinates(display, own, root, 0, 0, &x, &y, &child) != 0;
    wakeForEventsReadAhead(display, own);
    if (!found)
        return std::nullopt;
    return juce::Rectangle<int>(x, y, int(width), int(height));
}

bool heldByWindowManager(juce::ComponentPeer& peer)
{
    auto* display = windowSystemDisplay();
    const auto own = windowOf(peer);
    if (display == nullptr || own == 0)
        return false;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    bool held = false;
    {
        const juce::XWindowSystemUtilities::GetXProperty state(
            display, own, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, false, XA_ATOM);
        if (state.success && state.actualFormat == 32 && state.actualType == XA_ATOM)
        {
            const auto* atoms = juce::unalignedPointerCast<const long*>(state.data);
            const auto* end = atoms + state.numItems;
            for (const auto* name :
                 {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"})
                held = held || std::find(atoms, end, (long)XInternAtom(display, name, True)) != end;
        }
    }
    wakeForEventsReadAhead(display, own);
    return held;
}

juce::Point<int> onScreen(juce::Rectangle<int> outer)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(outer);
    if (display == nullptr)
        return outer.getPosition();
    // Scaled, the framework rounds the window's place to whole units as it resizes it, which can take a frame
    // whose border is an odd number of pixels a unit further: room is kept for that.
    const int room = juce::approximatelyEqual(display->scale, 1.0) ? 0 : 1;
    // The framework takes each display whole: the desktop's panels are left out here.
    const auto area = workAreaOf(*display);
    return {juce::jmax(area.getX(), juce::jmin(outer.getX(), area.getRight() - outer.getWidth() - room)),
            juce::jmax(area.getY(), juce::jmin(outer.getY(), area.getBottom() - outer.getHeight() - room))};
}

std::optional<Framed> find(juce::ComponentPeer& peer)
{
    const auto own = windowOf(peer);
    auto* display = windowSystemDisplay();
    if (display == nullptr || own == 0)
        return std::nullopt;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ::Window frame = XWindowTree::topLevel(display, own);
    if (frame == 0 || frame == own)
        return std::nullopt;
    ::Window root = 0;
    // The window's place within its frame does not change as the frame moves, so the frame's place follows
    // from the window's even if the window manager moves it meanwhile. The frame's outer corner includes
    // its own border.
    int ownX = 0, ownY = 0, inFrameX = 0, inFrameY = 0, unusedX = 0, unusedY = 0;
    unsigned frameWidth = 0, frameHeight = 0, frameBorder = 0, ownWidth = 0, ownHeight = 0, unused = 0;
    ::Window child = 0;
    XWindowAttributes frameAttributes;
    if (XGetWindowAttributes(display, frame, &frameAttributes) == 0 ||
        XGetGeometry(display, frame, &root, &unusedX, &unusedY, &frameWidth, &frameHeight, &frameBorder,
                     &unused) == 0 ||
        XGetGeometry(display, own, &root, &unusedX, &unusedY, &ownWidth, &ownHeight, &unused, &unused) == 0 ||
        XTranslateCoordinates(display, own, frame, 0, 0, &inFrameX, &inFrameY, &child) == 0 ||
        XTranslateCoordinates(display, own, root, 0, 0, &ownX, &ownY, &child) == 0)
        return std::nullopt;
    wakeForEventsReadAhead(display, own);
    const auto edge = int(frameBorder);
    return Framed{{ownX - inFrameX - edge, ownY - inFrameY - edge, int(frameWidth) + 2 * edge,
                   int(frameHeight) + 2 * edge},
                  {ownX, ownY, int(ownWidth), int(ownHeight)},
                  frameAttributes.map_state == IsViewable};
}
} // namespace EditorWindowFrame

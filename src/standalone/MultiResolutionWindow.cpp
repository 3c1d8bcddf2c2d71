// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/MultiResolutionWindow.h"

#include "standalone/PeerXWindow.h"
#include "standalone/WindowManagerName.h"

#include <optional>

namespace
{
// Where the window's own area begins on the screen, in pixels; none for a window not on the server.
std::optional<juce::Point<int>> pixelPlaceOf(juce::ComponentPeer& peer)
{
    const auto [display, window] = peerXWindowOf(peer);
    if (display == nullptr || window == 0)
        return std::nullopt;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    int x = 0, y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return juce::Point<int>(x, y);
}
} // namespace

MultiResolutionWindow::MultiResolutionWindow(const juce::String& title)
    : juce::DocumentWindow(title, juce::Colours::black,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
{
    // Styled before it goes on the desktop: the framework shows a native window that it makes anew for a
    // new style at once, wherever it stands, before its owner has placed it.
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    addKeyListener(this);
    addToDesktop(getDesktopWindowStyleFlags());
}

MultiResolutionWindow::~MultiResolutionWindow()
{
    removeKeyListener(this);
}

void MultiResolutionWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    if (auto* peer = getPeer())
        setWindowManagerName(*peer, getName());
}

void MultiResolutionWindow::setName(const juce::String& title)
{
    juce::DocumentWindow::setName(title);
    if (auto* peer = getPeer())
        setWindowManagerName(*peer, title);
}

void MultiResolutionWindow::addLayout(int id, const juce::String& name, int width, int height)
{
    layouts[id] = Layout{name, width, height};
}

void MultiResolutionWindow::setLayout(int id)
{
    const auto found = layouts.find(id);
    if (found == layouts.end())
        return;

    currentId = id;
    current = found->second;
    centreWithSize(current.width, current.height);

    if (auto* content = getContentComponent())
    {
        // The content must lay itself out even when it already has this size.
        if (content->getWidth() == current.width && content->getHeight() == current.height)
            content->setSize(1, 1);
        content->setSize(current.width, current.height);
    }
}

void MultiResolutionWindow::followDisplayScale()
{
    auto* peer = getPeer();
    if (currentId < 0 || peer == nullptr || peer->isMinimised())
        return;
    const auto pixels = pixelPlaceOf(*peer);
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* shownOn = pixels.has_value() ? displays.getDisplayForPoint(*pixels, true) : nullptr;
    if (shownOn == nullptr)
        return;
    const auto oldScale = peer->getPlatformScaleFactor();
    const auto scale = shownOn->scale / juce::Desktop::getInstance().getGlobalScaleFactor();
    if (juce::approximatelyEqual(scale, oldScale) && getWidth() == current.width &&
        getHeight() == current.height)
        return;

    // The frame's edges, which the framework took in logical units at the old scale.
    const auto frame = peer->getFrameSize();
    const int frameTop = juce::roundToInt(frame.getTop() * oldScale / scale);
    const int frameBottom = juce::roundToInt(frame.getBottom() * oldScale / scale);
    const auto area = shownOn->userArea;
    auto place = displays.physicalToLogical(*pixels, shownOn);
    place.x = juce::jmax(area.getX(), juce::jmin(place.x, area.getRight() - current.width));
    place.y = juce::jmax(area.getY() + frameTop,
                         juce::jmin(place.y, area.getBottom() - frameBottom - current.height));
    const juce::Rectangle<int> bounds(place.x, place.y, current.width, current.height);
    // The framework gives the window its new scale as it places it: one that stands where it is to stand
    // is placed beside it first.
    if (getBounds() == bounds)
        setBounds(bounds.translated(1, 0));
    setBounds(bounds);
    repaint();
}

void MultiResolutionWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

bool MultiResolutionWindow::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return true;
}

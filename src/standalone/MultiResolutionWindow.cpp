// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "standalone/MultiResolutionWindow.h"

#include "platform/DesktopWorkArea.h"
#include "standalone/ExactWindowPlacement.h"
#include "standalone/PeerXWindow.h"
#include "standalone/WindowManagerName.h"

#include <cmath>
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

// The frame's edges in logical units at the scale, rounded up so that the frame's last pixel counts too; the
// framework's own are cut to whole units at the scale the window had as it read them.
juce::BorderSize<int> frameAt(juce::ComponentPeer& peer, double scale)
{
    const auto present = peer.getFrameSizeIfPresent();
    const auto framework = present ? *present : juce::BorderSize<int>();
    const auto pixels =
        frameEdgesInPixels(peer).value_or(framework.multipliedBy(peer.getPlatformScaleFactor()));
    const auto units = [scale](int edge)
    {
        return (int)std::ceil(edge / scale - 0.001);
    };
    return {units(pixels.getTop()), units(pixels.getLeft()), units(pixels.getBottom()),
            units(pixels.getRight())};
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
    if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = workAreaOf(*main);
        setBounds(area.getCentreX() - current.width / 2, area.getCentreY() - current.height / 2,
                  current.width, current.height);
    }
    else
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

    const auto place = fitInto(workAreaOf(*shownOn), displays.physicalToLogical(*pixels, shownOn),
                               {current.width, current.height}, frameAt(*peer, scale));
    const juce::Rectangle<int> bounds(place.x, place.y, current.width, current.height);
    // The framework gives the window its new scale as it places it: one that stands where it is to stand
    // is placed beside it first.
    if (getBounds() == bounds)
        setBounds(bounds.translated(1, 0));
    setBounds(bounds);
    repaint();
}

void MultiResolutionWindow::moved()
{
    juce::DocumentWindow::moved();
    // A window at 2x put back on a small display at 1x still lies more on the large one: the framework keeps
    // its scale and only moves it.
    followDisplayScaleLater();
}

void MultiResolutionWindow::fitToWorkArea()
{
    auto* peer = getPeer();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getBounds());
    if (peer == nullptr || display == nullptr)
        return;
    setTopLeftPosition(fitInto(workAreaOf(*display), getPosition(), {getWidth(), getHeight()},
                               frameAt(*peer, peer->getPlatformScaleFactor())));
}

juce::Point<int> MultiResolutionWindow::fitInto(juce::Rectangle<int> area, juce::Point<int> place,
                                                juce::Point<int> size, juce::BorderSize<int> frame)
{
    // The top-left limits last: they win where the window is larger than the area.
    return {juce::jmax(area.getX() + frame.getLeft(),
                       juce::jmin(place.x, area.getRight() - frame.getRight() - size.x)),
            juce::jmax(area.getY() + frame.getTop(),
                       juce::jmin(place.y, area.getBottom() - frame.getBottom() - size.y))};
}

std::optional<juce::Point<int>> MultiResolutionWindow::getPixelPlace() const
{
    auto* peer = getPeer();
    return peer != nullptr ? pixelPlaceOf(*peer) : std::nullopt;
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

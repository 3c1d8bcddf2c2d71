// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DesktopWorkArea.h"

#include <array>
#include <cmath>
#include <optional>

namespace
{
// The root's CARDINAL property's values from the given one on; none where it holds fewer.
std::optional<std::array<long, 4>> rootCardinals(::Display* display, const char* name, long first, long count)
{
    // An atom that does not exist yet has never been set by any window manager, so the property
    // cannot be there either.
    const auto atom = juce::XWindowSystemUtilities::Atoms::getIfExists(display, name);
    if (atom == None)
        return std::nullopt;
    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::GetXProperty property(display, x.xRootWindow(display, 0), atom, first,
                                                              count, false, XA_CARDINAL);
    // Xlib hands 32-bit CARDINAL data as an array of long, hence the cast below; count must not
    // exceed the four slots of values, and the callers here ask for 1 and 4.
    if (!property.success || property.actualType != XA_CARDINAL || property.actualFormat != 32 ||
        property.numItems != (unsigned long)count)
        return std::nullopt;
    std::array<long, 4> values{};
    for (long i = 0; i < count; ++i)
        values[(size_t)i] = reinterpret_cast<const long*>(property.data)[i];
    return values;
}

// The current desktop's work area in pixels; none where the window manager says none.
std::optional<juce::Rectangle<int>> workAreaInPixels(::Display* display)
{
    const auto desktop = rootCardinals(display, "_NET_CURRENT_DESKTOP", 0, 1);
    // _NET_WORKAREA holds four cardinals per desktop, so desktop n's area starts at item 4n:
    // desktop 2 reads items 8 to 11. Without _NET_CURRENT_DESKTOP, desktop 0's area is read.
    const auto area = rootCardinals(display, "_NET_WORKAREA", 4 * (desktop ? (*desktop)[0] : 0), 4);
    if (!area)
        return std::nullopt;
    // The four values are x, y, width and height.
    return juce::Rectangle<int>((int)(*area)[0], (int)(*area)[1], (int)(*area)[2], (int)(*area)[3]);
}
} // namespace

juce::Rectangle<int> workAreaOf(const juce::Displays::Display& display)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return display.totalArea;
    const auto inPixels = workAreaInPixels(windowSystem->getDisplay());
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The work area is in pixels, so the display's logical area is taken to pixels before the two
    // are intersected.
    const auto overlap =
        inPixels ? inPixels->getIntersection(displays.logicalToPhysical(display.totalArea, &display))
                 : juce::Rectangle<int>();
    if (overlap.isEmpty())
        return display.totalArea;
    const auto logical = displays.physicalToLogical(overlap.toFloat(), &display);
    // The 0.001 keeps an edge that converts a hair off a whole unit from losing it: a left of
    // 100.0004 gives ceil(99.9994) = 100, not 101.
    return juce::Rectangle<int>::leftTopRightBottom(
        (int)std::ceil(logical.getX() - 0.001f), (int)std::ceil(logical.getY() - 0.001f),
        (int)std::floor(logical.getRight() + 0.001f), (int)std::floor(logical.getBottom() + 0.001f));
}

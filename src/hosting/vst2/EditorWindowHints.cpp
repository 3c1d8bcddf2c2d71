// The framework's X11 connection writes the window's size hints.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/vst2/EditorWindowHints.h"

namespace EditorWindowHints
{
void keepSize(juce::ComponentPeer& window, juce::Point<int> pixels)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto own = (::Window)(juce::pointer_sized_int)window.getNativeHandle();
    if (display == nullptr || own == 0 || pixels.x <= 0 || pixels.y <= 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(display, own, &hints, &supplied) == 0)
        hints = {};
    const long both = PMinSize | PMaxSize;
    if ((hints.flags & both) == both && hints.min_width == pixels.x && hints.max_width == pixels.x &&
        hints.min_height == pixels.y && hints.max_height == pixels.y)
        return;
    // The place and size the framework asked for stay: a window manager places a new window by them.
    hints.flags |= both;
    hints.min_width = hints.max_width = pixels.x;
    hints.min_height = hints.max_height = pixels.y;
    XSetWMNormalHints(display, own, &hints);
    XFlush(display);
}
} // namespace EditorWindowHints

// The framework's X11 connection must be reachable here: see flushWindowSystem.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/vst2/VSTPluginEditor.h"

#include "hosting/vst2/VSTPluginInstance.h"
#include "platform/IgnoredXErrors.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int idleIntervalMs = 20;
// No screen is larger: a plug-in asking for more pixels a side is wrong, and the window's image could not be
// had.
constexpr int largestSide = 8192;
constexpr int placeholderWidth = 400, placeholderHeight = 300;

// The plug-in talks to the X server over its own connection: the window we hand it must exist
// on the server, not only in the framework's output queue.
void flushWindowSystem()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            juce::X11Symbols::getInstance()->xSync(display, False);
}

Display* windowSystemDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

// The plug-in's windows inside ours.
std::vector<Window> windowsBelow(Window parent)
{
    std::vector<Window> found;
    auto* display = windowSystemDisplay();
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    if (display != nullptr && parent != 0 &&
        XQueryTree(display, parent, &root, &parentOfParent, &children, &count) != 0)
    {
        found.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

// A window of ours inside the embedding's, into which the plug-in puts its own. The embedding gives the
// window it holds its own size, rounded up to whole pixels from logical units; the plug-in's window inside
// this one is sized here alone, to the plug-in's own pixels. Where the two differ, the row or column beyond
// the plug-in's window is black.
Window createPluginParent(Window host, juce::Point<int> size)
{
    auto* display = windowSystemDisplay();
    if (display == nullptr || host == 0)
        return 0;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const auto window =
        XCreateWindow(display, host, 0, 0, (unsigned)juce::jmax(1, size.x), (unsigned)juce::jmax(1, size.y),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XMapWindow(display, window);
    return window;
}

// Gives the plug-in's mapped windows inside ours this size in pixels.
void resizeWindowsBelow(Window parent, juce::Point<int> size)
{
    auto* display = windowSystemDisplay();
    if (display == nullptr)
        return;
    for (const auto window : windowsBelow(parent))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped &&
            (attributes.width != size.x || attributes.height != size.y))
            XResizeWindow(display, window, (unsigned)size.x, (unsigned)size.y);
    }
    XFlush(display);
}

// Moves the plug-in's windows still inside ours to the root, unmapped. The plug-in may destroy one meanwhile
// on its own connection: that window is gone either way.
void letGoOfWindowsBelow(Window parent)
{
    auto* display = windowSystemDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const IgnoredXErrors gone(display);
    for (const auto window : windowsBelow(parent))
    {
        XUnmapWindow(display, window);
        XReparentWindow(display, window, DefaultRootWindow(display), 0, 0);
    }
}

// Drops, in one pass over the queue, the events still waiting for our window and the plug-in's. A
// plug-in that flipped its window's size can leave thousands, and the framework drops a window's
// events one at a time, each time from the front of the queue.
void discardEventsOf(Window host, std::vector<Window> pluginWindows)
{
    auto* display = windowSystemDisplay();
    if (display == nullptr || host == 0)
        return;
    pluginWindows.push_back(host);
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync(display, False);
    const auto ofThoseWindows = [](Display*, XEvent* event, XPointer windows) -> Bool
    {
        const auto& list = *reinterpret_cast<std::vector<Window>*>(windows);
        return std::find(list.begin(), list.end(), event->xany.window) != list.end() ? True : False;
    };
    XEvent event;
    while (XCheckIfEvent(display, &event, ofThoseWindows, reinterpret_cast<XPointer>(&pluginWindows)) == True)
    {
    }
}
} // namespace

VSTPluginEditor::VSTPluginEditor(VSTPluginInstance& instance)
    : juce::AudioProcessorEditor(instance), plugin(instance)
{
    addAndMakeVisible(embedded);

    // Some plug-ins know their size before they open, others only after. The window we hand the plug-in
    // is not on screen yet, so there is no size to give it before it opens.
    if (const auto bounds = getPluginRect(); !bounds.isEmpty())
        takePluginSize({bounds.getWidth(), bounds.getHeight()});

    pluginParent = createPluginParent((Window)embedded.getHostWindowID(), givenSize);
    const auto window = (juce::pointer_sized_int)pluginParent;
    flushWindowSystem();
    // A size the plug-in asks for while it opens reaches this editor, which is not the active one yet.
    plugin.setOpeningEditor(this);
    pluginEditorOpen = plugin.getEffect().dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) != 0;
    plugin.setOpeningEditor(nullptr);

    // Its rectangle after opening is its size, whatever it asked for while it opened.
    if (const auto bounds = getPluginRect(); !bounds.isEmpty())
        takePluginSize({bounds.getWidth(), bounds.getHeight()});
    // One that knows no size yet, or none that any screen could hold, opens in a window the user can close.
    if (takenSize == juce::Point<int>())
        setSize(placeholderWidth, placeholderHeight); // ours: its echo is not a request
    if (takenSize != juce::Point<int>())
        sizes.opened(takenSize, now());

    startTimer(idleIntervalMs);
}

VSTPluginEditor::~VSTPluginEditor()
{
    closePluginEditor();
}

void VSTPluginEditor::closePluginEditor()
{
    if (closing)
        return;
    closing = true;
    stopTimer();
    const auto host = (Window)embedded.getHostWindowID();
    auto pluginWindows = windowsBelow(pluginParent);
    // The embedding lets go of our window, the plug-in's still in it: unmapped, on the root.
    embedded.removeClient();
    plugin.getEffect().dispatch(effEditClose);
    if (auto* display = windowSystemDisplay(); display != nullptr && pluginParent != 0)
    {
        // A plug-in may destroy its window later (at its next call, on a thread of its own) or keep it for
        // its next opening: it is left on the root, unmapped, as our window goes, which would take it along.
        letGoOfWindowsBelow(pluginParent);
        XDestroyWindow(display, pluginParent);
        pluginWindows.push_back(pluginParent);
    }
    discardEventsOf(host, pluginWindows);
}

juce::Rectangle<int> VSTPluginEditor::getPluginRect() const
{
    ERect* rect = nullptr;
    plugin.getEffect().dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr)
        return {};
    return {rect->left, rect->top, juce::jmax(0, rect->right - rect->left),
            juce::jmax(0, rect->bottom - rect->top)};
}

bool VSTPluginEditor::resizeRequested(int width, int height)
{
    if (width <= 0 || height <= 0 || closing)
        return false;

    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync(
            [safe = juce::Component::SafePointer<VSTPluginEditor>(this), width, height]
            {
                if (safe != nullptr)
                    safe->resizeRequested(width, height);
            });
        return fitsAnyScreen({width, height});
    }
    return followPlugin({width, height});
}

EditorPixels VSTPluginEditor::pixels() const
{
    // The scale its window has, by which the framework and the embedding turn logical units into the
    // window's pixels; a window just made may not have its display's yet. Not on screen yet, the window will
    // most likely open on the main display.
    if (auto* peer = getPeer())
        return {peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor()};
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return {display != nullptr ? display->scale : 1.0};
}

// What the window system has for the plug-in's window.
juce::Point<int> VSTPluginEditor::pluginWindowSize()
{
    auto* display = windowSystemDisplay();
    for (const auto window : windowsBelow(pluginParent))
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state != IsUnmapped)
            return {attributes.width, attributes.height};
    }
    return {};
}

// The editor's size in the plug-in's pixels. At 1.5x, and at 2x for an odd side, a window of whole logical
// units holds a plug-in's size with a pixel to spare. An editor showing the size the plug-in asks for, or
// the size last taken from it, has that size, not the spare pixel: else a plug-in asking again for the size
// it has would seem to ask for another, and the editor, holding the larger, would grow by that pixel.
juce::Point<int> VSTPluginEditor::shownSize(juce::Point<int> asked) const
{
    const auto scale = pixels();
    const juce::Point<int> logical{getWidth(), getHeight()};
    for (const auto size : {asked, takenSize})
        if (size != juce::Point<int>() && scale.toLogical(size) == logical)
            return size;
    return scale.toPixels(logical);
}

EditorSizeSettler::Moment VSTPluginEditor::now() const
{
    return {EditorSizeSettler::Clock::now(), idleTurns};
}

bool VSTPluginEditor::followPlugin(juce::Point<int> size)
{
    if (closing)
        return false; // a resize now would only flood the window that is going
    if (!isSane(size))
        return false;
    if (const auto taken = sizes.requested(size, shownSize(size), now()))
        takePluginSize(*taken);
    return true;
}

bool VSTPluginEditor::fitsAnyScreen(juce::Point<int> size)
{
    return size.x <= largestSide && size.y <= largestSide;
}

bool VSTPluginEditor::isSane(juce::Point<int> size)
{
    if (fitsAnyScreen(size))
        return true;
    if (!refusedOnce)
        juce::Logger::writeToLog(plugin.getName() + " asked for an editor of " + juce::String(size.x) +
                                 " x " + juce::String(size.y) + " pixels; refused, as are all beyond " +
                                 juce::String(largestSide) + " a side");
    refusedOnce = true;
    return false;
}

void VSTPluginEditor::takePluginSize(juce::Point<int> size)
{
    if (!isSane(size))
        return;
    takenSize = size;
    showTakenSize();
}

void VSTPluginEditor::showTakenSize()
{
    shownScale = pixels().scale;
    const auto logical = sizeAtScale(shownScale);
    setSize(logical.x, logical.y);
}

void VSTPluginEditor::followScale()
{
    // A plug-in draws at a pixel size of its own choosing, and most cannot lay themselves out at another:
    // its window keeps its pixels, and the editor takes whatever logical size holds them at the new scale.
    if (takenSize != juce::Point<int>() && !juce::approximatelyEqual(pixels().scale, shownScale))
        showTakenSize();
}

juce::Point<int> VSTPluginEditor::sizeAtScale(double scale) const
{
    if (takenSize == juce::Point<int>())
        return {getWidth(), getHeight()}; // the placeholder is ours, in logical units
    return EditorPixels{scale}.toLogical(takenSize);
}

void VSTPluginEditor::resized()
{
    // The plug-in's window has the plug-in's own pixels wherever the editor shows them, whatever the rounding
    // of the window around it.
    givenSize = shownSize();
    if (givenSize != takenSize)
        sizes.given(givenSize, now());
    embedded.setBounds(getLocalBounds());
    if (pluginEditorOpen && !closing)
        resizeWindowsBelow(pluginParent, givenSize);
}

void VSTPluginEditor::childBoundsChanged(juce::Component* child)
{
    // The embedding took the size of the window it holds, rounded to logical units: it fills the editor.
    if (child == &embedded && embedded.getBounds() != getLocalBounds())
        embedded.setBounds(getLocalBounds());
}

void VSTPluginEditor::followPluginWindow()
{
    // The plug-in resized its own window: the editor follows it, unless that is the size it was given. Only
    // a change counts: a size not followed is not asked for again at every turn.
    const auto size = pluginWindowSize();
    if (size == pluginWindowSeen)
        return;
    pluginWindowSeen = size;
    if (size.x > 0 && size.y > 0 && size != givenSize)
        followPlugin(size);
}

void VSTPluginEditor::timerCallback()
{
    if (!pluginEditorOpen)
        return;
    // Counted first: what the plug-in answers in this turn comes a turn after what the editor took in the
    // last, also at the end of a hold.
    ++idleTurns;
    plugin.getEffect().dispatch(effEditIdle);
    followPluginWindow();
    // A plug-in that went quiet in a hold gets the size it asked for last.
    if (const auto taken = sizes.quiet(shownSize(), now()))
        takePluginSize(*taken);
    // The window opened on a display of another scale than the one guessed before it was on screen, or the
    // scale of the display it is on changed.
    followScale();
    // Some plug-ins know their size only once they run: until the editor has one from it, it is asked for.
    if (takenSize == juce::Point<int>())
        if (const auto bounds = getPluginRect(); !bounds.isEmpty())
            followPlugin({bounds.getWidth(), bounds.getHeight()});
}

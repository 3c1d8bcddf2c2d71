// The framework's X11 connection is asked where the window manager's frame is.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "hosting/VSTHost.h"

#include "hosting/vst2/VSTPluginEditor.h"
#include "hosting/vst2/VSTPluginFormat.h"

VSTHost::VSTHost(juce::CriticalSection* lock) : ownerLock(lock != nullptr ? lock : &ownLock)
{
    formats.addFormat(new VSTPluginFormat());
}

VSTHost::~VSTHost()
{
    close();
    // The format manager deletes its formats with itself; the last references go after it.
}

void VSTHost::install(VSTHostProcessor::Ptr processor)
{
    const juce::ScopedLock lock(*ownerLock);
    current = std::move(processor);
}

VSTHostProcessor::Ptr VSTHost::setProcessor(VSTHostProcessor::Ptr processor, int bendRange)
{
    close();
    const juce::ScopedLock lock(*ownerLock);
    current = processor;
    if (current != nullptr)
        current->setBendRange(bendRange);
    return current;
}

VSTHostProcessor::Ptr VSTHost::setPluginInstance(juce::AudioPluginInstance* instance, bool builtIn,
                                                 bool showable)
{
    close();
    install(VSTHostProcessor::create(instance, builtIn, showable));
    return current;
}

VSTHostProcessor::Ptr VSTHost::loadSampler(Archive& archive, const juce::String& programName, int transpose)
{
    close();
    install(VSTHostProcessor::createSampler(archive, programName, transpose));
    return current;
}

VSTHostProcessor::Ptr VSTHost::loadPluginFile(const juce::String& file, double sampleRate, int blockSize,
                                              juce::String& error)
{
    close();
    install(VSTHostProcessor::createFromFile(formats, file, sampleRate, blockSize, error));
    return current;
}

VSTHostProcessor::Ptr VSTHost::createGraph(int numInputChannels, int numOutputChannels)
{
    close();
    auto processor = VSTHostProcessor::createGraph();
    processor->getGraph()->setPlayConfigDetails(numInputChannels, numOutputChannels, 8000.0, 128);
    install(processor);
    return current;
}

void VSTHost::close()
{
    if (current == nullptr && parked == nullptr)
        return;

    const juce::ScopedLock lock(*ownerLock);

    if (current != nullptr && editorWindow != nullptr)
    {
        delete editorWindow.getComponent(); // a plug-in window's destructor stores its position
        editorWindow = nullptr;
    }

    if (current != parked)
        parked = current; // drops the processor parked before
    current = nullptr;
}

void VSTHost::showEditorWindow(WindowFactory* factory)
{
    const juce::ScopedLock lock(*ownerLock);

    // A window that exists but is not on screen (minimised, say) is shown again.
    if (editorWindow != nullptr)
    {
        editorWindow->setVisible(true);
        editorWindow->toFront(true);
        return;
    }

    if (factory != nullptr)
    {
        editorWindow = factory->createWindow(*this);
        return;
    }

    auto* instance = current != nullptr ? current->getPluginInstance() : nullptr;
    auto* editor = instance != nullptr ? instance->createEditorIfNeeded() : nullptr;
    if (editor == nullptr)
    {
        editorWindow = nullptr;
        return;
    }
    editor->setName(current->getName());
    editorWindow = new VSTPluginWindow(windowX, windowY, editor, this);
}

namespace
{
// The top left of a window whose frame, decoration included, is outer: moved so that all of it is on its
// display where the display can hold it, and its top left (its title and close button) at least where not.
juce::Point<int> onScreen(juce::Rectangle<int> outer)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(outer);
    if (display == nullptr)
        return outer.getPosition();
    // Scaled, the framework rounds the window's place to whole units as it resizes it, which can take a frame
    // whose border is an odd number of pixels a unit further: room is kept for that.
    const int room = juce::approximatelyEqual(display->scale, 1.0) ? 0 : 1;
    const auto area = display->userArea;
    return {juce::jmax(area.getX(), juce::jmin(outer.getX(), area.getRight() - outer.getWidth() - room)),
            juce::jmax(area.getY(), juce::jmin(outer.getY(), area.getBottom() - outer.getHeight() - room))};
}

// Where the window manager's frame and, inside it, a window are on the screen, in pixels, as the window
// system has them; nothing while no window manager has framed the window (none runs, or it has not got to it
// yet).
struct FramedWindow
{
    juce::Rectangle<int> frame, window;
    // False while the window manager is still framing the window: its frame is not put in place yet.
    bool shown = false;
};
std::optional<FramedWindow> framedWindow(::Window own)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || own == 0)
        return std::nullopt;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto frame = own;
    ::Window root = 0;
    for (;;)
    {
        ::Window parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, frame, &root, &parent, &children, &count) == 0)
            return std::nullopt;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        frame = parent;
    }
    if (frame == own)
        return std::nullopt;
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
    // The replies read ahead the framework's events, which would wait in its queue until something more came
    // on its connection: an event of no kind, sent to the window, brings it.
    if (XEventsQueued(display, QueuedAlready) > 0)
    {
        XEvent wake{};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = own;
        wake.xclient.format = 32;
        XSendEvent(display, own, False, NoEventMask, &wake);
        XFlush(display);
    }
    const auto edge = int(frameBorder);
    return FramedWindow{{ownX - inFrameX - edge, ownY - inFrameY - edge, int(frameWidth) + 2 * edge,
                         int(frameHeight) + 2 * edge},
                        {ownX, ownY, int(ownWidth), int(ownHeight)},
                        frameAttributes.map_state == IsViewable};
}
} // namespace

VSTHost::VSTPluginWindow::VSTPluginWindow(int x, int y, juce::AudioProcessorEditor* editor, VSTHost* h)
    : juce::DocumentWindow(editor->getName(), juce::Colour(245, 245, 245), juce::DocumentWindow::closeButton,
                           false),
      host(h)
{
    // The window goes on screen only once it has the editor's size: a size of its own, corrected later,
    // could come back from the window system after the editor's and be handed to the plug-in.
    setUsingNativeTitleBar(true);
    setContentOwned(editor, true);
    // A new window has no frame yet: the window manager puts the frame's top left where the window asks to
    // be. The frame is the last window's until this one's is known.
    const auto& frame = host->windowFrame;
    askedAt = onScreen({x, y, getWidth() + frame.getLeftAndRight(), getHeight() + frame.getTopAndBottom()});
    setTopLeftPosition(askedAt);
    addToDesktop();
    // The framework moves a window to the place it has for it at its first paint. Shown, that paint can come
    // while the window manager frames the window, when the place heard is inside a frame not yet put where
    // asked, and the window would be sent there; it also rewrites the hints that ask for the place just as
    // the window manager reads them. So the first paint is done before the window is shown.
    if (auto* peer = getPeer())
    {
        peer->repaint(getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
    setVisible(true);
}

juce::BorderSize<int> VSTHost::VSTPluginWindow::frameSize() const
{
    return frame.value_or(host->windowFrame);
}

void VSTHost::VSTPluginWindow::noteFrame()
{
    auto* peer = getPeer();
    const auto pixels = peer != nullptr
                            ? framedWindow((::Window)(juce::pointer_sized_int)peer->getNativeHandle())
                            : std::nullopt;
    beingFramed = pixels && !pixels->shown;
    if (!pixels || beingFramed)
        return;
    // In logical units rounded as the window's own place is, so that the place less the frame is the frame's
    // place at any scale; the framework's own idea of the frame can be taken at the wrong scale while the
    // window is new.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect(pixels->window, true);
    const auto outer = displays.physicalToLogical(pixels->frame, display);
    const auto inner = displays.physicalToLogical(pixels->window, display);
    // Only a frame in step with the window's own place and size counts: the window may not have heard yet of
    // the framing (its place is still the one it asked for), or the server may not have moved it yet.
    if (inner == getScreenBounds())
        frame =
            juce::BorderSize<int>(inner.getY() - outer.getY(), inner.getX() - outer.getX(),
                                  outer.getBottom() - inner.getBottom(), outer.getRight() - inner.getRight());
}

void VSTHost::VSTPluginWindow::childBoundsChanged(juce::Component* child)
{
    // Only ahead of a resize to the content's new size. The window also lays its content out at every size it
    // hears, and while the window manager has not yet answered a resize that is the size the window asked to
    // leave: a move then would ask for that size again, after the new one, and the window would keep it.
    if (child == getContentComponent() && !holdsContent())
        takeFramedPlace();
    juce::DocumentWindow::childBoundsChanged(child);
}

bool VSTHost::VSTPluginWindow::holdsContent()
{
    const auto* content = getContentComponent();
    const auto border = getContentComponentBorder();
    return content != nullptr && content->getWidth() + border.getLeftAndRight() == getWidth() &&
           content->getHeight() + border.getTopAndBottom() == getHeight();
}

void VSTHost::VSTPluginWindow::takeFramedPlace()
{
    auto* peer = getPeer();
    if (frame || peer == nullptr)
        return;
    const auto pixels = framedWindow((::Window)(juce::pointer_sized_int)peer->getNativeHandle());
    const auto own = peer->getFrameSizeIfPresent();
    if (!pixels || (pixels->shown && !own))
        return;
    // While the window manager frames the window, the place heard may be inside a frame not yet put where
    // asked: the window keeps the place it asked for, less the frame the framework has in mind. A window
    // manager may say the frame's size only as it shows it: knowing none yet, the framework asks for the
    // frame's place itself.
    const auto border = own ? *own : juce::BorderSize<int>();
    const auto place =
        pixels->shown
            ? juce::Desktop::getInstance().getDisplays().physicalToLogical(pixels->window).getPosition()
            : askedAt + juce::Point<int>(border.getLeft(), border.getTop());
    if (place != getScreenPosition())
        setTopLeftPosition(place);
}

void VSTHost::VSTPluginWindow::moved()
{
    juce::DocumentWindow::moved();
    // The window may just have heard where the window manager put it.
    if (!frame)
        noteFrame();
}

void VSTHost::VSTPluginWindow::resized()
{
    juce::DocumentWindow::resized();
    keepOnScreen();
}

void VSTHost::VSTPluginWindow::broughtToFront()
{
    // A window manager maps the window once it has framed it, maybe without moving it.
    juce::DocumentWindow::broughtToFront();
    noteFrame();
}

void VSTHost::VSTPluginWindow::keepOnScreen()
{
    if (!isOnDesktop())
        return;
    // A window not framed yet stands where its frame is to come.
    const auto border = frameSize();
    const auto outer = frame ? border.addedTo(getBounds())
                             : juce::Rectangle<int>(getX(), getY(), getWidth() + border.getLeftAndRight(),
                                                    getHeight() + border.getTopAndBottom());
    // The framework moves the window by its own idea of the frame, which can differ from the frame by a
    // rounding at 2x: given that back, the frame comes where it is asked to.
    if (const auto fitted = onScreen(outer); fitted != outer.getPosition())
    {
        const auto present = getPeer()->getFrameSizeIfPresent();
        const auto own = present ? *present : juce::BorderSize<int>();
        setTopLeftPosition(fitted.x + own.getLeft(), fitted.y + own.getTop());
    }
}

VSTHost::VSTPluginWindow::~VSTPluginWindow()
{
    // The frame's top left: a window manager puts a new window's frame where the window asks to be. The
    // frame is learnt with the window's place, so the two agree (a move of its own that the server has made
    // already brings no event); a window not framed yet stands where its frame is to come, and the frame
    // known last stays the one expected.
    noteFrame();
    if (frame)
        host->windowFrame = *frame;
    // Closed while the window manager frames it, the place it has heard may be inside a frame not yet put in
    // place: it was where it asked to be.
    const auto place = !frame && beingFramed ? askedAt
                                             : juce::Point<int>{getX() - (frame ? frame->getLeft() : 0),
                                                                getY() - (frame ? frame->getTop() : 0)};
    // Off the unit scale the framework rounds the window's place and the frame to logical units apart, and
    // moves the window by up to a unit as it resizes it: a place within a unit of the one asked for is kept
    // as asked, or the editor would creep a unit further at every Show.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds());
    const bool rounded = display != nullptr && !juce::approximatelyEqual(display->scale, 1.0);
    const bool kept = rounded && std::abs(place.x - askedAt.x) <= 1 && std::abs(place.y - askedAt.y) <= 1;
    host->windowX = kept ? askedAt.x : place.x;
    host->windowY = kept ? askedAt.y : place.y;
    // Away from the screen first, then let go of the plug-in, so that its going (or its flipping)
    // causes no new events for the window that is being torn down.
    setVisible(false);
    if (auto* editor = dynamic_cast<VSTPluginEditor*>(getContentComponent()))
        editor->closePluginEditor();
    clearContentComponent();
    host->editorWindow = nullptr;
}

void VSTHost::VSTPluginWindow::closeButtonPressed()
{
    delete this;
}

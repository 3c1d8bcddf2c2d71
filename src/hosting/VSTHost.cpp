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
    const auto area = display->userArea;
    return {juce::jmax(area.getX(), juce::jmin(outer.getX(), area.getRight() - outer.getWidth())),
            juce::jmax(area.getY(), juce::jmin(outer.getY(), area.getBottom() - outer.getHeight()))};
}

// How far the window manager's frame reaches above and left of a window, in logical units: the framework's
// own idea of the frame may be taken at the wrong scale while the window is new.
std::optional<juce::Point<int>> frameOffset(const juce::ComponentPeer& peer, double scale)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return std::nullopt;
    const auto own = (::Window)(juce::pointer_sized_int)peer.getNativeHandle();
    auto window = own;
    ::Window root = 0;
    for (;;)
    {
        ::Window parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return std::nullopt;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        window = parent;
    }
    int ownX = 0, ownY = 0, frameX = 0, frameY = 0;
    ::Window child = 0;
    if (XTranslateCoordinates(display, own, root, 0, 0, &ownX, &ownY, &child) == 0 ||
        XTranslateCoordinates(display, window, root, 0, 0, &frameX, &frameY, &child) == 0)
        return std::nullopt;
    return juce::Point<int>(juce::roundToInt((ownX - frameX) / scale),
                            juce::roundToInt((ownY - frameY) / scale));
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
    setTopLeftPosition(
        onScreen({x, y, getWidth() + frame.getLeftAndRight(), getHeight() + frame.getTopAndBottom()}));
    addToDesktop();
    setVisible(true);
}

juce::BorderSize<int> VSTHost::VSTPluginWindow::frameSize() const
{
    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    return host->windowFrame;
}

void VSTHost::VSTPluginWindow::resized()
{
    juce::DocumentWindow::resized();
    keepOnScreen();
}

void VSTHost::VSTPluginWindow::keepOnScreen()
{
    if (!isOnDesktop())
        return;
    const auto frame = frameSize();
    const auto outer = frame.addedTo(getBounds());
    // Once framed, the window is placed by its own top left, inside the frame.
    if (const auto fitted = onScreen(outer); fitted != outer.getPosition())
        setTopLeftPosition(fitted.x + frame.getLeft(), fitted.y + frame.getTop());
}

VSTHost::VSTPluginWindow::~VSTPluginWindow()
{
    // Where the frame was: a window asking for its own top left would come up lower by the title's height.
    auto frame = frameSize();
    if (auto* peer = getPeer())
        if (const auto offset = frameOffset(*peer, peer->getPlatformScaleFactor()))
        {
            frame.setLeft(offset->x);
            frame.setTop(offset->y);
        }
    host->windowFrame = frame;
    host->windowX = getX() - frame.getLeft();
    host->windowY = getY() - frame.getTop();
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

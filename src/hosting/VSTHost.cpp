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

VSTHost::VSTPluginWindow::VSTPluginWindow(int x, int y, juce::AudioProcessorEditor* editor, VSTHost* h)
    : juce::DocumentWindow(editor->getName(), juce::Colour(245, 245, 245), juce::DocumentWindow::closeButton,
                           false),
      host(h)
{
    // The window goes on screen only once it has the editor's size: a size of its own, corrected later,
    // could come back from the window system after the editor's and be handed to the plug-in.
    setUsingNativeTitleBar(true);
    setContentOwned(editor, true);
    setTopLeftPosition(x, y);
    addToDesktop();
    setVisible(true);
}

VSTHost::VSTPluginWindow::~VSTPluginWindow()
{
    host->windowX = getX();
    host->windowY = getY();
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

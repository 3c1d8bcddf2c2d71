/*
 * Keeps one hosted processor in current and the one closed last in parked. Every load path first
 * calls close, which parks current, dropping whatever was parked before. install then sets the new
 * processor under the owner's lock. showEditorWindow reuses an existing window, else asks the
 * factory, else builds one from the plug-in's own editor.
 */
#include "hosting/VSTHost.h"

#include "hosting/vst2/VSTPluginFormat.h"

// Without an owner's lock the host falls back to a lock of its own.
VSTHost::VSTHost(juce::CriticalSection* lock) : ownerLock(lock != nullptr ? lock : &ownLock)
{
    formats.addFormat(new VSTPluginFormat());
}

VSTHost::~VSTHost()
{
    // Parks current; the parked reference is released only when the members go.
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
    // The graph is configured before install, while it is not yet reachable through current.
    auto processor = VSTHostProcessor::createGraph();
    processor->getGraph()->setPlayConfigDetails(numInputChannels, numOutputChannels, 8000.0, 128);
    install(processor);
    return current;
}

void VSTHost::close()
{
    // With nothing held, close returns without taking the lock or deleting any window.
    if (current == nullptr && parked == nullptr)
        return;

    const juce::ScopedLock lock(*ownerLock);

    // The window is deleted only while a processor is installed.
    if (current != nullptr && editorWindow != nullptr)
    {
        delete editorWindow.getComponent(); // a plug-in window's destructor stores its position
        editorWindow = nullptr;
    }

    // When current is already the parked one the reference is kept; otherwise the old parked
    // processor may be destroyed here.
    if (current != parked)
        parked = current; // drops the processor parked before
    current = nullptr;
}

void VSTHost::showEditorWindow(WindowFactory* factory, juce::Component* owner)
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
    // With no processor, instance or editor, the host is left with no window.
    if (editor == nullptr)
    {
        editorWindow = nullptr;
        return;
    }
    editor->setName(current->getName());
    // Opens where windowPlace records the last window's frame.
    editorWindow = new VSTPluginWindow(editor, windowPlace, owner);
}

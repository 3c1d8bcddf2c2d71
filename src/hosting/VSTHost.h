#pragma once

#include "hosting/VSTHostProcessor.h"
#include "hosting/vst2/VSTPluginWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Holds the hosted processor of one slot of the player (instrument or effect) and the editor
// window of its plug-in. Installing always closes first; the processor closed last stays alive
// ("parked") until the next close, so that nothing the audio thread may still have referenced
// is destroyed at once.
//
// Threading: message thread only. close, the installation of a processor and the editor
// window's creation hold the owner's lock (the player's lock, which the audio thread holds for
// each block), so a block never sees a processor being replaced.
class VSTHost
{
public:
    // Makes the editor window for a host in place of the plug-in's own editor window.
    class WindowFactory
    {
    public:
        virtual ~WindowFactory() = default;
        virtual juce::Component* createWindow(VSTHost& host) = 0;
    };

    explicit VSTHost(juce::CriticalSection* ownerLock);
    virtual ~VSTHost();

    /** Closes, then installs processor (never null) and gives it the bend range. */
    virtual VSTHostProcessor::Ptr setProcessor(VSTHostProcessor::Ptr processor, int bendRange);
    virtual VSTHostProcessor::Ptr loadSampler(Archive& archive, const juce::String& programName,
                                              int transpose);
    virtual VSTHostProcessor::Ptr loadPluginFile(const juce::String& file, double sampleRate, int blockSize,
                                                 juce::String& error);
    virtual VSTHostProcessor::Ptr setPluginInstance(juce::AudioPluginInstance* instance, bool builtIn,
                                                    bool showable);
    virtual VSTHostProcessor::Ptr createGraph(int numInputChannels, int numOutputChannels);
    virtual void close();
    virtual bool hasProcessor() const { return current != nullptr; }
    virtual VSTHostProcessor::Ptr getProcessor() const { return current; }
    /** Shows the plug-in's editor in a window of its own (or the factory's), which stays above the window
        that shows owner, when one is given. */
    virtual void showEditorWindow(WindowFactory* factory, juce::Component* owner = nullptr);

    juce::Component* getEditorWindow() const { return editorWindow; }
    /** Where the editor window's frame opens: where the last one's was. */
    juce::Point<int> getWindowPosition() const { return windowPlace.topLeft; }
    juce::AudioPluginFormatManager& getFormats() { return formats; }

private:
    void install(VSTHostProcessor::Ptr processor);

    VSTHostProcessor::Ptr current, parked;
    juce::AudioPluginFormatManager formats;
    // Safe: a window made by a factory may delete itself without telling the host.
    juce::Component::SafePointer<juce::Component> editorWindow;
    EditorWindowPlace windowPlace;
    juce::CriticalSection ownLock;
    juce::CriticalSection* ownerLock;

    JUCE_DECLARE_NON_COPYABLE(VSTHost)
};

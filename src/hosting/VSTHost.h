#pragma once

#include "hosting/VSTHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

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
    virtual void showEditorWindow(WindowFactory* factory);

    juce::Component* getEditorWindow() const { return editorWindow; }
    /** Where the editor window's frame opens: where the last one's was. */
    juce::Point<int> getWindowPosition() const { return {windowX, windowY}; }
    juce::AudioPluginFormatManager& getFormats() { return formats; }

    // The window around a plug-in's own editor; it deletes itself when closed. It opens with its frame
    // where the last one's was, and it is kept whole on its screen where the screen can hold it, also when
    // the plug-in's editor grows.
    class VSTPluginWindow : public juce::DocumentWindow
    {
    public:
        VSTPluginWindow(int x, int y, juce::AudioProcessorEditor* editor, VSTHost* host);
        ~VSTPluginWindow() override;
        void closeButtonPressed() override;
        void moved() override;
        void resized() override;
        void childBoundsChanged(juce::Component* child) override;
        void broughtToFront() override;

    private:
        juce::BorderSize<int> frameSize() const;
        void noteFrame();
        // The framework asks for a new size at its own idea of the window's place less its idea of the frame:
        // one learnt before the other, a size asked for moves the frame by the frame. Until the frame is
        // known, the window first takes the place the server has it at, as the framework would once it heard,
        // and while the window manager still frames it, the place it asked for.
        void takeFramedPlace();
        bool holdsContent(); // the window's size is its content's, with the border around it
        void keepOnScreen();

        VSTHost* host;
        // The window manager's frame around this window, learnt as the window is mapped (framed), as it moves
        // until the frame is known, and as it closes; only once the window manager has put the frame in place
        // and shown it, and only in step with the window's place.
        std::optional<juce::BorderSize<int>> frame;
        bool beingFramed = false; // last seen in a frame that the window manager has not shown yet
        juce::Point<int> askedAt; // where the frame's top left was asked to open
    };

private:
    void install(VSTHostProcessor::Ptr processor);

    VSTHostProcessor::Ptr current, parked;
    juce::AudioPluginFormatManager formats;
    // Safe: a window made by a factory may delete itself without telling the host.
    juce::Component::SafePointer<juce::Component> editorWindow;
    int windowX = 100, windowY = 100;
    juce::BorderSize<int> windowFrame; // the window manager's frame around the last editor window
    juce::CriticalSection ownLock;
    juce::CriticalSection* ownerLock;

    JUCE_DECLARE_NON_COPYABLE(VSTHost)
};

#pragma once

#include "hosting/vst2/EditorPixels.h"
#include "hosting/vst2/EditorSizeSettler.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

class VSTPluginInstance;

// The editor of a hosted VST 2 effect: an X11 window of our own, handed to the plug-in with
// effEditOpen, into which the plug-in puts its own editor window. The plug-in is given idle
// time from a timer and may ask for another size. Its rectangle after opening is the editor's size; a
// plug-in that knows no size by then gets a placeholder until it does. A size the plug-in asks for (or
// gives its own window) is followed as EditorSizeSettler decides, and a size we gave its window is never
// taken for a request: a plug-in that echoes what it was given, asks again after every resize, or
// alternates between two sizes, cannot fight the window for ever. Sizes to and from the plug-in are in the
// screen's pixels, whatever the display's scale; the editor's own size is in the framework's logical units.
// A plug-in draws at a pixel size of its own choosing: its window has the size its rectangle gave at the
// opening, and later only a size it asks for or gives its own window, to the pixel at any scale, fractional
// ones too, however the editor's logical size rounds. As the scale of the display it is on changes, neither
// its window nor its pixels change: the editor takes whatever logical size holds them at the new scale. A
// size the plug-in gives its own window is looked for at every idle turn.
// A size larger than any screen is refused, answered "not done" to the plug-in and said in the log once; a
// plug-in whose own size is such as its editor opens gets the placeholder.
//
// Threading: message thread only; a size request that arrives on another thread is passed on
// asynchronously.
class VSTPluginEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VSTPluginEditor(VSTPluginInstance& instance);
    ~VSTPluginEditor() override;

    /** True once the plug-in has accepted the window. */
    bool isPluginEditorOpen() const { return pluginEditorOpen; }

    /** Lets go of the plug-in's editor before the window goes: nothing it asks is followed from now
        on, its window leaves ours, it is told to close, and the window events its flipping left
        behind are dropped at once. The destructor does this if no one did. */
    void closePluginEditor();

    /** The plug-in asked for a new size (audioMasterSizeWindow): false when it is refused. */
    bool resizeRequested(int width, int height);

    /** Where the scale of its window changed, takes the logical size that holds the plug-in's pixels at the
        new scale. */
    void followScale();
    /** The logical size that holds the plug-in's pixels at a scale. */
    juce::Point<int> sizeAtScale(double scale) const;

    void resized() override;
    void childBoundsChanged(juce::Component* child) override;

private:
    void timerCallback() override;
    juce::Rectangle<int> getPluginRect() const;
    EditorPixels pixels() const;
    EditorSizeSettler::Moment now() const;
    juce::Point<int> pluginWindowSize();
    void followPluginWindow();
    juce::Point<int> shownSize(juce::Point<int> asked = {}) const;
    bool followPlugin(juce::Point<int> size);
    void takePluginSize(juce::Point<int> size);
    void showTakenSize();
    static bool fitsAnyScreen(juce::Point<int> size);
    bool isSane(juce::Point<int> size);

    VSTPluginInstance& plugin;
    // Holds the window the plug-in puts its own into. It takes that window's size at once as the window
    // system tells it (its other way posts a call to itself that can come after the editor is gone), a size
    // the editor gives back.
    juce::XEmbedComponent embedded{true, true};
    unsigned long pluginParent = 0; // the window handed to the plug-in, inside the embedding's
    bool pluginEditorOpen = false;
    bool closing = false;
    bool refusedOnce = false; // a size beyond any screen was asked for and said in the log
    EditorSizeSettler sizes;
    long idleTurns = 0; // given to the plug-in so far
    // In pixels: the size last taken from the plug-in (none until it gives one), and the size last given
    // to its window.
    juce::Point<int> takenSize, givenSize;
    juce::Point<int> pluginWindowSeen; // its window's size as last looked at, in pixels
    double shownScale = 1.0; // its window's scale (guessed before it is on screen) when its size was last set

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VSTPluginEditor)
};

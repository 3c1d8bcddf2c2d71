#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where a host's next editor window opens: the top left of the last one's frame, and that frame as the window
// manager made it, which a new window has not got yet.
struct EditorWindowPlace
{
    juce::Point<int> topLeft{100, 100};
    juce::BorderSize<int> frame;
};

// The window around a plug-in's own editor; it deletes itself when closed. It opens with its frame where the
// last one's was, and it is kept whole on its screen where the screen can hold it, also when the plug-in's
// editor grows. It stays above the window it belongs to. As it closes it leaves its place for the next. As
// the scale of its display changes, it takes the new scale at once, its top left where it was (the framework
// would take it only at the window's next move), and the logical size that keeps the plug-in's pixels. Its
// size is the editor's only, which it tells the window manager: a size the window manager gives anyway
// (fullscreen, or maximized where the hints are not kept) never reaches the editor or the plug-in's window.
// The window asks for its own size back only once the window manager has let go of it, and then takes its
// size where the user left it.
//
// Threading: message thread only.
class VSTPluginWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    /** The place must outlive the window. owner, when given, shows the window it belongs to. */
    VSTPluginWindow(juce::AudioProcessorEditor* editor, EditorWindowPlace& place,
                    juce::Component* owner = nullptr);
    ~VSTPluginWindow() override;
    void closeButtonPressed() override;
    void moved() override;
    void resized() override;
    void paintOverChildren(juce::Graphics& g) override;
    void childBoundsChanged(juce::Component* child) override;
    void broughtToFront() override;
    void parentSizeChanged() override;

private:
    juce::BorderSize<int> frameSize() const;
    void noteFrame();
    // The framework asks for a new size at its own idea of the window's place less its idea of the frame:
    // one learnt before the other, a size asked for moves the frame by the frame. Until the frame is
    // known, the window first takes the place the server has it at, as the framework would once it heard,
    // and while the window manager still frames it, the place it asked for.
    void takeFramedPlace();
    bool holdsContent(); // the window's size is its content's, with the border around it
    juce::Point<int> contentPixels(); // the size that holds the content, in pixels
    bool hasContentSizeOnServer();    // not only asked for
    void keepFixedSize();     // tells the window manager the window has its content's size only
    void askForContentSize(); // after the window manager gave it another
    bool heldByWindowManager();
    void watchWindowManager(); // until the window is its content's size again
    void timerCallback() override;
    void noteUserPlace();
    void takeUserPlace(); // once the window manager let go: the content's size where the user left it
    void keepOnScreen();
    void followDisplayScale();
    juce::Point<int> placeOfFrameAt(juce::Point<int> pixels, const juce::Displays::Display& display);
    void keepFramePixels(); // after a change of scale
    // The frame's place and size on the screen in pixels, or the window's own where no window manager frames
    // it: nothing while a window manager is still framing it.
    std::optional<juce::Rectangle<int>> outerPixels();
    void followEditorScale();

    EditorWindowPlace& place;
    // The window manager's frame around this window, learnt as the window is mapped (framed), as it moves
    // until the frame is known, and as it closes; only once the window manager has put the frame in place
    // and shown it, and only in step with the window's place.
    std::optional<juce::BorderSize<int>> frame;
    bool beingFramed = false; // last seen in a frame that the window manager has not shown yet
    juce::Point<int> askedAt; // where the frame's top left was asked to open
    bool takingScale = false; // placed again to take its display's new scale
    // Where the frame's top left was in pixels as the scale first changed, until the window is moved, and the
    // timer's turns after a change in which it is kept there.
    std::optional<juce::Point<int>> framePixelsKept;
    int keepingFramePixelsTurns = 0;
    // The last size the window manager gave of its own accord, until the window has its size again.
    juce::Point<int> sizeAskedBackFrom;
    // The window manager was seen holding the window fullscreen or maximized, and has not been seen letting
    // go since. It tells of that only after it has given the window its size, either way.
    bool held = false;
    // The timer's turns after the window manager let go in which the window keeps to its place.
    int settlingTurns = 0;
    std::optional<juce::Point<int>> userPlace; // where the window last was at its content's size, let go
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Keeps a top-level window with a window manager's frame where it was put. The framework asks for a
// place as a framed window's: the window's own place less the frame's edges, where the frame goes under
// the default (north-west) gravity. It does so whenever it places the window, and also by itself after
// every pause in painting of a few seconds, at the window's own place.
//
// Before the window is first shown it has no frame yet: the framework then asks for the window's own
// place, and the window manager would put the frame there, the window lower and further right by its
// title bar. So the window asks the window manager, for its first showing, to put its own area at the
// place given (static gravity). Some window managers keep that gravity for good, and every later request
// of the framework would then move the window up and left by the frame's edges. So once the framework
// knows the frame, before it paints again, the gravity goes back to the default one.
//
// Threading: message thread only.
class WindowPlacement
{
public:
    /** Before window is first shown, once it is on the desktop. */
    explicit WindowPlacement(juce::Component& window);
    ~WindowPlacement();

private:
    void checkFrame();

    juce::Component& window;
    std::unique_ptr<juce::VBlankAttachment> beforePainting;
    bool framed = false;

    JUCE_DECLARE_NON_COPYABLE(WindowPlacement)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>

// A top-level document window with a native title bar whose content has one of several named fixed
// sizes (layouts). It is never resized by the user; selecting a layout centres it at that size in the main
// display's work area and makes the content lay itself out again. Its title is also the window manager's
// UTF-8 name, which task lists show.
//
// The layout's size is in logical units: as the scale of the display it is on changes (the desktop's
// scale changed, or the window was put on another display: the one its top-left pixel is on), the window
// takes its layout's size at the new scale, its top-left pixel where it was as far as the display's work
// area leaves room for it with its frame (where the window is larger than the work area, its title bar stays
// in it). The framework would
// take the new scale only at the window's next move, and then draw the content at that scale in the
// window's old pixels.
//
// Threading: message thread only.
class MultiResolutionWindow : public juce::DocumentWindow,
                              public juce::KeyListener,
                              private juce::AsyncUpdater
{
public:
    struct Layout
    {
        juce::String name;
        int width = 0;
        int height = 0;
    };

    explicit MultiResolutionWindow(const juce::String& title);
    ~MultiResolutionWindow() override;

    /** Stores the layout under the id, replacing a layout stored there before. */
    void addLayout(int id, const juce::String& name, int width, int height);
    /** Selects a registered layout; an unknown id changes nothing. */
    void setLayout(int id);

    int getCurrentLayoutId() const { return currentId; }
    const Layout& getCurrentLayout() const { return current; }
    const std::map<int, Layout>& getLayouts() const { return layouts; }

    void setName(const juce::String& title) override;
    /** Also tells a new native window (the framework makes one whenever its style changes). */
    void parentHierarchyChanged() override;

    /** Gives the window its layout's size at the scale of the display it is on, where it has another
        scale or size; called as the displays change. */
    void followDisplayScale();
    /** The same, once the events being handled now are over: for a window the framework gave a scale as
        it moved it. */
    void followDisplayScaleLater() { triggerAsyncUpdate(); }

    /** The framework gives a window moved onto another display the scale of the display that holds most of
        it at its old size; the window takes the scale of the one its top left was put on. */
    void moved() override;

    /** Moves the window where fitInto places it, with its frame, in the work area of the display that holds
        most of it. */
    void fitToWorkArea();
    /** Where the top-left corner of a window of the given size whose frame has the given edges goes when it
        is to be at place in area: there where the window and its frame lie in the area whole, else as near as
        they do; where the window is larger than the area, its frame's top-left corner (the title bar) is in
        the area. */
    static juce::Point<int> fitInto(juce::Rectangle<int> area, juce::Point<int> place, juce::Point<int> size,
                                    juce::BorderSize<int> frame);

    /** Where the window's own area begins on the screen, in pixels; none for a window not on the server. */
    std::optional<juce::Point<int>> getPixelPlace() const;

    /** Hands the request to the running application, which quits. */
    void closeButtonPressed() override;
    /** Keys that no control took end here, never in the framework's own key handling. */
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    using juce::DocumentWindow::keyPressed;

private:
    void handleAsyncUpdate() override { followDisplayScale(); }

    std::map<int, Layout> layouts;
    int currentId = -1;
    Layout current{"Default", 800, 600};

    JUCE_DECLARE_NON_COPYABLE(MultiResolutionWindow)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// A top-level document window with a native title bar whose content has one of several named fixed
// sizes (layouts). It is never resized by the user; selecting a layout centres it at that size and
// makes the content lay itself out again. Its title is also the window manager's UTF-8 name, which
// task lists show.
//
// Threading: message thread only.
class MultiResolutionWindow : public juce::DocumentWindow, public juce::KeyListener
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

    /** Hands the request to the running application, which quits. */
    void closeButtonPressed() override;
    /** Keys that no control took end here, never in the framework's own key handling. */
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    using juce::DocumentWindow::keyPressed;

private:
    std::map<int, Layout> layouts;
    int currentId = -1;
    Layout current{"Default", 800, 600};

    JUCE_DECLARE_NON_COPYABLE(MultiResolutionWindow)
};

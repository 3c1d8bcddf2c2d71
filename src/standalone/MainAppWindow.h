#pragma once

#include "standalone/MultiResolutionWindow.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <memory>

class DesktopScales;
class MainComponent;
class MainWindowCloseWatcher;
class TonverraInterface;
struct PageList;

// The standalone program's one top-level window. It owns the program's look and feel, runs the
// controller's initialise before it builds the main component and the controller's shutdown after
// it has deleted it, always shows the "Desktop" layout and remembers its position between runs in
// the global settings "windowx" and "windowy", and the pixel it stood on in "windowpixelx" and
// "windowpixely" (at a scale above 1 a logical place names only every other pixel). It opens in its
// display's work area where it fits there, with its title bar in it where not. Its close watcher starts with
// the window, before the controller and the pages load anything, so that a close still ends a start that a
// plug-in holds.
//
// Threading: message thread only.
class MainAppWindow : public MultiResolutionWindow
{
public:
    enum LayoutId
    {
        desktopLayout = 1,
        pluginLayout = 2,
        iPhoneLayout = 3,
        iPhone5Layout = 4,
        iPadLayout = 5
    };

    /** desktopScales, where given, are settled again as the framework finds its displays again. */
    MainAppWindow(TonverraInterface& controller, const PageList& pages,
                  DesktopScales* desktopScales = nullptr);
    ~MainAppWindow() override;

    /** Publishes the layout in use; the content keeps the bounds the layout gave it, and the window its
        layout's size. */
    void resized() override;
    /** The framework found its displays again: they take the desktop's scales before the window takes one,
        and the window follows its display's scale. */
    void parentSizeChanged() override;

    MainComponent* getMainComponent() const { return mainComponent.get(); }

    /** Stores the window's place in the global settings, from memory: the display may be gone. */
    void storePosition();

    /** Where a window of the given size opens when it was stored at storedPosition: there, unless
        its top strip would lie on no display's usable area (its work area), in which case at the fallback. */
    static juce::Point<int> chooseOnScreenPosition(juce::Point<int> storedPosition, int width,
                                                   juce::Point<int> fallback,
                                                   const juce::Array<juce::Rectangle<int>>& usableAreas);

private:
    void restorePosition();
    /** Where the window stands at its stored place: on the pixel stored with it, where that lies within a
        logical unit. */
    void restorePixelPlace();

    TonverraInterface& controller;
    DesktopScales* const desktopScales;
    TNLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindowCloseWatcher> closeWatcher;
    std::unique_ptr<MainComponent> mainComponent;

    JUCE_DECLARE_NON_COPYABLE(MainAppWindow)
};

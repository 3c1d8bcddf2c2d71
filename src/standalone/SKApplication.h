#pragma once

#include "standalone/QuitWatchdog.h"
#include "ui/main/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class DesktopScales;
class DisplayLossQuit;
class MainAppWindow;
class QuitRequestSignal;
class XEventQueueWatch;
class TonverraInterface;

// The standalone program's application object. One executable answers three command lines: the
// version answer and the plug-in probe (the child side of plug-in validation), which print their
// answer and end without a window, controller or settings file, and any other command line, which
// starts the program with its controller and main window.
//
// Threading: the framework calls everything here on the message thread.
class SKApplication : public juce::JUCEApplication
{
public:
    explicit SKApplication(const juce::String& version);
    ~SKApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override;

    /** The message printed when the program is started where no display can be opened. */
    static juce::String getNoDisplayMessage();

protected:
    /** The pages of the main component; the edition's application fills it. */
    PageList& getPageList() { return pageList; }

private:
    bool openDisplay();
    /** Opens the main window, once, unless the program is quitting. */
    void openMainWindow();
    /** The display is gone: saves as a quit does and answers the exit status (TonverraInterface::endStatus).
     */
    int saveWithoutDisplay();

    const int editionKind = 10;
    // How long the message thread may stand still during a quit before the watchdog saves and ends the
    // program: longer than a slow plug-in's state call, short enough for a user waiting on a close.
    static constexpr int quitGraceMs = 10000;
    const juce::String version;
    PageList pageList;
    std::unique_ptr<TonverraInterface> controller;
    std::unique_ptr<DesktopScales> desktopScales;
    std::unique_ptr<MainAppWindow> mainWindow;
    std::unique_ptr<QuitRequestSignal> quitRequestSignal;
    std::unique_ptr<DisplayLossQuit> displayLossQuit;
    std::unique_ptr<QuitWatchdog::LoopHeartbeat> heartbeat;
    std::unique_ptr<XEventQueueWatch> queuedEvents;
};

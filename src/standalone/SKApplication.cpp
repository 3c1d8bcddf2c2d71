#include "standalone/SKApplication.h"

#include "app/CrashHandler.h"
#include "app/TonverraInterface.h"
#include "core/FrameworkLogger.h"
#include "core/ProductInfo.h"
#include "hosting/PluginProbe.h"
#include "hosting/vst2/VSTModule.h"
#include "platform/DesktopScales.h"
#include "platform/XErrorHandler.h"
#include "platform/XEventQueueWatch.h"
#include "standalone/DisplayLossQuit.h"
#include "standalone/ExactWindowPlacement.h"
#include "standalone/MainAppWindow.h"
#include "standalone/QuitRequestSignal.h"
#include "standalone/QuitWatchdog.h"

#include <cstdio>

SKApplication::SKApplication(const juce::String& versionText) : version(versionText)
{
    setProductInfo(editionKind, version, "Standalone");
}

SKApplication::~SKApplication()
{
    QuitWatchdog::beat();
    mainWindow.reset();
    desktopScales.reset();
    QuitWatchdog::clearSaver();
    controller.reset();
    // Only now: the display lost while the window's end saves must find its handler, not Xlib's default
    // that ends the process with nothing written. The quit signals' handler outlives this object.
    quitRequestSignal.reset();
    displayLossQuit.reset();
}

const juce::String SKApplication::getApplicationName()
{
    return getProductName();
}

const juce::String SKApplication::getApplicationVersion()
{
    return getVersionText();
}

void SKApplication::initialise(const juce::String&)
{
    if (handleVersionCommand(getCommandLineParameterArray()) ||
        handleOpenPluginCommand(getCommandLineParameterArray()))
    {
        quit();
        return;
    }

    // Warnings met from here on reach the log file, once the controller has opened it.
    FrameworkLogger::install();

    // Without a display there is no window to run in: say so and end with an error instead of
    // running on unseen, with no way to quit. An unset DISPLAY counts as none (the framework would
    // otherwise try display :0 of whoever runs one there).
    if (!openDisplay())
    {
        std::fputs((getNoDisplayMessage() + "\n").toRawUTF8(), stderr);
        setApplicationReturnValue(1);
        quit();
        return;
    }

    installXErrorHandler();
    installExactWindowPlacement();
    queuedEvents = std::make_unique<XEventQueueWatch>();
    QuitWatchdog::start(quitGraceMs);
    heartbeat = std::make_unique<QuitWatchdog::LoopHeartbeat>();
    quitRequestSignal = std::make_unique<QuitRequestSignal>([this] { systemRequestedQuit(); });
    controller = std::make_unique<TonverraInterface>(editionKind, version, "Standalone");
    controller->markRun();
    controller->setProgressListener(QuitWatchdog::beat);
    QuitWatchdog::setSaver(
        [this]
        {
            controller->saveWithoutPlugins(QuitWatchdog::firstRequest() == QuitWatchdog::Request::displayLost
                                               ? PluginRestoreGuard::Ending::displayLost
                                               : PluginRestoreGuard::Ending::quit,
                                           QuitWatchdog::saverMovedOn);
            return controller->endStatus();
        },
        [this] { return controller->endSaveCut(); }, [this] { return controller->endStatus(); });
    displayLossQuit = std::make_unique<DisplayLossQuit>([this] { return saveWithoutDisplay(); });
    // The window opens at the desktop's scales, read without holding the message thread: before any
    // window takes a scale.
    desktopScales = std::make_unique<DesktopScales>([this] { openMainWindow(); });
    if (!desktopScales->settle())
        openMainWindow();
}

void SKApplication::openMainWindow()
{
    if (mainWindow == nullptr && !juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        mainWindow = std::make_unique<MainAppWindow>(*controller, pageList, desktopScales.get());
}

void SKApplication::shutdown()
{
    // The quit closes the hosted plug-ins after it saved; a thread one left running must not find its
    // code unloaded under it, which would turn a saved quit into a crash. The process ends soon anyway.
    VSTModule::keepLibrariesLoaded();
    QuitWatchdog::beat();
    heartbeat.reset();
    queuedEvents.reset();
    mainWindow.reset();
    desktopScales.reset();
    // A quit that could not write a file is no success; standard error has said which.
    if (controller != nullptr && controller->endStatus() != 0)
        setApplicationReturnValue(controller->endStatus());
    reportRepeatedXErrors();
    CrashHandler::frameworkEnding();
}

void SKApplication::systemRequestedQuit()
{
    QuitWatchdog::arm();
    quit();
}

int SKApplication::saveWithoutDisplay()
{
    if (controller == nullptr)
        return getApplicationReturnValue(); // the end's status, from the quit's save
    if (!controller->isInitialised())
        return controller->endStatus(); // the quit's save is over
    controller->log("The display is gone: saving what needs none, then ending");
    if (mainWindow != nullptr)
        mainWindow->storePosition();
    controller->saveAtEnd();
    controller->log("Exit End");
    return controller->endStatus();
}

juce::String SKApplication::getNoDisplayMessage()
{
    const auto display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    return getProductName() + " needs a graphical display, but none could be opened (" +
           (display.isEmpty() ? juce::String("DISPLAY is not set") : "DISPLAY is \"" + display + "\"") +
           "). Start it from a desktop session.";
}

bool SKApplication::openDisplay()
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        return false;
    // The desktop is made only here, on a normal start: making it asks the desktop settings for a
    // theme, which writes into the user's cache folder, and the command modes leave that alone.
    auto& desktop = juce::Desktop::getInstance();
    desktop.setOrientationsEnabled(juce::Desktop::allOrientations);
    return !desktop.getDisplays().displays.isEmpty();
}

#include "standalone/MainAppWindow.h"

#include "app/TonverraInterface.h"
#include "core/ProductInfo.h"
#include "platform/DesktopScales.h"
#include "platform/DesktopWorkArea.h"
#include "standalone/DisplayLossQuit.h"
#include "standalone/ExactWindowPlacement.h"
#include "standalone/MainWindowCloseWatcher.h"
#include "standalone/QuitWatchdog.h"
#include "standalone/StandaloneDeviceSections.h"
#include "standalone/WindowPlacement.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/CurrentLayout.h"

namespace
{
// The part of a window that must stay reachable on some display: a strip along its top edge, at
// least this wide and as high as the strip, so that the window can still be grabbed and moved.
constexpr int reachableStripHeight = 30;
constexpr int reachableStripWidth = 100;

// The panels take the archive by pointer; nothing of the archive changes through it.
ResourceArchive* archiveOf(TonverraInterface& controller)
{
    return const_cast<ResourceArchive*>(&controller.getResourceArchive());
}
} // namespace

MainAppWindow::MainAppWindow(TonverraInterface& owner, const PageList& pages, DesktopScales* scales)
    : MultiResolutionWindow(getProductName()), controller(owner), desktopScales(scales),
      lookAndFeel(archiveOf(owner))
{
    juce::Desktop::getInstance().setDefaultLookAndFeel(&lookAndFeel);

    addLayout(pluginLayout, "Plugin", 960, 562);
    addLayout(iPhoneLayout, "iPhone", 480, 320);
    addLayout(iPhone5Layout, "iPhone5", 568, 320);
    addLayout(iPadLayout, "iPad", 1024, 768);
    addLayout(desktopLayout, "Desktop", 960, 690);
    setLayout(desktopLayout);
    currentLayoutId = getCurrentLayoutId();
    // Shown at its place before anything loads (the settings were read as the controller was made), so
    // that it can be closed while a start is held up; kept to the work area once its frame is known.
    restorePosition();
    placeForFirstShowing(*this);
    fitToWorkArea();
    restorePixelPlace();
    setVisible(true);
    closeWatcher = std::make_unique<MainWindowCloseWatcher>(*this);

    controller.initialise("Standalone", nullptr);

    registerStandaloneDeviceSections();
    mainComponent = std::make_unique<MainComponent>(&controller, pages);

    const auto& layout = getCurrentLayout();
    setSize(layout.width, layout.height);
    mainComponent->setSize(layout.width, layout.height);
    setContentNonOwned(mainComponent.get(), true);
}

MainAppWindow::~MainAppWindow()
{
    storePosition();
    clearContentComponent();
    mainComponent.reset(); // may close a hosted plug-in's editor
    QuitWatchdog::beat();
    controller.shutdown();

    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
}

void MainAppWindow::storePosition()
{
    auto& settings = controller.getGlobalSettings();
    settings.setValue("windowx", getX());
    settings.setValue("windowy", getY());
    // The pixel it stands on as well, which its logical place names only at 1x; not where the display is
    // gone.
    const auto pixels = DisplayLossQuit::hasHappened() ? std::nullopt : getPixelPlace();
    if (pixels.has_value())
    {
        settings.setValue("windowpixelx", pixels->x);
        settings.setValue("windowpixely", pixels->y);
    }
    else
    {
        settings.removeValue("windowpixelx");
        settings.removeValue("windowpixely");
    }
}

void MainAppWindow::resized()
{
    currentLayoutId = getCurrentLayoutId();
    // The framework takes a display's new scale as the window moves, and gives it the size its pixels have
    // at that scale.
    followDisplayScaleLater();
}

void MainAppWindow::parentSizeChanged()
{
    MultiResolutionWindow::parentSizeChanged();
    if (desktopScales != nullptr)
        desktopScales->settleAgain();
    followDisplayScale();
}

void MainAppWindow::restorePosition()
{
    auto& settings = controller.getGlobalSettings();
    const juce::Point<int> centred(getX(), getY());
    const juce::Point<int> stored(settings.getIntValue("windowx", centred.x),
                                  settings.getIntValue("windowy", centred.y));

    juce::Array<juce::Rectangle<int>> usableAreas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        usableAreas.add(workAreaOf(display));

    setTopLeftPosition(chooseOnScreenPosition(stored, getWidth(), centred, usableAreas));
}

void MainAppWindow::restorePixelPlace()
{
    auto& settings = controller.getGlobalSettings();
    const juce::Point<int> stored(settings.getIntValue("windowx"), settings.getIntValue("windowy"));
    auto* peer = getPeer();
    if (peer != nullptr && getPosition() == stored && settings.containsKey("windowx") &&
        settings.containsKey("windowy") && settings.containsKey("windowpixelx") &&
        settings.containsKey("windowpixely"))
        placeOnPixel(*peer, {settings.getIntValue("windowpixelx"), settings.getIntValue("windowpixely")});
}

juce::Point<int> MainAppWindow::chooseOnScreenPosition(juce::Point<int> storedPosition, int width,
                                                       juce::Point<int> fallback,
                                                       const juce::Array<juce::Rectangle<int>>& usableAreas)
{
    const juce::Rectangle<int> topStrip(storedPosition.x, storedPosition.y, width, reachableStripHeight);
    for (const auto& area : usableAreas)
    {
        const auto reachable = area.getIntersection(topStrip);
        if (reachable.getWidth() >= juce::jmin(width, reachableStripWidth) &&
            reachable.getHeight() >= reachableStripHeight)
            return storedPosition;
    }
    return fallback;
}

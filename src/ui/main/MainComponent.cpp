/*
 * Builds the main window's content: a header with the edition logo, version text, page tabs, an
 * editor-mode tab, the update switch and Help, then the page area, then a tooltip line and a CPU
 * meter. Pages are made from ids; pageIds lists every entry, but only ids 2, 3, 4, 5 and 9 get
 * tabs, so every walk over both counts tabs separately. Startup shows the licence page until it is
 * accepted, then starts a 33 ms timer and opens the saved start page. An editor mode parks the
 * current page rather than deleting it, and currentPage and parkedPage are raw owning pointers
 * that are never deleted twice.
 */
#include "ui/main/MainComponent.h"

#include "app/TonverraInterface.h"
#include "core/ProductInfo.h"
#include "engine/TactusEngine.h"
#include "ui/dialogs/EULAComponent.h"
#include "ui/dialogs/TNUpdateChecker.h"
#include "ui/editors/NotewrightExamples.h"
#include "ui/help/HelpTargets.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/EditionLogo.h"
#include "ui/toolkit/QVLogoComponent.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNCPUUsageCompoenent.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNSwitchButton.h"
#include "ui/toolkit/TooltipComponent.h"

#include <cmath>

namespace
{
// Text on the dark header, as light as the labels of the essential page's sections.
const juce::Colour headerTextColour(0xffb0b0b0);

// Only the tabbed page ids have tooltips; any other id gets an empty string.
juce::String pageTooltip(int id)
{
    switch (id)
    {
    case 2:
        return "It's easy to get started. This page gives you all necessary setup options in one screen.";
    case 3:
        return "Advanced setup. All setup options in one screen.";
    case 4:
        return "Record Audio and MIDI";
    case 5:
        return "Compose and Record.";
    case 9:
        return "Use 3rd party instrument and effect plugins. Here you can add, remove and scan for plugins.";
    default:
        return {};
    }
}
} // namespace

// Three entries, so a tab row of Essentials, Advanced and Plugins, with page 2 as the default.
PageList PageList::standard()
{
    return {{{2, "Essentials"}, {3, "Advanced"}, {9, "Plugins"}}};
}

MainComponent::MainComponent(TonverraInterface* c, const PageList& pages)
    : TNComponent(PanelServices::archiveOf(c)), controller(c)
{
    updateChecker = std::make_unique<TNUpdateChecker>(resources, controller);

    tooltipLine = std::make_unique<TooltipComponent>();
    addAndMakeVisible(tooltipLine.get());
    versionLabel.reset(addLabel(getVersionText()));
    versionLabel->setColour(juce::Label::textColourId, headerTextColour);
    makerLogo = std::make_unique<QVLogoComponent>(resources, [] { openProductWebPage(); });
    addAndMakeVisible(makerLogo.get());
    makerLogo->setVisible(false);
    editionLogo.reset(addScalableSVG(getEditionLogoName(getProductKind())));
    // The meter gets -1 when there is no engine or no audio system.
    cpuMeter = std::make_unique<TNCPUUsageCompoenent>(
        resources, getProductName(),
        [this]
        {
            // Without an audio system nothing is measured.
            auto* engine = controller->getEngine();
            return engine != nullptr && engine->getAudioSystem() != nullptr ? engine->getCpuLoad() : -1.0f;
        });
    addAndMakeVisible(cpuMeter.get());

    // The first entry with a nonzero id becomes the default page while defaultPageId is still 0.
    for (const auto& entry : pages.entries)
    {
        addPageButton(entry.title, entry.id);
        if (defaultPageId == 0 && entry.id != 0)
            defaultPageId = entry.id;
    }

    editorModeTab.reset(addRadioButton(this, {}, {}));
    // A switch of the automatic check, and it looks like one: switching it on checks at once.
    updateToggle = std::make_unique<TNSwitchButton>("Check for Update",
                                                    "Enable/disable update check for latest version");
    updateToggle->addListener(this);
    addAndMakeVisible(updateToggle.get());
    // The "updatecheck" setting defaults to on; dontSendNotification keeps this from starting a
    // check during construction.
    updateToggle->setToggleState(controller->getGlobalSettings().getBoolValue("updatecheck", true),
                                 juce::dontSendNotification);
    helpButton.reset(addTextButton(this, "Help", "Get instructions on how to use " + getProductName()));

    startup();
}

MainComponent::~MainComponent()
{
    stopTimer();
    // A null first control removes the darkening bands of this window.
    highlightHelpTargets(nullptr, nullptr, nullptr, 0, {}, this);
    PanelServices::closeHelp(this);
    // The current page goes first; a parked page next, so neither outlives what it registered with.
    if (currentPage != parkedPage)
        delete currentPage;
    currentPage = nullptr;
    delete parkedPage;
    parkedPage = nullptr;
    while (!pageTabs.empty())
        pageTabs.pop_back();
    updateChecker.reset();
    observers.clear();
}

// Every id is recorded, but only the five tabbed ids add a tab, so pageTabs indices lag behind
// pageIds whenever an untabbed id comes first.
void MainComponent::addPageButton(const juce::String& title, int id)
{
    pageIds.push_back(id);
    if (id == 2 || id == 3 || id == 4 || id == 5 || id == 9)
        pageTabs.emplace_back(addRadioButton(this, title, pageTooltip(id)));
}

juce::String MainComponent::modeName(int id)
{
    static const char* const names[] = {"None",     "Startup",  "Essential", "Advanced", "Record",
                                        "Composer", "Rehersal", "Exposure",  "Other",    "Plugins"};
    // Ids 0 to 9 get a name; any other id is written as its number, such as "12".
    return id >= 0 && id < 10 ? names[id] : juce::String(id);
}

void MainComponent::startup()
{
    // The slot lists offer the examples from the first start; an example the user edited is kept.
    NotewrightExamples::writeMissingExamples(controller->getUserFolder("Notewright"));
    // startupMode makes showPageMode return at once until startFirstPage replaces it with
    // noneMode.
    pageMode = startupMode;
    if (controller->isLicenceAgreementAccepted())
    {
        continueStartup();
        return;
    }
    // The agreement page is deleted by the page switch that follows its acceptance, so the switch waits
    // until the page's button handler has returned.
    juce::Component::SafePointer<MainComponent> self(this);
    setPage(new EULAComponent(resources, controller,
                              [self]
                              {
                                  juce::MessageManager::callAsync(
                                      [self]
                                      {
                                          if (self != nullptr)
                                              self->continueStartup();
                                      });
                              }));
    controller->log("Show EULA");
}

void MainComponent::continueStartup()
{
    startFirstPage();
}

// noneMode differs from every page id, so the showPageMode call below always goes on to build the
// page. The timer then drives controller updates and user notices every 33 ms.
void MainComponent::startFirstPage()
{
    pageMode = noneMode;
    controller->enableRecognition();
    startTimer(33);
    showPageMode(controller->getGlobalSettings().getIntValue("startmode", defaultPageId));
}

// Help is closed before any page change. The outgoing page is deleted unless it is parked, and
// passing the current page again only re-shows it.
void MainComponent::setPage(TNComponent* page)
{
    PanelServices::closeHelp(this);
    if (currentPage != page)
    {
        auto* previous = currentPage;
        currentPage = page;
        if (previous != parkedPage)
            delete previous;
    }
    if (page != nullptr)
    {
        page->setVisible(true);
        addAndMakeVisible(page);
        page->toFront(false);
    }
    resized();
}

// Ids without a case give null, and the page area then stays empty.
TNComponent* MainComponent::createPage(int id)
{
    switch (id)
    {
    case essentialMode:
        return new SimpleControlComponent(this, controller);
    case advancedMode:
        return new AdvancedControlComponent(this, controller);
    case pluginsMode:
        return PanelServices::createPluginBrowser(this, controller);
    default:
        return nullptr;
    }
}

void MainComponent::showPageMode(int id)
{
    // The default page stands in for startupMode.
    if (id == startupMode)
        id = defaultPageId;
    editorModeTab->setVisible(false);
    // The editor-mode tab is hidden even when the call returns here.
    if (pageMode == startupMode || id == pageMode)
        return;
    previousPageMode = pageMode;
    pageMode = id;
    versionLabel->setText(getVersionText(), juce::dontSendNotification);
    PanelServices::closeHelp(this);
    auto* previous = currentPage;
    // currentPage is cleared before setPage, so setPage does not delete the page a second time.
    currentPage = nullptr;
    if (previous != parkedPage)
        delete previous;
    // Example: pageIds {2, 3, 9} and id 3 match at i = 1 with tab = 1, so pageTabs[1] is toggled.
    // An id not in the list leaves pageMode set with no page shown and the start mode unsaved.
    size_t tab = 0;
    for (size_t i = 0; i < pageIds.size(); ++i)
    {
        const bool hasTab = pageTabs.size() > tab && (pageIds[i] == 2 || pageIds[i] == 3 || pageIds[i] == 4 ||
                                                      pageIds[i] == 5 || pageIds[i] == 9);
        if (pageIds[i] == pageMode)
        {
            controller->getGlobalSettings().setValue("startmode", id);
            setPage(createPage(id));
            controller->log("Show " + modeName(id) + " Mode");
            if (hasTab)
                pageTabs[tab]->setToggleState(true, juce::dontSendNotification);
        }
        if (hasTab)
            ++tab;
    }
    resized();
}

// The current page leaves the child list but stays alive as the parked page; only an older parked
// page is deleted.
void MainComponent::showEditorMode(TNComponent* mode)
{
    if (currentPage != nullptr)
        removeChildComponent(currentPage);
    if (parkedPage != nullptr && parkedPage != currentPage)
        delete parkedPage;
    parkedPage = currentPage;
    currentPage = nullptr;
    setPage(mode);
    editorModeTab->setButtonText(mode != nullptr ? mode->getName() : juce::String());
    editorModeTab->setToggleState(true, juce::dontSendNotification);
    editorModeTab->setVisible(true);
    makerLogo->setVisible(false);
    previousPageMode = pageMode;
    pageMode = editorMode;
    resized();
}

void MainComponent::closeEditorMode()
{
    // Each observer is checked against the live set before it is told.
    const auto notified = observers; // an observer may leave the set while it is told
    for (auto* observer : notified)
        if (observers.count(observer) != 0)
            observer->editorModeClosed(currentPage);
    if (currentPage != nullptr)
        removeChildComponent(currentPage);
    // With no page shown before the editor, closing returns to the first listed page.
    if (previousPageMode == noneMode && !pageIds.empty())
        previousPageMode = pageIds.front();
    showPageMode(previousPageMode);
}

// The pending flag is used up by the first call whatever happens, and a check starts only when the
// switch is on and a dialog owner is given.
void MainComponent::startAutoUpdateCheck(juce::Component* dialogOwner)
{
    if (!updateToggle->getToggleState())
        autoUpdateCheckPending = false;
    if (autoUpdateCheckPending && dialogOwner != nullptr)
        updateChecker->startCheck(dialogOwner, false);
    autoUpdateCheckPending = false;
}

void MainComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff202020));
}

void MainComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    versionLabel->setFont(versionLabel->getFont().withHeight(24.0f).withStyle(juce::Font::plain));
    const int textWidth =
        juce::roundToInt(versionLabel->getFont().getStringWidthFloat(versionLabel->getText()));
    editionLogo->setTopLeftPosition(4, 4);
    editionLogo->setHeightKeepingAspect(24.0f);
    versionLabel->setBounds(editionLogo->getRight() + 4, 8, textWidth + 10, 24);
    makerLogo->setBounds(w / 2 - 95, 12, 190, 44);
    // Tabs are 102 wide at a step of 106: with three tabs the editor-mode tab starts at x = 322.
    int x = 4;
    for (auto& tab : pageTabs)
    {
        tab->setBounds(x, 36, 102, 24);
        x += 106;
    }
    // The editor mode's tab grows with a long mode name rather than cramming it.
    const float nameWidth = getLookAndFeel()
                                .getTextButtonFont(*editorModeTab, 24)
                                .getStringWidthFloat(editorModeTab->getButtonText());
    // The editor-mode tab is at least 102 wide, or the name's width plus 16 when that is more.
    editorModeTab->setBounds(x, 36, juce::jmax(102, (int)std::ceil(nameWidth) + 16), 24);
    const int switchWidth = juce::jmax(118, updateToggle->getWidthForHeight(24));
    updateToggle->setBounds(w - 4 - switchWidth, 36, switchWidth, 24);
    helpButton->setBounds(updateToggle->getX() - 74, 36, 70, 24);
    // The tooltip line ends before the CPU meter and its warning sign.
    tooltipLine->setBounds(4, h - 22, w - 78, 18);
    cpuMeter->setBounds(w - 70, h - 26, 66, 20);
    if (currentPage != nullptr)
    {
        // The page gets the area between the header and the tooltip line: 68 from the top, 28 from
        // the bottom, with a margin of 4 on each side.
        currentPage->setBounds(4, 68, w - 8, h - 96);
        currentPage->resized();
        currentPage->repaint();
    }
    // Layouts 3 to 5 hide the version text and the update switch.
    const bool smallLayout = currentLayoutId >= 3 && currentLayoutId <= 5;
    versionLabel->setVisible(!smallLayout);
    for (auto& tab : pageTabs)
        tab->setVisible(pageMode != startupMode);
    editorModeTab->setVisible(pageMode == editorMode);
    makerLogo->setVisible(pageMode != startupMode && !editorModeTab->isVisible());
    updateToggle->setVisible(!smallLayout && pageMode != startupMode);
    helpButton->setVisible(pageMode != startupMode);
}

void MainComponent::timerCallback()
{
    controller->update();
    showUserNotices();
}

// Runs on every change of parent, but shows notices only once the component has a parent.
void MainComponent::parentHierarchyChanged()
{
    // What went wrong before there was a window (an unreadable settings file) is told once there is one.
    if (getParentComponent() != nullptr)
        showUserNotices();
}

void MainComponent::showUserNotices()
{
    // takeUserNotices hands over the pending notices, so each one is shown only once.
    for (const auto& notice : controller->takeUserNotices())
        PanelServices::showMessage(notice.title, notice.text, this);
}

void MainComponent::buttonClicked(juce::Button* button)
{
    size_t tab = 0;
    for (size_t i = 0; i < pageIds.size() && tab < pageTabs.size(); ++i)
    {
        const int id = pageIds[i];
        if (!(id == 2 || id == 3 || id == 4 || id == 5 || id == 9))
            continue;
        if (button == pageTabs[tab].get())
        {
            showPageMode(id);
            return;
        }
        ++tab;
    }
    if (button == updateToggle.get())
    {
        // A check starts only when the switch is turned on and no check is pending; the new state
        // is saved either way.
        if (updateToggle->getToggleState() && !updateChecker->isCheckPending())
            updateChecker->startCheck(this, true);
        controller->getGlobalSettings().setValue("updatecheck", updateToggle->getToggleState());
    }
    else if (button == helpButton.get() && currentPage != nullptr)
        currentPage->showHelp();
}

void openProductWebPage()
{
    // The page address is the maker address, a slash and the product name in lower case with
    // spaces as hyphens: "Two Words" becomes "two-words".
    PanelServices::openWebPage(juce::String(TNUpdateChecker::defaultMakerAddress) + "/" +
                               getProductName().toLowerCase().replace(" ", "-"));
}

void drawDrawableStretched(juce::Graphics& g, juce::Drawable& d, float x, float y, float w, float h,
                           float opacity)
{
    // stretchToFit fills the rectangle without keeping the drawable's aspect ratio.
    d.drawWithin(g, {x, y, w, h}, juce::RectanglePlacement::stretchToFit, opacity);
}

juce::String makeNoneItemText()
{
    // Only the word "none" goes through the translation lookup; the angle brackets around it are
    // fixed.
    return "<< " + TRANS("none") + " >>";
}

// The main component's start-up sequence, heartbeat, page switches, editor modes and update check.

#include "app/update/LoopbackHttpServer.h"
#include "support/LayoutCheck.h"
#include "ui/dialogs/MessageOverlay.h"
#include "ui/dialogs/TNUpdateChecker.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/ProjectManagerComponent.h"
#include "ui/toolkit/QVLogoComponent.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSwitchButton.h"

// Adds nothing to MainUiTest, so each test here uses its helpers directly and calls start itself,
// choosing the shell and agreement state it needs.
class MainComponentTest : public MainUiTest
{
};

TEST_F(MainComponentTest, WithoutAcceptedAgreementNoPageNoTabsAndNoHeartbeat)
{
    // With false as the second argument the licence agreement counts as unaccepted, which keeps
    // the component in startupMode with no heartbeat, tabs, help or update toggle.
    start(TonverraInterface::Shell::standalone, false);
    auto main = makeMain();
    EXPECT_EQ(main->getPageMode(), MainComponent::startupMode);
    EXPECT_FALSE(main->isHeartbeatRunning());
    EXPECT_EQ(dynamic_cast<SimpleControlComponent*>(main->getCurrentPage()), nullptr);
    for (int i = 0; i < main->getNumPageTabs(); ++i)
        EXPECT_FALSE(main->getPageTab(i)->isVisible());
    EXPECT_FALSE(main->getHelpButton()->isVisible());
    EXPECT_FALSE(main->getUpdateToggle()->isVisible());
    EXPECT_TRUE(fixture->logLines().contains("Show EULA"));

    // Accepting (what the agreement page does) starts the first page and the heartbeat.
    controller().acceptLicenceAgreement();
    // Accepting on the controller alone does not move the page; continueStartup is what builds the
    // essential page, shows the first tab and starts the heartbeat.
    main->continueStartup();
    EXPECT_TRUE(main->isHeartbeatRunning());
    EXPECT_NE(dynamic_cast<SimpleControlComponent*>(main->getCurrentPage()), nullptr);
    EXPECT_TRUE(main->getPageTab(0)->isVisible());
}

TEST_F(MainComponentTest, AcceptedAgreementShowsTheEssentialPageAndTheHeartbeatDrivesTheController)
{
    for (auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        SCOPED_TRACE(shell == TonverraInterface::Shell::plugin ? "plug-in" : "standalone");
        start(shell);
        auto main = makeMain();
        EXPECT_EQ(main->getPageMode(), MainComponent::essentialMode);
        EXPECT_NE(dynamic_cast<SimpleControlComponent*>(main->getCurrentPage()), nullptr);
        EXPECT_TRUE(main->getPageTab(0)->getToggleState());
        EXPECT_TRUE(main->isHeartbeatRunning());
        // The stored start mode is the page id; 2 is what the essential page writes, as 3 is what
        // the advanced tab writes in the tab test below.
        EXPECT_EQ(controller().getGlobalSettings().getIntValue("startmode"), 2);
        EXPECT_EQ(controller().getPolyphony(), 5) << "the essential page runs 5 voices";

        // The tabs sit 106 apart from x 4, the editor-mode tab after them.
        EXPECT_EQ(main->getPageTab(0)->getX(), 4);
        EXPECT_EQ(main->getPageTab(1)->getX(), 110);
        EXPECT_EQ(main->getPageTab(2)->getX(), 216);
        EXPECT_EQ(main->getEditorModeTab()->getX(), 322);
        EXPECT_EQ(main->getCurrentPage()->getBounds(), juce::Rectangle<int>(4, 68, 944, 594));

        // The component goes before the fixture, so the next loop's start begins from a fresh
        // fixture with no component left from the other shell.
        main.reset();
        fixture.reset();
    }
}

TEST_F(MainComponentTest, TheHeartbeatRunsTheControllersDeferredWork)
{
    start();
    ASSERT_TRUE(controller().createProject("Bass Line", false));
    auto main = makeMain();
    main->showPageMode(3); // program changes select projects while the advanced page is up
    controller().handleProgramChange(0);
    EXPECT_EQ(controller().getCurrentProjectName(), "Default") << "the load waits for the heartbeat";
    EXPECT_TRUE(pumpUntil([&] { return controller().getCurrentProjectName() == "Bass Line"; }, 3000));
}

TEST_F(MainComponentTest, AProgramChangeFlashesTheProjectNameAndRefreshesTheAdvancedSections)
{
    start();
    auto& c = controller();
    ASSERT_TRUE(c.createProject("Bass Line", false));
    ASSERT_TRUE(c.loadProject("Bass Line", true));
    // The polyphony is set while "Bass Line" is loaded, so it belongs to that project; loading
    // "Default" afterwards leaves the page polyphonic, and the later monophonic toggle can only
    // come from the refresh.
    c.setPolyphony(1); // the project "Bass Line" plays monophonic
    ASSERT_TRUE(c.loadProject("Default", true));
    auto main = makeMain();
    main->showPageMode(3);
    auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->basicsSection->polyphonicButton->getToggleState());

    c.handleProgramChange(0);
    // The overlay is checked before any pumping, so the project name shows at once, ahead of the
    // load the heartbeat carries out later.
    EXPECT_TRUE(page->messageOverlay->isVisible());
    EXPECT_EQ(page->messageOverlay->getMessageText(), "Bass Line");
    ASSERT_TRUE(pumpUntil([&] { return c.getCurrentProjectName() == "Bass Line"; }, 3000));
    EXPECT_TRUE(page->basicsSection->monophonicButton->getToggleState());
    EXPECT_EQ(page->projectSection->projectList->getText(), "Bass Line");
}

TEST_F(MainComponentTest, TabsSwitchPagesAndTheLastPageIsRemembered)
{
    start();
    auto main = makeMain();
    // With a synchronous notification the tab switches pages before setToggleState returns, so the
    // checks below need no pumping.
    main->getPageTab(1)->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(main->getPageMode(), MainComponent::advancedMode);
    EXPECT_NE(dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage()), nullptr);
    EXPECT_EQ(controller().getGlobalSettings().getIntValue("startmode"), 3);
    EXPECT_TRUE(fixture->logLines().contains("Show Advanced Mode"));

    // The same id again changes nothing.
    auto* page = main->getCurrentPage();
    // 3 is the id of the page already showing, so the page object must stay the same one.
    main->showPageMode(3);
    EXPECT_EQ(main->getCurrentPage(), page);

    main.reset();
    // A second component with the same controller reads the stored start mode 3 and opens on the
    // advanced page.
    auto again = makeMain();
    EXPECT_EQ(again->getPageMode(), MainComponent::advancedMode) << "the stored start mode";
    again->showPageMode(2);
    EXPECT_EQ(again->getPreviousPageMode(), MainComponent::advancedMode);
    EXPECT_TRUE(fixture->logLines().contains("Close Advanced Control"));
}

TEST_F(MainComponentTest, AnEditorModeParksThePageUntilTheNextEditorMode)
{
    start();
    auto main = makeMain();
    // The SafePointer turns null once the page is deleted, which is how the test later sees the
    // parked page go.
    juce::Component::SafePointer<TNComponent> firstPage(main->getCurrentPage());

    struct Closing : MainComponentObserver
    {
        void editorModeClosed(TNComponent* closing) override { closed.push_back(closing); }
        std::vector<TNComponent*> closed;
    } observer;
    main->addObserver(&observer);

    // The observer must get back this very pointer when the mode closes, which the check on
    // closed[0] compares.
    auto* mode = new TNComponent(nullptr);
    mode->setName("Sensitivity");
    main->showEditorMode(mode);
    EXPECT_EQ(main->getPageMode(), MainComponent::editorMode);
    EXPECT_EQ(main->getEditorModeTab()->getButtonText(), "Sensitivity");
    EXPECT_TRUE(main->getEditorModeTab()->isVisible());
    EXPECT_EQ(main->getParkedPage(), firstPage.getComponent());
    EXPECT_FALSE(firstPage->isShowing());

    main->closeEditorMode();
    ASSERT_EQ(observer.closed.size(), 1u);
    EXPECT_EQ(observer.closed[0], mode);
    EXPECT_EQ(main->getPageMode(), MainComponent::essentialMode);
    EXPECT_NE(firstPage.getComponent(), nullptr) << "the parked page lives on";
    // Closing makes a new page of the previous mode instead of bringing back the parked one, which
    // stays alive but unused.
    EXPECT_NE(main->getCurrentPage(), firstPage.getComponent()) << "a new page of the previous mode";

    // Showing another editor mode deletes the page parked by the first one.
    main->showEditorMode(new TNComponent(nullptr));
    EXPECT_EQ(firstPage.getComponent(), nullptr) << "the next editor mode deletes the parked page";
    // The observer lives on the stack, so it is removed before the test leaves and it goes out of
    // scope.
    main->removeObserver(&observer);
}

TEST_F(MainComponentTest, TheFirstPageStartsOneAutomaticUpdateCheck)
{
    // The loopback server gives the same canned reply to every request and counts them, so the
    // test can tell how many checks ran.
    LoopbackHttpServer server;
    server.respond(200, "1.0.0;a;b");
    // The third argument true lets the automatic check run; the next test leaves it out and sees
    // no request at all.
    start(TonverraInterface::Shell::standalone, true, true);
    // The URL is set before makeMain because the check starts when the component shows its first
    // page.
    controller().setProjectValue("updateurl", server.url());
    auto main = makeMain();
    // Waiting until the checker is no longer pending as well as for the request means the later
    // count cannot be overtaken by a check still in flight.
    ASSERT_TRUE(pumpUntil(
        [&] { return server.getRequestCount() == 1 && !main->getUpdateChecker().isCheckPending(); }, 5000));

    // A page switch must not start a second automatic check; 200 ms of pumping gives a stray
    // request time to arrive.
    main->showPageMode(3);
    pumpFor(200);
    EXPECT_EQ(server.getRequestCount(), 1) << "one automatic check per main component";

    // The toggle starts a check of the user's.
    main->getUpdateToggle()->setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(controller().getGlobalSettings().getBoolValue("updatecheck", true));
    main->getUpdateToggle()->setToggleState(true, juce::sendNotificationSync);
    ASSERT_TRUE(pumpUntil(
        [&] { return server.getRequestCount() == 2 && !main->getUpdateChecker().isCheckPending(); }, 5000));
}

TEST_F(MainComponentTest, WithTheToggleOffNoCheckStarts)
{
    LoopbackHttpServer server;
    server.respond(200, "1.0.1;a;b");
    start();
    controller().setProjectValue("updateurl", server.url());
    auto main = makeMain();
    // 300 ms gives any check time to reach the server; none may, and only the log shows the URL
    // was read.
    pumpFor(300);
    EXPECT_EQ(server.getRequestCount(), 0);
    EXPECT_TRUE(fixture->logLines().contains("Update URL: " + server.url()));
}

TEST_F(MainComponentTest, TheMakerLogoOpensTheProductPage)
{
    start();
    openProductWebPage();
    // openedPages holds each page the call asked to open, so the comparison demands exactly one
    // request, for the product page.
    EXPECT_EQ(openedPages, juce::StringArray("https://quorvane.example/tonverra"));
}

namespace
{
// The strongest contrast against the background that any pixel in the area shows.
double strongestContrast(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Starting at 1.0 means an empty area, or one matching the background, returns 1.0, below
    // every threshold the tests ask for.
    double best = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax(best, contrast(image.getPixelAt(x, y), background));
    return best;
}

template <typename T> T* childOf(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}
} // namespace

// The header's product name, version and maker logo read clearly on the dark header; the maker logo is
// a link and looks like one under the pointer.
TEST_F(MainComponentTest, TheHeaderReadsClearly)
{
    start();
    auto main = makeMain(960, 690);
    const auto image = snapshot(*main);
    // The snapshot is judged against this opaque dark grey, taken as the header's colour under the
    // texts.
    const juce::Colour header(0xff202020);

    auto* name = childOf<ScalableSVG>(*main);
    ASSERT_NE(name, nullptr);
    // The product's name stands right of the edition's square mark.
    const auto nameArea = name->getBounds().withTrimmedLeft(name->getHeight());
    EXPECT_GE(strongestContrast(image, nameArea, header), 7.0);

    juce::Label* version = nullptr;
    // The version label is found by its text; should several match, the last one found is used.
    for (auto* child : main->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getText() == "1.0.0")
            version = label;
    ASSERT_NE(version, nullptr);
    EXPECT_GE(strongestContrast(image, version->getBounds(), header), 7.0);

    auto* maker = childOf<QVLogoComponent>(*main);
    ASSERT_NE(maker, nullptr);
    ASSERT_TRUE(maker->isVisible());
    // The logo is held to 4.5 rather than the 7.0 asked of the name and version.
    EXPECT_GE(strongestContrast(image, maker->getBounds(), header), 4.5);
    EXPECT_EQ(maker->getLogoButton()->getMouseCursor(),
              juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*main, scale).getClippedImage(juce::Rectangle<int>(0, 0, 960, 64) * scale),
                      scale > 1.0f ? "@2x" : "@1x");
}

// Every section of the advanced page lies within the page, in the standalone's window and in the
// plug-in's smaller editor, and the rows of one band end together.
TEST_F(MainComponentTest, TheAdvancedPageFitsBothWindows)
{
    struct Window
    {
        TonverraInterface::Shell shell;
        int layout, width, height;
    };
    for (const auto& w : {Window{TonverraInterface::Shell::standalone, 1, 960, 690},
                          Window{TonverraInterface::Shell::plugin, 2, 960, 562}})
    {
        SCOPED_TRACE(w.height);
        // The layout id is set before start and makeMain, as LayoutLooks' SetUp also does for each
        // flavour.
        currentLayoutId = w.layout;
        start(w.shell);
        auto main = makeMain(w.width, w.height);
        main->showPageMode(MainComponent::advancedMode);
        auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
        ASSERT_NE(page, nullptr);
        // The advanced page has nine holders in three rows of three, each of which must lie wholly
        // inside the page.
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(page->getLocalBounds().contains(page->getHolder(i).getBounds()))
                << "holder " << i << " " << page->getHolder(i).getBounds().toString();
        // The project section is null in the plug-in flavour, so it is checked only where it
        // exists.
        if (page->projectSection != nullptr)
        {
            EXPECT_TRUE(page->getLocalBounds().contains(page->projectSection->getBounds()))
                << page->projectSection->getBounds().toString();
        }
        for (int row = 0; row < 3; ++row)
        {
            EXPECT_EQ(page->getHolder(row * 3).getX(), 0);
            for (int i = 1; i < 3; ++i)
            {
                EXPECT_EQ(page->getHolder(row * 3 + i).getHeight(), page->getHolder(row * 3).getHeight());
                // Each holder starts 4 pixels after the one to its left, e.g. holder 4 at holder
                // 3's right edge plus 4; every row's first holder sits at x 0.
                EXPECT_EQ(page->getHolder(row * 3 + i).getX(),
                          page->getHolder(row * 3 + i - 1).getRight() + 4);
            }
        }
        main.reset();
        fixture.reset();
    }
}

// "Check for Update" switches the automatic check on and off, and looks like the switch it is: a light
// at its left is lit while the check is on and dark while it is off, beside the whole caption.
TEST_F(MainComponentTest, TheUpdateCheckLooksLikeTheSwitchItIs)
{
    start();
    auto main = makeMain(960, 690);
    auto* toggle = main->getUpdateToggle();
    const auto bounds = toggle->getBounds();
    // The light is probed 12 pixels in from the toggle's left edge, at its vertical centre.
    const juce::Point<int> light(bounds.getX() + 12, bounds.getCentreY());
    // dontSendNotification keeps these state changes from reaching the listener that stores the
    // setting and starts a check.
    toggle->setToggleState(true, juce::dontSendNotification);
    const auto on = probe(snapshot(*main), light.x, light.y);
    toggle->setToggleState(false, juce::dontSendNotification);
    const auto off = probe(snapshot(*main), light.x, light.y);
    EXPECT_GT(on.getBrightness(), 0.6f) << on.toDisplayString(true);
    EXPECT_LT(off.getBrightness(), 0.25f) << off.toDisplayString(true);
    // An empty description means the layout check found nothing on the whole component.
    EXPECT_EQ(LayoutCheck::describe(LayoutCheck::findings(*main)), juce::String());
    for (bool state : {true, false})
    {
        toggle->setToggleState(state, juce::dontSendNotification);
        for (float scale : {1.0f, 2.0f})
            writeSnapshot(
                snapshot(*main, scale).getClippedImage(juce::Rectangle<int>(600, 30, 360, 36) * scale),
                juce::String(state ? "-on" : "-off") + (scale > 1.0f ? "@2x" : "@1x"));
    }
}

// The hints of the essential page's plug-in lists name the Plugins page's button by its caption.
TEST_F(MainComponentTest, PluginListHintsNameAButtonOfThePluginsPage)
{
    start();
    auto main = makeMain(960, 690);
    main->showPageMode(MainComponent::essentialMode);
    auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    // The hints are copied as strings before the page switch, since the switch may replace the
    // essential page and its lists.
    const auto hints = juce::StringArray{page->instrumentList->comboBox->getTooltip(),
                                         page->effectList->comboBox->getTooltip()};
    main->showPageMode(MainComponent::pluginsMode);
    ASSERT_NE(main->getCurrentPage(), nullptr);
    juce::StringArray captions;
    // Held in a std::function so the lambda can call itself and walk every descendant of the
    // plug-ins page.
    std::function<void(juce::Component&)> collect = [&](juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::TextButton*>(&c))
            captions.add(button->getButtonText());
        for (auto* child : c.getChildren())
            collect(*child);
    };
    collect(*main->getCurrentPage());
    for (const auto& hint : hints)
    {
        // Takes the text between the first two single quotes, e.g. a hint naming 'Scan' gives
        // Scan, which must match some button's caption.
        const auto named =
            hint.fromFirstOccurrenceOf("'", false, false).upToFirstOccurrenceOf("'", false, false);
        EXPECT_TRUE(captions.contains(named)) << named << " is not among " << captions.joinIntoString(", ");
    }
}

#pragma once

#include "app/ControllerTestSupport.h"
#include "app/resources/ResourceArchive.h"
#include "support/GuiTestSupport.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNLookAndFeel.h"

// A started controller of either flavour in a temporary home, the program's look and feel as the
// framework default, no update check (the toggle is stored off unless a test points the checker at a
// loopback server) and a web-page opener that only records.
class MainUiTest : public GuiTest
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
        PanelServices::webPageOpener() = [this](const juce::String& address)
        {
            openedPages.add(address);
        };
        PanelServices::shownMessages().clear();
        currentLayoutId = 1;
    }

    void TearDown() override
    {
        fixture.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        currentLayoutId = 0;
    }

    // Builds and starts the controller; the agreement accepted unless told otherwise.
    TonverraInterface& start(TonverraInterface::Shell shell = TonverraInterface::Shell::standalone,
                             bool acceptAgreement = true, bool updateCheck = false)
    {
        // The controller before goes first: its worker threads read the environment a new home changes.
        fixture.reset();
        fixture = std::make_unique<ControllerFixture>(shell);
        fixture->controller->getGlobalSettings().setValue("updatecheck", updateCheck);
        fixture->start(acceptAgreement);
        return *fixture->controller;
    }

    TonverraInterface& controller() { return *fixture->controller; }

    std::unique_ptr<MainComponent> makeMain(int width = 952, int height = 690)
    {
        auto main = std::make_unique<MainComponent>(fixture->controller.get(), PageList::standard());
        main->setSize(width, height);
        return main;
    }

    static constexpr juce::uint32 primary = 0xff682941, secondary = 0xffa64165;
    ResourceArchive archive{juce::Colour(primary), juce::Colour(secondary)};
    TNLookAndFeel lookAndFeel{&archive};
    std::unique_ptr<ControllerFixture> fixture;
    juce::StringArray openedPages;
};

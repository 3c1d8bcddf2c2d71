/*
 * Checks the licence page: its fixed layout at the standalone size, the licence text it shows, and
 * what happens when the user accepts. Accepting must store the accepted version before the
 * continuation callback runs, and destroying the page must log its closing. The layout test passes
 * no controller and no callback, so only geometry and widget settings are under test.
 */
#include "ui/dialogs/EULAComponent.h"

#include "app/ControllerTestSupport.h"
#include "ui/dialogs/LicenceAgreementText.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/ToolkitFixture.h"

class EULAComponentTest : public ToolkitTest
{
};

TEST_F(EULAComponentTest, LaysOutLogoTextAndButtonOnAStandalonePage)
{
    EULAComponent page(&archive, nullptr, {});
    page.setSize(960, 690);
    // At 960 wide the logo is centred: (960 - 384) / 2 = 288, and its width 384 is 0.4 of 960.
    EXPECT_EQ(page.getLogo()->getX(), 288);
    EXPECT_EQ(page.getLogo()->getY(), 10);
    EXPECT_EQ(page.getLogo()->getWidth(), 384);
    // The text fills the width less 20 on each side (960 - 2 x 20 = 920), and the button sits 20
    // below the text's bottom: 168 + 417 + 20 = 605.
    EXPECT_EQ(page.getAgreementText()->getBounds(), juce::Rectangle<int>(20, 168, 920, 417));
    // The button is centred too: (960 - 200) / 2 = 380.
    EXPECT_EQ(page.getAcceptButton()->getBounds(), juce::Rectangle<int>(380, 605, 200, 25));
    EXPECT_EQ(page.getAcceptButton()->getButtonText(), "I Accept the Terms");
    EXPECT_EQ(page.getAcceptButton()->getTooltip(), "Accept EULA");
    EXPECT_FALSE(page.getAgreementText()->isEnabled()) << "shown, not editable";
    EXPECT_TRUE(page.getAgreementText()->isMultiLine());

    writeSnapshot(snapshot(page));
}

TEST_F(EULAComponentTest, TextNamesTheProductInItsFirstLineAndStatesTheLicence)
{
    const auto text = licenceAgreementText("Grumbell");
    EXPECT_TRUE(text.upToFirstOccurrenceOf("\n", false, false).contains("\"Grumbell\""));
    EXPECT_TRUE(text.contains("GNU General Public License"));
    EXPECT_TRUE(text.contains("version 3"));
    EXPECT_TRUE(text.contains("any later version"));
    EXPECT_TRUE(text.containsIgnoreCase("without warranty"));
}

TEST_F(EULAComponentTest, AcceptStoresTheVersionThenContinuesAndClosingIsLogged)
{
    ControllerFixture fixture;
    fixture.start(false);
    auto& controller = *fixture.controller;
    // The fixture starts with no accepted licence, so it is the click below that sets it.
    ASSERT_FALSE(controller.isLicenceAgreementAccepted());

    bool acceptedWhenContinued = false;
    int continued = 0;
    auto page = std::make_unique<EULAComponent>(&archive, &controller,
                                                [&]
                                                {
                                                    ++continued;
                                                    // This is read inside the callback, so it records
                                                    // the state at the moment start-up continues, not
                                                    // afterwards.
                                                    acceptedWhenContinued =
                                                        controller.isLicenceAgreementAccepted();
                                                });
    page->setSize(960, 690);
    page->getAcceptButton()->triggerClick();
    // Lets queued messages run, so any asynchronous work the click started has finished before the
    // checks.
    pumpFor(30);

    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(acceptedWhenContinued) << "the version is stored before the start-up goes on";
    EXPECT_EQ(controller.getGlobalSettings().getValue("eula-standalone"), "1.0.0");
    EXPECT_NE(controller.getOutputRouteManager(), nullptr) << "the services started";

    EXPECT_FALSE(fixture.logLines().contains("Close EULA"));
    // The close line is written only on destruction, so it is absent before reset and is the
    // newest line after it.
    page.reset();
    EXPECT_EQ(fixture.logLines()[fixture.logLines().size() - 1], "Close EULA");
}

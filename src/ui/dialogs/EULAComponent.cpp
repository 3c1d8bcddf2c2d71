/*
 * The licence page lays out a logo, the agreement text and an accept button. Each part comes from
 * a TNComponent helper and is owned through a unique_ptr. Accepting records the acceptance through
 * the controller and then runs the start-up step it was given.
 */
#include "ui/dialogs/EULAComponent.h"

#include "app/TonverraInterface.h"
#include "core/ProductInfo.h"
#include "ui/dialogs/LicenceAgreementText.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNHeaderComponent.h"

EULAComponent::EULAComponent(ResourceArchive* archive, TonverraInterface* tonverra,
                             std::function<void()> next)
    : TNComponent(archive), controller(tonverra), continueStartup(std::move(next))
{
    titleHeader.reset(addHeader("End User License Agreement", nullptr));
    acceptButton.reset(addTextButton(this, "I Accept the Terms", "Accept EULA"));
    logo.reset(addScalableSVG("qvlogo"));
    agreementText.reset(
        addTextEditor(licenceAgreementText(getProductName()), 14, "End User License Agreement", false, true));
}

EULAComponent::~EULAComponent()
{
    if (controller != nullptr)
        controller->log("Close EULA");
    logo.reset();
    acceptButton.reset();
    agreementText.reset();
    titleHeader.reset();
}

void EULAComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffc8c8c8));
}

void EULAComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // For a width of 800, the logo is 320 wide at x 240, y 10.
    logo->setTopLeftPosition((int)((w - 0.4 * w) * 0.5), 10);
    logo->setWidthKeepingAspect((float)(0.4 * w));
    // For a width of 800 this is round(140.0) = 140. With a height of 600, the text is 355 high,
    // ending at 495, and the button sits at y 515.
    const int textTop = juce::roundToInt(w * 0.35 * 0.5);
    agreementText->setBounds(20, textTop, w - 40, h - textTop - 105);
    acceptButton->setBounds((w - 200) / 2, agreementText->getBottom() + 20, 200, 25);
}

void EULAComponent::buttonClicked(juce::Button* button)
{
    if (button != acceptButton.get())
        return;
    // The acceptance is recorded before start-up goes on; a null controller or an empty step is
    // skipped.
    if (controller != nullptr)
        controller->acceptLicenceAgreement();
    if (continueStartup)
        continueStartup();
}

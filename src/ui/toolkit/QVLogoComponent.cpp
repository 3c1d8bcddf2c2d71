/*
 * Shows the loaded logo as a drawable button that fills the component, dimmed to logoOpacity, and
 * runs the given callback when the button is clicked.
 */
#include "ui/toolkit/QVLogoComponent.h"

#include "app/resources/ResourceArchive.h"

QVLogoComponent::QVLogoComponent(ResourceArchive* archive, std::function<void()> openPage)
    : TNComponent(archive), openProductPage(std::move(openPage))
{
    logo = resources->loadSVG("qvlogo3");
    logoButton.reset(
        addDrawableButton(this, logo.get(), "Visit Quorvane on the web for news, updates and more"));
    logoButton->setAlpha(logoOpacity);
    logoButton->setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

QVLogoComponent::~QVLogoComponent() = default;

void QVLogoComponent::resized()
{
    logoButton->setBounds(getLocalBounds());
}

void QVLogoComponent::buttonClicked(juce::Button* button)
{
    // Acts only on its own button, and only when a callback was given; an empty function is never
    // called.
    if (button == logoButton.get() && openProductPage)
        openProductPage();
}

#pragma once

#include "ui/toolkit/TNComponent.h"

#include <functional>
#include <memory>

// The maker's logo, light on the dark header and quieter than the product's own controls, as a button
// that opens the product's web page; the pointer turns into a hand over it, as over a link.
//
// Threading: message thread only.
class QVLogoComponent : public TNComponent, public juce::Button::Listener
{
public:
    // openProductPage opens the product's page in the default browser.
    QVLogoComponent(ResourceArchive* resources, std::function<void()> openProductPage);
    ~QVLogoComponent() override;

    juce::DrawableButton* getLogoButton() const { return logoButton.get(); }

    static constexpr float logoOpacity = 0.7f;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

private:
    std::function<void()> openProductPage;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<juce::DrawableButton> logoButton;
};

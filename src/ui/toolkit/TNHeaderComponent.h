#pragma once

#include "ui/toolkit/TNComponent.h"

#include <memory>

// The title bar of sections and dialogs: a themed background, a light title and, when a listener is
// given, a help button at the right.
//
// Threading: message thread only.
class TNHeaderComponent : public TNComponent, public juce::Button::Listener
{
public:
    TNHeaderComponent(ResourceArchive* resources, const juce::String& title, TNHeaderListener* listener);
    ~TNHeaderComponent() override;

    // The title's width in the title font (bebas at 30), plus room for the margins and the help button.
    int getPreferredWidth() const;

    juce::Label* getTitleLabel() const { return titleLabel.get(); }
    juce::DrawableButton* getHelpButton() const { return helpButton.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    static constexpr int margin = 5;

private:
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::DrawableButton> helpButton;
    TNHeaderListener* listener;
};

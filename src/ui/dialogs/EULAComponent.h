#pragma once

#include "ui/toolkit/TNComponent.h"

#include <functional>
#include <memory>

class ScalableSVG;
class TNHeaderComponent;
class TonverraInterface;

// The page shown in place of the first page until the user has accepted the licence agreement of the
// running version: the maker's logo, the agreement text and one button. The button records the
// acceptance through the controller (which then starts its services) and then lets the main component
// go on with its start-up. The destructor writes "Close EULA" to the controller's log.
//
// Threading: message thread only.
class EULAComponent : public TNComponent, public juce::Button::Listener
{
public:
    /** continueStartup is the main component's next start-up step. */
    EULAComponent(ResourceArchive* resources, TonverraInterface* controller,
                  std::function<void()> continueStartup);
    ~EULAComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    ScalableSVG* getLogo() const { return logo.get(); }
    juce::TextEditor* getAgreementText() const { return agreementText.get(); }
    juce::TextButton* getAcceptButton() const { return acceptButton.get(); }

private:
    TonverraInterface* controller;
    std::function<void()> continueStartup;
    std::unique_ptr<TNHeaderComponent> titleHeader; // made but never sized, so never seen
    std::unique_ptr<juce::TextButton> acceptButton;
    std::unique_ptr<ScalableSVG> logo;
    std::unique_ptr<juce::TextEditor> agreementText;
};

#pragma once

#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

class TNHeaderComponent;

// "Plugin Status": the plug-in's instance and host names and the host's audio set-up, with a warning for a
// block longer than 6 ms or an unusual sample rate. A rate the recogniser does not work at is said in two
// more rows, with the rates it does work at. The plug-in polls the host's values every 33 ms and formats
// text only when one changed.
//
// Threading: message thread; the host audio values are single numbers the host's threads write.
class PluginStatusComponent : public SectionComponent, private juce::Timer, public TNHeaderListener
{
public:
    explicit PluginStatusComponent(TonverraInterface* controller);
    ~PluginStatusComponent() override;

    // One poll, as the timer takes it.
    void update();

    void resized() override;
    void helpButtonClicked() override;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> instanceLabel, instanceValue, hostLabel, hostValue, inputsLabel, inputsValue,
        audioLabel, audioValue, rateProblem, rateAdvice;
    std::unique_ptr<juce::ImageComponent> rateWarning, bufferWarning;

private:
    void timerCallback() override { update(); }

    void showRate();

    const juce::String highRateTooltip;
    int shownInputs = 0, shownBlockSize = 0;
    double shownRate = 0.0;
};

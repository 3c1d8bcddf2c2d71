#pragma once

#include "app/TonverraInterface.h"
#include "ui/main/MainComponent.h"
#include "ui/sections/SectionComponent.h"

class PluginListManager;
class TNHeaderComponent;
class TNList;
class TNMeterSlider;

// What the instrument and the effect output sections share: the channel's gain on a slider that is also
// its output meter, the plug-in and program lists of the kind, and the "Show" button. The two sections
// differ only in their texts, their setting key and code, and what "Show" opens.
//
// Threading: message thread; controlChangedByMidi may come on a host's thread under the message-manager lock.
// The hosted processor's output level is a single number the audio thread writes; it is read without a lock.
class OutputSectionComponent : public SectionComponent,
                               public juce::Button::Listener,
                               public juce::Slider::Listener,
                               public MainComponentObserver,
                               public juce::ComponentListener,
                               private juce::Timer,
                               public TonverraInterface::ControlObserver,
                               public TNHeaderListener
{
public:
    struct Texts
    {
        const char *title, *kindLabel, *gainTip, *listTip, *programTip, *showTip, *gainKey, *helpTitle;
        int gainCode, gainHelpPage, listHelpPage;
    };

    OutputSectionComponent(MainComponent* main, TonverraInterface* controller, bool instrument,
                           const Texts& texts);
    ~OutputSectionComponent() override;

    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void editorModeClosed(TNComponent* closing) override;
    void controlChangedByMidi(int code, float value) override;
    void helpButtonClicked() override;
    // One meter update, as the timer takes it.
    void updateMeter();

    PluginListManager* getListManager() const { return listManager.get(); }

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> gainLabel, kindLabel, programLabel;
    std::unique_ptr<TNMeterSlider> gainSlider;
    std::unique_ptr<TNList> pluginList, programList;
    std::unique_ptr<juce::TextButton> showButton;

protected:
    void reloadPlugins();
    void setGainFromSettings();
    float storedGain();

    MainComponent* const main;
    const bool instrument;
    const Texts texts;
    std::unique_ptr<PluginListManager> listManager;

private:
    void timerCallback() override { updateMeter(); }
};

// "Instrument Output": the instrument channel; "Show" opens the editor mode of a built-in instrument.
class InstrumentOutputComponent : public OutputSectionComponent
{
public:
    InstrumentOutputComponent(MainComponent* main, TonverraInterface* controller);

    void refreshFromSettings();
    void buttonClicked(juce::Button* button) override;
};

// "Amp / Effect Output": the effect channel; "Show" opens the plug-in's own editor window.
class EffectOutputComponent : public OutputSectionComponent
{
public:
    EffectOutputComponent(MainComponent* main, TonverraInterface* controller);

    void refreshFromSettings();
    void buttonClicked(juce::Button* button) override;
};

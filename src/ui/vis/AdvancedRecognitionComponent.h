#pragma once

#include "recognition/RecognitionPreset.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

#include <memory>
#include <vector>

class MainComponent;
class RecognitionPresetManager;
class SensitivitySlider;
class TNHeaderComponent;
class TNNotesComponent;

// The editor mode of one recognition preset's master sensitivity and of the sensitivities of the 48
// pitches from its lowest note up. Each pitch has a slider over its live level and an ON/OFF toggle;
// switched-off pitches lie on the straight line between their nearest switched-on neighbours. Every
// change reaches the recogniser at once; Save (or Close) stores the edited preset, Cancel the preset as
// it was when the editor opened. A built-in preset keeps its curve: only its master sensitivity moves.
// For user presets the first and the last pitch stay switched on, so every switched-off pitch lies
// between two switched-on ones.
//
// Threading: message thread only.
class AdvancedRecognitionComponent : public SectionComponent,
                                     public juce::Button::Listener,
                                     public juce::Slider::Listener,
                                     public TNHeaderListener
{
public:
    static constexpr int pitchCount = 48;

    AdvancedRecognitionComponent(MainComponent* main, TonverraInterface* controller,
                                 const RecognitionPreset& preset);
    ~AdvancedRecognitionComponent() override;

    void resized() override;
    void showHelp() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void helpButtonClicked() override;

    // Brings every switched-off pitch next to pitch i onto the line between i and its nearest switched-on
    // neighbours.
    void interpolateFrom(int i);

    const RecognitionPreset& getWorkingPreset() const { return working; }
    SensitivitySlider& getMasterSlider() { return *masterSlider; }
    SensitivitySlider& getPitchSlider(int i) { return *pitchSliders[(size_t)i]; }
    juce::TextButton& getToggle(int i) { return *toggles[(size_t)i]; }
    /** "Save" for user presets, "Close" for built-in ones. */
    juce::TextButton& getCloseButton() { return *closeButton; }
    juce::TextButton* getCancelButton() { return cancelButton.get(); }
    juce::TextButton* getDefaultsButton() { return defaultsButton.get(); }

private:
    bool hasEntry(int i) const;
    bool isOn(int i) const;
    float curve(int i) const;
    void setCurve(int i, float value);
    void setSliderQuietly(int i);
    void storeAndClose(const RecognitionPreset& preset);

    MainComponent* const main;
    RecognitionPresetManager* const presets;
    RecognitionPreset initial, working;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> masterLabel, presetLabel, builtInLabel;
    std::unique_ptr<SensitivitySlider> masterSlider;
    std::unique_ptr<TNNotesComponent> lowNotes, highNotes;
    std::vector<std::unique_ptr<SensitivitySlider>> pitchSliders;
    std::vector<std::unique_ptr<juce::TextButton>> toggles;
    std::unique_ptr<juce::TextButton> closeButton, cancelButton, defaultsButton;
};

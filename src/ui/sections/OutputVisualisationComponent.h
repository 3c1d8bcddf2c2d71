#pragma once

#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

class PolyTuneVisualization;
class TNHeaderComponent;
class TNNotesComponent;
class WaveformVisualization;

// "Output Visualisation": the note buttons and either the waveform or the polyphonic tuner, chosen with
// "Wave Form", "Poly Tuner" or "None" and remembered in the project setting "visualisation". "None" stops
// the visible view and the note buttons from updating, to save processor time.
//
// Threading: message thread only.
class OutputVisualisationComponent : public SectionComponent,
                                     public juce::Button::Listener,
                                     public TNHeaderListener
{
public:
    explicit OutputVisualisationComponent(TonverraInterface* controller);
    ~OutputVisualisationComponent() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void helpButtonClicked() override;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<WaveformVisualization> waveform;
    std::unique_ptr<TNNotesComponent> notes;
    std::unique_ptr<PolyTuneVisualization> tuner;
    std::unique_ptr<juce::TextButton> tunerButton, waveButton, noneButton;
};

#pragma once

#include "hosting/VSTHostProcessor.h"
#include "ui/editors/LuaEditorAbstractMode.h"
#include "ui/toolkit/TNListeners.h"

class LuaAPI;
class SamplerSynth;
class SpectrumComponent;

// The editor of the pad instrument's scripts (folder "Lucoder"): applying a script asks it for one
// magnitude spectrum per note, turns them into pad sounds and gives the bank to the hosted sample
// player. Under the editor the last spectrum is shown.
//
// Threading: message thread only; the bank is installed through the sample player's own lock.
class LucoderEditorMode : public LuaEditorAbstractMode, public TNListListener, public juce::Slider::Listener
{
public:
    LucoderEditorMode(MainComponent* mainComponent, TonverraInterface& controller,
                      VSTHostProcessor::Ptr hostedProcessor);
    ~LucoderEditorMode() override;

    void resized() override;
    void applyScript(const juce::File& file, const juce::String& name, const juce::String& description,
                     const juce::String& link) override;
    // No template: "New" only clears the selection.
    juce::File createNewScript() override { return {}; }

    void listChanged(TNList*) override {}
    void sliderValueChanged(juce::Slider*) override {}

    SpectrumComponent* getSpectrum() const;

private:
    SamplerSynth* findSampler() const;

    std::unique_ptr<LuaAPI> script;
    std::unique_ptr<juce::Viewport> spectrumView;
    VSTHostProcessor::Ptr hostedProcessor;
};

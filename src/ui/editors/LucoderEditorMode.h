#pragma once

#include "hosting/VSTHostProcessor.h"
#include "instruments/PadSampleBank.h"
#include "ui/editors/LuaEditorAbstractMode.h"
#include "ui/editors/ScriptBuildJob.h"
#include "ui/toolkit/TNListeners.h"

class LuaAPI;
class SamplerSynth;
class SpectrumComponent;

// The editor of the pad instrument's scripts (folder "Lucoder"): applying a script asks it for one
// magnitude spectrum per note, turns them into pad sounds and gives the bank to the hosted sample
// player. Under the editor the last spectrum is shown.
//
// Threading: message thread, but for the making of the pad sounds, which runs on a worker under an
// alert and alone uses the script meanwhile; the timer installs the finished bank through the sample
// player's own lock. An apply while a bank is being made waits for it, and only the newest waiting
// script is made next.
class LucoderEditorMode : public LuaEditorAbstractMode, public TNListListener, public juce::Slider::Listener
{
public:
    LucoderEditorMode(MainComponent* mainComponent, TonverraInterface& controller,
                      VSTHostProcessor::Ptr hostedProcessor);
    ~LucoderEditorMode() override;

    void resized() override;
    void timerCallback() override;
    void applyScript(const juce::File& file, const juce::String& name, const juce::String& description,
                     const juce::String& link) override;
    // No template: "New" only clears the selection.
    juce::File createNewScript() override { return {}; }

    void listChanged(TNList*) override {}
    void sliderValueChanged(juce::Slider*) override {}

    SpectrumComponent* getSpectrum() const;
    bool isBuilding() const { return build != nullptr; }

private:
    SamplerSynth* findSampler() const;
    void startBuild(const juce::File& file);
    void finishBuild();

    std::unique_ptr<LuaAPI> script;
    std::unique_ptr<juce::Viewport> spectrumView;
    VSTHostProcessor::Ptr hostedProcessor;
    PadSampleBank::Ptr built; // written by the job until it has finished
    std::unique_ptr<ScriptBuildJob> build;
    juce::File waitingScript;
};

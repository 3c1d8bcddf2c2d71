#pragma once

#include "hosting/VSTHostProcessor.h"
#include "recognition/NoteState.h"
#include "ui/editors/HarmonicGrid.h"
#include "ui/editors/LuaEditorAbstractMode.h"
#include "ui/editors/ScriptBuildJob.h"
#include "ui/toolkit/TNListeners.h"

class Resynth;

// The editor of the resynthesiser's scripts (folder "Resynth"): applying a script builds a new
// resynthesiser from it and installs it as the player's instrument. Under the editor a grid draws the
// harmonics of the tracked notes, one column per analysed frame.
//
// Threading: message thread, but for the building of the resynthesiser, which makes its pad sounds on
// a worker under an alert; the finished one is installed by the timer. An apply while one is being
// built waits for it, and only the newest waiting script is built next. The frame ring it drains is
// filled by the controller on the message thread.
class ResynthEditorMode : public LuaEditorAbstractMode, public TNListListener, public juce::Slider::Listener
{
public:
    // The hosted instrument processor it was opened for is not kept.
    ResynthEditorMode(MainComponent* mainComponent, TonverraInterface& controller,
                      VSTHostProcessor::Ptr hostedProcessor);
    ~ResynthEditorMode() override;

    void resized() override;
    void timerCallback() override;
    bool popConsoleLine(juce::String& line) override;
    void applyScript(const juce::File& file, const juce::String& name, const juce::String& description,
                     const juce::String& link) override;
    juce::File createNewScript() override;

    void listChanged(TNList*) override {}
    void sliderValueChanged(juce::Slider*) override {}

    HarmonicGrid& getGrid() { return grid; }
    // The resynthesiser installed in the player's instrument host, or null.
    Resynth* getInstalledResynth() const;
    bool isBuilding() const { return build != nullptr; }

private:
    void startBuild(const juce::File& file);
    void finishBuild();

    NoteState lastFrame;
    HarmonicGrid grid;
    int frameCounter = 0;
    std::unique_ptr<Resynth> built; // written by the job until it has finished
    std::unique_ptr<ScriptBuildJob> build;
    juce::File waitingScript;
};

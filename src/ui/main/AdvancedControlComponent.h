#pragma once

#include "app/TonverraInterfaceObserver.h"
#include "ui/toolkit/TNComponent.h"

#include <array>

class EffectOutputComponent;
class InstrumentOutputComponent;
class MainComponent;
class MessageOverlay;
class MIDILearnComponent;
class MIDIBasicsComponent;
class MIDIOutputComponent;
class MIDIPitchComponent;
class NotewrightComponent;
class OutputVisualisationComponent;
class PluginStatusComponent;
class ProjectManagerComponent;
class RecognitionComponent;
class TonverraInterface;

// Page 3, "Advanced": every setting section on one screen, in three rows of three columns, with the
// standalone's Project band between the first and second row. The page only arranges the sections; while
// it exists MIDI program changes select projects, and it refreshes the sections after a project load.
//
// Threading: message thread only.
class AdvancedControlComponent : public TNComponent,
                                 public juce::ComponentListener,
                                 public TonverraInterfaceObserver
{
public:
    AdvancedControlComponent(MainComponent* main, TonverraInterface* controller);
    ~AdvancedControlComponent() override;

    void refreshSections();
    void showMidiLearn();

    void resized() override;
    void showHelp() override;
    void componentBeingDeleted(juce::Component& component) override;
    void projectLoaded() override;
    void projectChangeRequested(const juce::String& name) override;

    juce::Component& getHolder(int index) { return *holders[(size_t)index]; }

    std::unique_ptr<ProjectManagerComponent> projectSection;
    std::unique_ptr<juce::Component> deviceSection;
    std::unique_ptr<PluginStatusComponent> statusSection;
    std::unique_ptr<RecognitionComponent> recognitionSection;
    std::unique_ptr<OutputVisualisationComponent> visualisationSection;
    std::unique_ptr<MIDIBasicsComponent> basicsSection;
    std::unique_ptr<MIDIPitchComponent> pitchSection;
    std::unique_ptr<NotewrightComponent> notewrightSection;
    std::unique_ptr<MIDIOutputComponent> outputSection;
    std::unique_ptr<InstrumentOutputComponent> instrumentSection;
    std::unique_ptr<EffectOutputComponent> effectSection;
    std::unique_ptr<MessageOverlay> messageOverlay;
    // Deletes itself when its close toggle is clicked; the page then forgets it.
    MIDILearnComponent* midiLearnOverlay = nullptr;

private:
    static constexpr int columnGap = 4;

    // Places holders first .. first + 2 side by side from y, each c wide, stacks their sections and
    // gives the three the height of the tallest.
    void layoutRow(int first, int y, int c);
    void deleteMidiLearnOverlay();

    MainComponent* const main;
    TonverraInterface* const controller;
    std::array<std::unique_ptr<juce::Component>, 9> holders;
};

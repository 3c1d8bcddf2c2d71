#pragma once

#include "app/TonverraInterface.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/TNListeners.h"

class EssentialDeviceSelector;
class MIDIOutputListManager;
class OutputRouteManager;
class PluginListManager;
class SensitivitySlider;
class SimpleSection;
class NotesBackground;
class PolyTuneVisualization;
class TNNotesComponent;
class WaveformVisualization;
class TNList;
class TNSlider;

// Page 2, "Essentials": all the set-up a player needs on one screen, in five titled boxes (audio device or
// plug-in status, instrument settings, visualisation, output and mixer) over a row of note buttons. While
// the page is on screen the recogniser runs with 5 voices; the project's own choice is left as it is and
// runs again when the page goes or is parked under an editor mode.
//
// Threading: message thread; controlChangedByMidi may come on a host's thread under the message-manager lock.
// The page's lock is held by its timer around the route list's refresh, taken before the route manager's.
class SimpleControlComponent : public TNComponent,
                               public juce::Button::Listener,
                               public juce::Slider::Listener,
                               private juce::Timer,
                               public MainComponentObserver,
                               public TonverraInterface::ControlObserver,
                               public SimpleSectionListener,
                               private juce::ComponentListener
{
public:
    SimpleControlComponent(MainComponent* main, TonverraInterface* controller);
    ~SimpleControlComponent() override;

    void refreshFromSettings();
    void refreshRouteList();

    void resized() override;
    void parentHierarchyChanged() override;
    void showHelp() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    // One tick of the page's 33 ms timer.
    void timerCallback() override;
    void editorModeClosed(TNComponent* closing) override;
    void controlChangedByMidi(int code, float value) override;
    void sectionHelpClicked(SimpleSection* section) override;

    // Sections
    std::unique_ptr<SimpleSection> deviceSection, instrumentSection, visualisationSection, outputSection,
        mixerSection;
    std::unique_ptr<EssentialDeviceSelector> deviceSelector;
    // Plug-in status
    std::unique_ptr<juce::Label> hostLabel, hostValue, audioLabel, audioValue;
    std::unique_ptr<juce::ImageComponent> rateWarning, bufferWarning;
    // Instrument settings
    std::unique_ptr<juce::Label> sensitivityLabel, bendLabel, resetLabel, panicLabel;
    std::unique_ptr<SensitivitySlider> sensitivitySlider;
    std::unique_ptr<juce::ImageComponent> sensitivityWarning;
    std::unique_ptr<TNSlider> bendRangeSlider;
    std::unique_ptr<juce::TextButton> bendToggle, resetButton, panicButton;
    // Visualisation
    std::unique_ptr<WaveformVisualization> waveform;
    std::unique_ptr<PolyTuneVisualization> tuner;
    std::unique_ptr<juce::TextButton> tunerButton, waveButton, noneButton;
    // Output
    std::unique_ptr<juce::Label> instrumentLabel, effectLabel, midiLabel;
    std::unique_ptr<TNList> instrumentList, effectList, instrumentPrograms, effectPrograms, routeList;
    std::unique_ptr<juce::TextButton> instrumentShow, effectShow, enableButton, disableButton, virtualButton;
    std::unique_ptr<juce::ImageComponent> virtualWarning;
    std::unique_ptr<MIDIOutputListManager> routeListManager;
    // Mixer
    std::unique_ptr<juce::Label> instrumentGainLabel, effectGainLabel, velocityGainLabel;
    std::unique_ptr<TNSlider> instrumentGain, effectGain, velocityGain;
    std::unique_ptr<PluginListManager> instrumentManager, effectManager;
    // Note buttons
    std::unique_ptr<NotesBackground> notesBackground;
    std::unique_ptr<TNNotesComponent> notes;

private:
    SimpleSection* addSection(const juce::String& title);
    void layoutPluginStatus(int c);
    void layoutInstrumentSection(int x, int y, int c);
    void layoutVisualisation(int x, int y, int c, int viewHeight);
    void showBendType(bool on);
    void layoutOutput(int x, int y, int c);
    // A "Show" button coming or going gives its plug-in list room or takes it back.
    void componentVisibilityChanged(juce::Component& component) override;
    void layoutMixer(int x, int y, int c);
    // The output section's pages: instrument, effect, MIDI output and, in the standalone, playing another
    // program with MIDI only.
    std::vector<int> outputHelpPages() const;
    std::vector<int> helpPages() const;

    MainComponent* const main;
    TonverraInterface* const controller;
    OutputRouteManager* const routes;
    juce::CriticalSection lock;
    juce::StringArray shownRoutes;
    int shownRouteIndex = -2;
    int shownBlockSize = 0, shownInputs = 0;
    double shownRate = 0.0;
    bool holdingVoices = false;
};

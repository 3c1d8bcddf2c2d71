#pragma once

#include "app/TonverraInterface.h"
#include "recognition/RecognitionPreset.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

class MainComponent;
class RecognitionPresetManager;
class SensitivitySlider;
class TNHeaderComponent;
class TNList;
class TNSlider;

// The advanced page's "Recognition" section: lists the recognition set-ups, creates, renames and deletes
// the user's own, and edits the current one's tuning, Pitch Prediction and sensitivity. It keeps no copy
// of a set-up: every change copies the current one, changes the copy and stores it back, file included.
//
// Threading: message thread; controlChangedByMidi may come on a host's thread under the message-manager lock.
class RecognitionComponent : public SectionComponent,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public TNListListener,
                             public DialogListener,
                             public juce::TextEditor::Listener,
                             public TonverraInterface::ControlObserver,
                             public TNHeaderListener
{
public:
    RecognitionComponent(MainComponent* main, TonverraInterface* controller);
    ~RecognitionComponent() override;

    void showCurrentPreset();
    void fillPresetList();
    bool isRenaming() const { return nameEditor != nullptr; }

    void parentHierarchyChanged() override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void listChanged(TNList* list) override;
    bool dialogButtonClicked(int dialogId, int buttonIndex, bool& closeDialog) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void controlChangedByMidi(int code, float value) override;
    void helpButtonClicked() override;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> presetsLabel, tuningLabel, predictionLabel, fretNoiseLabel, sensitivityLabel,
        pitchSensitivityLabel, panicLabel;
    std::unique_ptr<TNList> presetList, tuningList;
    std::unique_ptr<juce::TextButton> newButton, renameButton, deleteButton, setupButton, panicButton;
    std::unique_ptr<TNSlider> predictionSlider;
    std::unique_ptr<SensitivitySlider> fretNoiseSlider, sensitivitySlider;
    std::unique_ptr<juce::ImageComponent> warningIcon;
    std::unique_ptr<juce::TextEditor> nameEditor;
    std::unique_ptr<juce::TextButton> okButton, cancelButton;

private:
    RecognitionPreset currentPreset();
    void storeAndSelect(const RecognitionPreset& preset);
    void createPreset();
    void startRename(const RecognitionPreset& current);
    // False while the rename goes on (the new name was refused).
    bool finishRename(bool accept, RecognitionPreset& current);

    MainComponent* const main;
    RecognitionPresetManager* const presets;
};

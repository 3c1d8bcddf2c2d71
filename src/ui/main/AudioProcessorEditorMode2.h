#pragma once

#include "processing/Parameterized.h"
#include "ui/toolkit/TNComponent.h"

#include <memory>

class MainComponent;
class TonverraInterface;
class VSTEditorViewport;

// The editor mode that shows a processor's parameters inside the main window: its name as the title, its
// description, the generic parameter editor in a scrolling viewport, a program chooser when it has
// programs and "Close" back to the page. The mode holds a reference to the processor for its whole life,
// so the processor outlives it even when its host replaces it meanwhile.
//
// Threading: message thread only; program changes reach the processor there.
class AudioProcessorEditorMode2 : public TNComponent, public juce::Button::Listener, public TNListListener
{
public:
    AudioProcessorEditorMode2(MainComponent* main, TonverraInterface* controller,
                              Parameterized::Ptr processor);
    ~AudioProcessorEditorMode2() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void listChanged(TNList* list) override;

    juce::Label& getTitle() { return *titleLabel; }
    juce::Label* getDescription() { return descriptionLabel.get(); }
    juce::Label* getProgramLabel() { return programLabel.get(); }
    TNList* getProgramList() { return programList.get(); }
    juce::TextButton& getCloseButton() { return *closeButton; }
    juce::Viewport& getViewport() { return *viewport; }
    VSTEditorViewport& getParameterEditor() { return *parameterEditor; }

private:
    MainComponent* const main;
    TonverraInterface* const controller;
    Parameterized::Ptr processor;
    std::unique_ptr<juce::Label> titleLabel, descriptionLabel, programLabel;
    std::unique_ptr<TNList> programList;
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::Viewport> viewport;
    std::unique_ptr<VSTEditorViewport> parameterEditor;
};

#pragma once

#include "app/TonverraInterface.h"
#include "ui/sections/SectionComponent.h"
#include "ui/toolkit/TNListeners.h"

#include <array>
#include <memory>

class MainComponent;
class TNHeaderComponent;
class TNList;

// The Notewright section of the advanced page: the script of each of the MIDI chain's slots 1 to 3,
// chosen among the Notewright folder's scripts that have an OnStart (read again whenever a slot's list
// opens), a "Show" per slot that opens the slot's parameters, and the button that opens the Notewright
// editor.
//
// Threading: message thread only.
class NotewrightComponent : public SectionComponent,
                            public juce::Button::Listener,
                            public TNListListener,
                            public TonverraInterface::ControlObserver,
                            public TNHeaderListener
{
public:
    static constexpr int slots = 3;

    NotewrightComponent(MainComponent* mainComponent, TonverraInterface* controller);
    ~NotewrightComponent() override;

    // Lists the scripts again and shows each slot's script (or "Disabled").
    void refreshFromSettings();

    // The lists offer only the scripts that have an OnStart; the others are libraries.
    static bool isOffered(const juce::String& scriptText) { return scriptText.contains("OnStart"); }

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void listChanged(TNList* list) override;
    void helpButtonClicked() override;

    TNList& getList(int slot) { return *lists[(size_t)(slot - 1)]; }
    juce::Button& getShowButton(int slot) { return *showButtons[(size_t)(slot - 1)]; }
    juce::Button& getCreateButton() { return *createButton; }

private:
    // Shows slot k (0 to 2) as it is now: a slot whose script failed reads "Disabled" with the failure
    // as its tooltip; "Show" is there only while a script runs.
    void showSlot(int k, bool running);

    MainComponent* const mainComponent;
    const juce::File folder;
    juce::StringArray offered; // the script names of ids 2, 3, ...

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> emptyLabel;
    std::unique_ptr<juce::TextButton> createButton;
    std::array<std::unique_ptr<juce::Label>, slots> labels;
    std::array<std::unique_ptr<TNList>, slots> lists;
    std::array<std::unique_ptr<juce::TextButton>, slots> showButtons;
};

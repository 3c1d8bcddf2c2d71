#pragma once

#include "scripting/LuaMidiProcessor.h"
#include "ui/editors/LuaEditorAbstractMode.h"
#include "ui/editors/NotewrightSlotsAside.h"

// The Notewright editor: the scripts of the user's "Notewright" folder, where the examples and the
// starter script are written when missing. Every script chosen or applied runs at once in chain slot
// 1, alone, so the player hears the script while it is edited. When the editor closes the user's
// slots come back; slot 1 keeps the script last chosen in the editor when the slot lists offer it.
//
// Threading: message thread only.
class NotewrightMode : public LuaEditorAbstractMode
{
public:
    NotewrightMode(MainComponent* mainComponent, TonverraInterface& controller);
    ~NotewrightMode() override;

    void showHelp() override;
    bool popConsoleLine(juce::String& line) override;
    void applyScript(const juce::File& file, const juce::String& name, const juce::String& description,
                     const juce::String& link) override;
    juce::File createNewScript() override;
    void buttonClicked(juce::Button* button) override;

    LuaMidiProcessor* getMachine() const { return machine.get(); }
    juce::Button& getPanicButton() { return *panicButton; }

    // "New" of the other script modes makes the same starter script in their own folder.
    static juce::File createStarterScript(LuaEditorAbstractMode& mode);

private:
    std::unique_ptr<NotewrightSlotsAside> slotsAside;
    LuaMidiProcessor::Ptr machine;
    std::unique_ptr<juce::TextButton> panicButton;
    bool opened = false; // the starter script the editor opens with is no choice of the user's
    bool userChoseScript = false;
    bool machineOffered = false; // the slot lists offer the script in slot 1
};

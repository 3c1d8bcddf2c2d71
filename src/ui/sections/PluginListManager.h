#pragma once

#include "hosting/PluginChoiceModel.h"
#include "hosting/PluginManager.h"
#include "ui/toolkit/TNListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainComponent;
class TNList;
class TonverraInterface;

// Keeps an instrument or effect section's plug-in list and program list in step with the controller's
// plug-in manager of that kind: choosing an entry loads it ("None" unloads), the show button is visible
// only while the hosted processor can show an editor, and the program list follows the hosted plug-in.
// Owned by the section, which deletes it before the lists and the button.
//
// Threading: message thread only.
class PluginListManager : public TNListListener, public PluginManagerObserver
{
public:
    PluginListManager(TonverraInterface* controller, bool instrument, juce::Button* showButton,
                      TNList* pluginList, TNList* programList);
    ~PluginListManager() override;

    PluginManager* getManager() const { return manager; }
    void refreshPluginList(bool notify);
    void refreshProgramList();
    // Opens, or brings to the front, the hosted plug-in's own editor window. A plug-in without an
    // editor of its own shows its parameters in the hosted plug-in editor mode of main instead (or,
    // without a main component, a message that it has no editor).
    void showEditor(MainComponent* main);

    void listChanged(TNList* list) override;
    void programChanged() override;

private:
    TonverraInterface* const controller;
    const bool instrument;
    PluginManager* const manager;
    std::unique_ptr<PluginChoiceModel> model;
    juce::Button* const showButton;
    TNList* const pluginList;
    TNList* const programList;
};

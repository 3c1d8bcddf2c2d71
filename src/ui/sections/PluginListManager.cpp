/*
 * Wires a plug-in list, a program list and a show button to the controller's plug-in manager of
 * one kind through a PluginChoiceModel built over that manager. The constructor registers for list
 * and manager notifications and fills the plug-in list. A choice in the plug-in list goes to the
 * model, whose outcome says whether to report an error, fall back to "None", refill either list or
 * change the button. Without a manager there is no model: the plug-in list holds only "None", the
 * program list stays empty and list changes are ignored.
 */
#include "ui/sections/PluginListManager.h"

#include "app/TonverraInterface.h"
#include "hosting/VSTHost.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNLookAndFeel.h"

PluginListManager::PluginListManager(TonverraInterface* c, bool isInstrument, juce::Button* button,
                                     TNList* plugins, TNList* programs)
    : controller(c), instrument(isInstrument), manager(PanelServices::pluginManagerOf(c, isInstrument)),
      showButton(button), pluginList(plugins), programList(programs)
{
    pluginList->addListener(this);
    programList->addListener(this);
    // Hidden until a plug-in choice outcome asks for it in listChanged.
    showButton->setVisible(false);
    if (manager != nullptr)
    {
        // The model exists only with a manager, and is made before observing, because
        // programChanged leads to refreshProgramList, which reads it.
        model = std::make_unique<PluginChoiceModel>(*manager);
        manager->addObserver(this);
        manager->reloadPlugins();
    }
    refreshPluginList(true);
}

PluginListManager::~PluginListManager()
{
    // The manager is not owned here; removing the observer leaves it no pointer to this after
    // destruction.
    if (manager != nullptr)
        manager->removeObserver(this);
}

void PluginListManager::refreshPluginList(bool notify)
{
    pluginList->comboBox->clear(juce::dontSendNotification);
    pluginList->selectionList->clear();
    PluginChoiceModel::PluginItems items;
    if (model != nullptr)
        items = model->getPluginItems();
    else
        items.items.push_back({"None", PluginChoiceModel::noneId});
    // For each item id, how much of its text the combo box keeps readable; handed over once all
    // items are in.
    std::map<int, int> keptLengths;
    for (size_t i = 0; i < items.items.size(); ++i)
    {
        // The separator is drawn before the item whose index is separatorAfter, never before the
        // first. Example: separatorAfter 1 puts it between the first and second items.
        if ((int)i == items.separatorAfter && i > 0)
            pluginList->comboBox->addSeparator();
        pluginList->comboBox->addItem(items.items[i].text, items.items[i].id);
        pluginList->selectionList->addItem(items.items[i].text, items.items[i].id);
        keptLengths[items.items[i].id] = items.items[i].keptLength;
    }
    TNLookAndFeel::keepEndsReadable(*pluginList->comboBox, keptLengths);
    pluginList->setSelectedId(items.selectedId, notify);
    // With notification off nothing reacts to the new selection, so the program list is refilled
    // here to match it.
    if (!notify)
        refreshProgramList();
}

void PluginListManager::refreshProgramList()
{
    programList->comboBox->clear(juce::dontSendNotification);
    programList->selectionList->clear();
    // Without a model the program list is left empty after clearing.
    if (model == nullptr)
        return;
    const auto programs = model->getProgramItems();
    for (const auto& item : programs.items)
    {
        programList->comboBox->addItem(item.text, item.id);
        programList->selectionList->addItem(item.text, item.id);
    }
    // Id 0 is not set, so the cleared list keeps no selection. A real id is set without
    // notification, so it does not come back through listChanged as a program choice.
    if (programs.selectedId != 0)
        programList->setSelectedId(programs.selectedId, false);
}

void PluginListManager::showEditor(MainComponent* main)
{
    auto processor = controller->getHostedProcessor(instrument);
    // Nothing is hosted for this kind, so the button does nothing.
    if (processor == nullptr)
        return;
    auto& host = controller->getPluginHost(instrument);
    // Its window stays above the one that shows this section.
    host.showEditorWindow(nullptr, showButton->getTopLevelComponent());
    // The host made a window, so the plug-in has its own editor; the fallback below runs only when
    // it did not.
    if (host.getEditorWindow() != nullptr)
        return;
    // No editor of its own: its parameters in the generic editor, as hosts do.
    if (main != nullptr)
        main->showEditorMode(new AudioProcessorEditorMode2(main, controller, processor.get()));
    else
        PanelServices::showMessage(processor->getName(), "This plugin has no editor of its own.", showButton);
}

void PluginListManager::listChanged(TNList* list)
{
    if (model == nullptr)
        return;
    if (list == programList)
    {
        // A program is chosen by its text, not its id.
        model->chooseProgram(programList->getText());
        return;
    }
    if (list != pluginList)
        return;
    // The combo box id is the model's item id, as refreshPluginList added it.
    const auto outcome = model->choosePlugin(pluginList->comboBox->getSelectedId());
    // The error is reported, and the rest of the outcome is still applied.
    if (outcome.error.isNotEmpty())
        PanelServices::showMessage("Error", outcome.error, pluginList);
    // Nothing else of this outcome is applied; None is selected with notification on.
    if (outcome.selectNone)
    {
        pluginList->setSelectedId(PluginChoiceModel::noneId, true);
        return;
    }
    if (outcome.refillPluginList)
        refreshPluginList(false);
    if (outcome.refillProgramList)
        refreshProgramList();
    // keep leaves the button as it is; any other value sets its visibility.
    if (outcome.button != PluginChoiceModel::Button::keep)
        showButton->setVisible(outcome.button == PluginChoiceModel::Button::show);
}

void PluginListManager::programChanged()
{
    refreshProgramList();
}

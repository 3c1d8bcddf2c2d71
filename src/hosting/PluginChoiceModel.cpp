#include "hosting/PluginChoiceModel.h"

#include "hosting/PluginManager.h"
#include "instruments/BuiltinPlugin.h"

PluginChoiceModel::PluginItems PluginChoiceModel::getPluginItems()
{
    PluginItems result;
    const auto current = manager.getCurrentIdentifier();
    // A left-out choice shows as an entry of its own, so that choosing the plug-in itself loads it again.
    const bool leftOut = manager.isLeftOut();
    if (leftOut)
    {
        result.items.push_back({"Left out: " + current.upToLastOccurrenceOf(" (", false, false), leftOutId});
        result.selectedId = leftOutId;
    }
    result.items.push_back({"None", noneId});

    const auto& builtins = manager.getBuiltins();
    for (int i = 0; i < builtins.size(); ++i)
    {
        result.items.push_back({builtins[i]->name, firstPluginId + i});
        if (builtins[i]->getIdentifier() == current)
            result.selectedId = firstPluginId + i;
    }
    result.separatorAfter = (int)result.items.size();

    const auto listed = manager.getPluginList().getTypes();
    for (int j = 0; j < listed.size(); ++j)
    {
        const int id = firstPluginId + builtins.size() + j;
        result.items.push_back({getItemText(listed[j]), id});
        if (PluginManager::getPluginIdentifier(listed[j]) == current && !leftOut)
            result.selectedId = id;
    }
    return result;
}

PluginChoiceModel::ProgramItems PluginChoiceModel::getProgramItems()
{
    ProgramItems result;
    juce::StringArray names;
    if (auto processor = manager.getCurrentProcessor())
        processor->getProgramNames(names);
    const auto current = manager.getCurrentProgramName();

    int marked = 0;
    for (int p = 0; p < names.size(); ++p)
    {
        result.items.push_back({names[p], 1 + p});
        if (names[p] == current)
            marked = p;
    }
    if (!names.isEmpty())
        result.selectedId = 1 + marked;
    return result;
}

PluginChoiceModel::Outcome PluginChoiceModel::choosePlugin(int id)
{
    Outcome outcome;
    if (id == noneId)
    {
        manager.unload();
        outcome.refillProgramList = true;
        outcome.button = Button::hide;
        return outcome;
    }
    if (id < firstPluginId)
        return outcome; // no entry is selected: nothing to do

    const auto& builtins = manager.getBuiltins();
    const int listIndex = id - firstPluginId - builtins.size();
    const auto listed = manager.getPluginList().getTypes();
    const bool isBuiltin = listIndex < 0;
    if (!isBuiltin && listIndex >= listed.size())
    {
        outcome.error = "Internal error";
        return outcome;
    }

    auto* builtin = isBuiltin ? builtins[id - firstPluginId] : nullptr;
    if (isBuiltin ? manager.isCurrentBuiltin(*builtin) : manager.isCurrentPlugin(listed[listIndex]))
    {
        outcome.button = showButtonByProcessor();
        outcome.refillProgramList = true;
        return outcome;
    }

    outcome.error = isBuiltin ? manager.loadBuiltin(*builtin) : manager.loadPlugin(listed[listIndex]);
    if (outcome.error.isNotEmpty())
    {
        outcome.selectNone = true;
        return outcome;
    }
    outcome.button = showButtonByProcessor();
    outcome.refillPluginList = true;
    outcome.refillProgramList = true;
    return outcome;
}

void PluginChoiceModel::chooseProgram(const juce::String& programName)
{
    manager.selectProgramByName(programName);
}

juce::String PluginChoiceModel::getItemText(const juce::PluginDescription& description)
{
    if (description.pluginFormatName == "AudioUnit")
        return description.name + " (AU)";
    if (description.pluginFormatName == "VST")
        return description.name + " (VST)";
    return description.name;
}

int PluginChoiceModel::findItemId(const std::vector<Item>& items, const juce::String& name)
{
    for (const auto& item : items)
        if (item.text.equalsIgnoreCase(name))
            return item.id;
    return 0;
}

PluginChoiceModel::Button PluginChoiceModel::showButtonByProcessor()
{
    return manager.isShowable() ? Button::show : Button::hide;
}

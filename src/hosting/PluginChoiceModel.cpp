/*
 * Builds the items and the selection of the plug-in and program lists from the manager's state,
 * and turns a chosen id into calls on the manager plus an Outcome for the widgets to apply. Ids
 * follow the layout in the header: getPluginItems hands them out and choosePlugin decodes them by
 * subtracting firstPluginId and the number of built-ins. It reads and changes only the manager.
 */
#include "hosting/PluginChoiceModel.h"

#include "hosting/PluginManager.h"
#include "hosting/PluginTwins.h"
#include "instruments/BuiltinPlugin.h"

PluginChoiceModel::PluginItems PluginChoiceModel::getPluginItems()
{
    PluginItems result;
    const auto current = manager.getCurrentIdentifier();
    // Drops the format suffix: "Synth (VST)" gives "Synth".
    const auto currentName = current.upToLastOccurrenceOf(" (", false, false);
    const auto listed = manager.getPluginList().getTypes();
    // A choice that is not loaded shows as an entry of its own, so that choosing the plug-in itself loads
    // it again, and a choice not found is not taken for another.
    const bool leftOut = manager.isLeftOut();
    const bool notFound = !leftOut && manager.isNotFound();
    const auto distinctions = PluginTwins::distinctions(listed);
    // Named as the list names it, so that it reads apart from its namesakes there.
    if (leftOut)
    {
        const auto text = "Left out: " + manager.getChoiceName().upToLastOccurrenceOf(" (", false, false);
        const auto distinction = distinctions[manager.findChoice()]; // empty where it is not listed
        result.items.push_back(
            {text, leftOutId,
             distinction.isEmpty() ? 0 : PluginTwins::keptLengthOf(text, ", " + distinction)});
    }
    if (notFound)
    {
        const auto file = fileOfNamesake(listed);
        // The kept length is the length of " (file name)", so that a shortened text still ends
        // with the file; with no file it is 0.
        result.items.push_back({"Not found: " + currentName + file, notFoundId, file.length()});
    }
    if (leftOut || notFound)
        result.selectedId = leftOutId;
    result.items.push_back({"None", noneId});

    const auto& builtins = manager.getBuiltins();
    for (int i = 0; i < builtins.size(); ++i)
    {
        result.items.push_back({builtins[i]->name, firstPluginId + i});
        if (builtins[i]->getIdentifier() == current)
            result.selectedId = firstPluginId + i;
    }
    // Counts every item pushed so far, a left-out or not-found entry included: with that entry and
    // 2 built-ins it is 4.
    result.separatorAfter = (int)result.items.size();

    // -1 matches no j, so selectedId stays at 1 for a choice shown as left out or not found.
    const int chosen = leftOut || notFound ? -1 : manager.findChoice();
    for (int j = 0; j < listed.size(); ++j)
    {
        // With 2 built-ins, listed plug-in 0 gets id 3 + 2 + 0 = 5.
        const int id = firstPluginId + builtins.size() + j;
        const auto text = getItemText(listed[j], distinctions[j]);
        result.items.push_back(
            {text, id,
             distinctions[j].isEmpty() ? 0 : PluginTwins::keptLengthOf(text, ", " + distinctions[j])});
        if (j == chosen)
            result.selectedId = id;
    }
    return result;
}

juce::String PluginChoiceModel::fileOfNamesake(const juce::Array<juce::PluginDescription>& listed)
{
    const auto file = manager.getChoiceFile();
    if (file.isEmpty())
        return {};
    const auto current = manager.getCurrentIdentifier();
    for (const auto& description : listed)
        if (PluginManager::getPluginIdentifier(description) == current)
            return " (" + juce::File(file).getFileName() + ")";
    return {};
}

PluginChoiceModel::ProgramItems PluginChoiceModel::getProgramItems()
{
    ProgramItems result;
    juce::StringArray names;
    if (auto processor = manager.getCurrentProcessor())
        processor->getProgramNames(names);
    const auto current = manager.getCurrentProgramName();

    // When no name equals the current program's, the first program is selected; when several do,
    // the last of them is.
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
    // Id 1, the left-out or not-found entry, and 0 end here with an Outcome that changes nothing.
    if (id < firstPluginId)
        return outcome; // no entry is selected: nothing to do

    const auto& builtins = manager.getBuiltins();
    // Negative for a built-in: with 2 built-ins, id 4 gives -1, and built-in 4 - 3 = 1.
    const int listIndex = id - firstPluginId - builtins.size();
    const auto listed = manager.getPluginList().getTypes();
    const bool isBuiltin = listIndex < 0;
    if (!isBuiltin && listIndex >= listed.size())
    {
        outcome.error = "Internal error";
        return outcome;
    }

    auto* builtin = isBuiltin ? builtins[id - firstPluginId] : nullptr;
    // Choosing the loaded entry again loads nothing; the button and the program list follow the
    // current processor.
    if (isBuiltin ? manager.isCurrentBuiltin(*builtin) : manager.isCurrentPlugin(listed[listIndex]))
    {
        outcome.button = showButtonByProcessor();
        outcome.refillProgramList = true;
        return outcome;
    }

    // An empty error means the load succeeded.
    outcome.error = isBuiltin ? manager.loadBuiltin(*builtin) : manager.loadPlugin(listed[listIndex]);
    if (outcome.error.isNotEmpty())
    {
        // After a failure the lists are not refilled, and only "None" gets selected.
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

juce::String PluginChoiceModel::getItemText(const juce::PluginDescription& description,
                                            const juce::String& distinction)
{
    // Any format name other than these two gets no suffix.
    const auto name = distinction.isEmpty() ? description.name : description.name + ", " + distinction;
    if (description.pluginFormatName == "AudioUnit")
        return name + " (AU)";
    if (description.pluginFormatName == "VST")
        return name + " (VST)";
    return name;
}

int PluginChoiceModel::findItemId(const std::vector<Item>& items, const juce::String& name)
{
    // 0 is never an id that getPluginItems or getProgramItems hands out, so it cannot be taken for
    // a found item.
    for (const auto& item : items)
        if (item.text.equalsIgnoreCase(name))
            return item.id;
    return 0;
}

PluginChoiceModel::Button PluginChoiceModel::showButtonByProcessor()
{
    return manager.isShowable() ? Button::show : Button::hide;
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class PluginManager;

// What the plug-in and program lists of an instrument or effect section hold, and what choosing an
// entry does, for the manager of one kind. The list widgets show the items and carry the outcome
// out (alert, show button, refills); this class decides both.
//
// Plug-in list ids: 2 "None", 3 + i built-in i, 3 + B + j listed plug-in j (B built-ins), with a
// separator after the built-ins. Listed plug-ins that share a name are told apart (PluginTwins). A
// project's choice that is not loaded comes first with id 1, as "Left out: " and its name as its entry
// has it (what tells it from its namesakes included) when it is left out (PluginRestoreGuard), as
// "Not found: " and its name when no listed plug-in is it (with its file's name when a namesake is
// listed); choosing that changes nothing. Program list ids: 1 + p for program p.
//
// Threading: message thread only.
class PluginChoiceModel
{
public:
    static constexpr int noneId = 2;
    static constexpr int firstPluginId = 3;
    static constexpr int leftOutId = 1;
    static constexpr int notFoundId = 1; // never shown with a left-out choice

    struct Item
    {
        juce::String text;
        int id;
        int keptLength = 0; // the characters at the end of the text that tell it from its namesakes
    };

    struct PluginItems
    {
        std::vector<Item> items;
        int separatorAfter = 0; // the number of items before the separator: "None" and the built-ins
        int selectedId = noneId;
    };

    struct ProgramItems
    {
        std::vector<Item> items;
        int selectedId = 0; // 0: nothing to select
    };

    enum class Button
    {
        hide,
        show,
        keep
    };

    // What choosing a plug-in list entry leads to, in the order the list applies it.
    struct Outcome
    {
        juce::String error;            // shown in an alert titled "Error" when not empty
        bool selectNone = false;       // then "None" is selected with notification
        bool refillPluginList = false; // without notification
        bool refillProgramList = false;
        Button button = Button::keep;
    };

    explicit PluginChoiceModel(PluginManager& manager) : manager(manager) {}

    PluginItems getPluginItems();
    ProgramItems getProgramItems();
    /** Loads or unloads what the entry with this id names. */
    Outcome choosePlugin(int id);
    void chooseProgram(const juce::String& programName);

    /** The text of a listed plug-in: its name, what tells it from its namesakes after a comma (when
        there is something), and " (VST)" or " (AU)" by its format. */
    static juce::String getItemText(const juce::PluginDescription& description,
                                    const juce::String& distinction = {});
    /** The id of the first item whose text equals name, ignoring case; 0 when none. */
    static int findItemId(const std::vector<Item>& items, const juce::String& name);

private:
    Button showButtonByProcessor();
    /** " (file name)" of the choice not found when a listed plug-in has its name, else empty. */
    juce::String fileOfNamesake(const juce::Array<juce::PluginDescription>& listed);

    PluginManager& manager;
};

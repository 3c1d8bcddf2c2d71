/*
 * Shows the MIDI chain's three Notewright slots, each a list of the folder's scripts whose text
 * contains "OnStart". refreshFromSettings rebuilds every list, giving the n-th offered script id n
 * + 1 (id 1 is "Disabled"), and selects in each slot the script named like that slot's running
 * processor. listChanged turns the chosen id back into a name through `offered`, loads the script,
 * and either installs it or records the failure with the controller. showSlot then reads that
 * failure back for the slot's tooltip and the visibility of its "Show" button.
 */
#include "ui/editors/NotewrightComponent.h"

#include "scripting/LuaMidiProcessor.h"
#include "ui/editors/NotewrightMode.h"
#include "ui/help/HelpPageTable.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNList.h"

namespace
{
// Offered scripts take ids from 2 up, so id 1 never collides with a script.
constexpr int disabledId = 1;
constexpr int helpPage = 31;

// Each slot processes the output of the one before; slot 1 processes the guitar.
const char* const listTips[NotewrightComponent::slots] = {
    "Select a Notewright processor. This will process the output of your guitar.",
    "Select a Notewright processor. This will process the output of Notewright 1.",
    "Select a Notewright processor. This will process the output of Notewright 2.",
};
} // namespace

NotewrightComponent::NotewrightComponent(MainComponent* main, TonverraInterface* controllerToUse)
    : SectionComponent(controllerToUse), mainComponent(main),
      folder(controllerToUse->getUserFolder().getChildFile("Notewright"))
{
    header.reset(addHeader("Notewright", this));
    emptyLabel.reset(addLabel({}));
    createButton.reset(addTextButton(this, "Create Notewrights", "Create any MIDI effect you can think of"));
    for (int k = 0; k < slots; ++k)
    {
        // Labels count from 1 while the arrays count from 0; the controller's slots are k + 1.
        labels[(size_t)k].reset(addLabel("Notewright " + juce::String(k + 1)));
        lists[(size_t)k].reset(addList(this, listTips[k]));
        // Scripts come and go in the folder while the program runs, also from the Notewright editor.
        lists[(size_t)k]->onOpening = [this]
        {
            refreshFromSettings();
        };
        showButtons[(size_t)k].reset(
            addTextButton(this, "Show", "Show the user interface for this Notewright"));
    }
    refreshFromSettings();
    controller->addControlObserver(this);
}

NotewrightComponent::~NotewrightComponent()
{
    controller->removeControlObserver(this);
}

void NotewrightComponent::refreshFromSettings()
{
    for (auto& list : lists)
    {
        // Every list starts again from "Disabled" alone, so scripts deleted since the last refresh
        // disappear.
        list->comboBox->clear(juce::dontSendNotification);
        list->selectionList->clear();
        list->addItemList({"Disabled"}, disabledId);
    }
    std::array<MidiProcessor::Ptr, slots> processors;
    std::array<bool, slots> chosen{};
    // The running processors are read once, before the folder is listed.
    for (int k = 0; k < slots; ++k)
        processors[(size_t)k] = controller->getMidiProcessor(k + 1);

    offered.clear();
    // Subfolders are searched as well, so a name keeps its relative path.
    auto files = folder.findChildFiles(juce::File::findFiles, true, "*.lua");
    // Natural order: "Arp 2" comes before "Arp 10".
    std::sort(files.begin(), files.end(),
              [this](const juce::File& a, const juce::File& b)
              { return a.getRelativePathFrom(folder).compareNatural(b.getRelativePathFrom(folder)) < 0; });
    for (const auto& file : files)
    {
        juce::FileInputStream in(file);
        // An unreadable file is logged and skipped; the rest are still listed.
        if (!in.openedOk())
        {
            controller->log("Could not load notewright: " + file.getFullPathName());
            continue;
        }
        if (!isOffered(in.readEntireStreamAsString()))
            continue;
        // Dropping 4 characters removes ".lua": "Arp.lua" becomes "Arp".
        const auto name = file.getRelativePathFrom(folder).dropLastCharacters(4);
        // The id is taken before the add, so the first offered name gets 2 and sits at offered[0];
        // listChanged subtracts 2 to undo this.
        const int id = offered.size() + 2;
        offered.add(name);
        for (int k = 0; k < slots; ++k)
        {
            lists[(size_t)k]->addItemList({name}, id);
            // Matching is by display name. A slot whose processor matches no offered script stays
            // unchosen and falls back to "Disabled" below.
            if (processors[(size_t)k] != nullptr && processors[(size_t)k]->getDisplayName() == name)
            {
                lists[(size_t)k]->setSelectedId(id, false);
                chosen[(size_t)k] = true;
            }
        }
    }
    for (int k = 0; k < slots; ++k)
    {
        if (!chosen[(size_t)k])
            lists[(size_t)k]->setSelectedId(disabledId, false);
        showSlot(k, chosen[(size_t)k]);
    }
}

void NotewrightComponent::listChanged(TNList* list)
{
    for (int k = 0; k < slots; ++k)
    {
        if (list != lists[(size_t)k].get())
            continue;
        // The choice is read by its id: a script that happens to be called "Disabled" is still a script.
        const int index = list->comboBox->getSelectedId() - 2;
        LuaMidiProcessor::Ptr processor;
        juce::String error;
        // "Disabled" gives index −1 and fails this range check, as does any id past the list, so
        // the slot gets no processor.
        if (juce::isPositiveAndBelow(index, offered.size()))
        {
            const auto file = folder.getChildFile(offered[index] + ".lua");
            // An empty or unreadable file leaves processor null without an error, which also
            // empties the slot.
            if (file.loadFileAsString().isNotEmpty())
                processor = LuaMidiProcessor::create(file, folder, error);
        }
        // A script that does not start leaves the slot empty rather than passing notes through.
        controller->forgetKeptNotewrightState(k + 1);
        // An error can only come from inside the range check, so offered[index] is valid here.
        if (error.isNotEmpty())
            controller->notewrightFailed(k + 1, offered[index], error);
        else
            controller->setMidiProcessor(processor.get(), k + 1);
        showSlot(k, error.isEmpty() && processor != nullptr);
    }
}

void NotewrightComponent::showSlot(int k, bool running)
{
    // The failure is read from the controller, so one recorded by notewrightFailed just before is
    // shown at once.
    const auto failure = controller->getNotewrightFailure(k + 1);
    auto& list = *lists[(size_t)k];
    if (failure.isNotEmpty())
        list.setSelectedId(disabledId, false);
    const juce::String tip = failure.isNotEmpty() ? failure : juce::String(listTips[k]);
    list.comboBox->setTooltip(tip);
    list.selectionList->setTooltip(tip);
    showButtons[(size_t)k]->setVisible(running);
}

void NotewrightComponent::buttonClicked(juce::Button* button)
{
    if (button == createButton.get())
    {
        // The editor takes the slots aside while it is open and gives them back when it closes.
        if (mainComponent != nullptr)
            mainComponent->showEditorMode(new NotewrightMode(mainComponent, *controller));
        return;
    }
    for (int k = 0; k < slots; ++k)
        if (button == showButtons[(size_t)k].get() && mainComponent != nullptr)
            if (auto processor = controller->getMidiProcessor(k + 1))
                mainComponent->showEditorMode(
                    new AudioProcessorEditorMode2(mainComponent, controller, processor));
}

void NotewrightComponent::helpButtonClicked()
{
    PanelServices::openHelp(*this, "Notewright Help", {helpPage});
}

void NotewrightComponent::resized()
{
    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    emptyLabel->setBounds(grid.label(Grid::row(0)));
    createButton->setBounds(grid.control(Grid::row(0)));
    // "Show" stands beside its list: the label column is too narrow to share with it.
    const int showWidth = juce::roundToInt(0.6 * grid.halfWidth);
    for (int k = 0; k < slots; ++k)
    {
        const int y = Grid::row(k + 1);
        labels[(size_t)k]->setBounds(grid.label(y));
        showButtons[(size_t)k]->setBounds(grid.buttonBeside(y, showWidth));
        lists[(size_t)k]->setBounds(grid.controlBeside(y, showWidth));
    }
    // Four rows: the create row plus one per slot.
    fitHeight(Grid::heightFor(slots + 1));
    // The create button is as wide as the control column, wider than the lists beside their buttons.
    PanelServices::registerTarget(helpPage, emptyLabel.get(), lists[slots - 1].get(), createButton.get());
}

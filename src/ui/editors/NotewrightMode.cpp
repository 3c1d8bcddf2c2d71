/*
 * The Notewright editor runs the applied script as the MIDI processor of chain slot 1 while it is
 * open. NotewrightSlotsAside takes the slots aside at construction and gets them back at
 * destruction, together with the running processor and a flag. The flag is set only when the user
 * chose a script that started and that the lists offer. Construction writes the missing examples
 * and selects the starter script, creating it when absent. `opened` is set only after that, so
 * this first apply does not count as a user choice. Console lines come from the running
 * processor's messages.
 */
#include "ui/editors/NotewrightMode.h"

#include "app/NotewrightFailures.h"
#include "app/TonverraInterface.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/editors/NotewrightExamples.h"
#include "ui/help/HelpOverlay.h"
#include "ui/help/HelpPageTable.h"
#include "ui/help/HelpTargets.h"
#include "ui/vis/KeyboardVisualization.h"

NotewrightMode::NotewrightMode(MainComponent* main, TonverraInterface& controllerToUse)
    : LuaEditorAbstractMode(main, controllerToUse, "Notewright", true),
      slotsAside(std::make_unique<NotewrightSlotsAside>(controllerToUse))
{
    panicButton.reset(addTextButton(this, "Panic", "Send note off events for all notes"));
    extraButtons.push_back(panicButton.get());
    setName("Notewright");

    // An example the user edited is kept; a deleted one comes back.
    NotewrightExamples::writeMissingExamples(folder);
    // The list is refreshed so that findScript sees the examples just written.
    refreshFileList();
    getFileList().updateContent();

    auto file = findScript(juce::String(NotewrightExamples::starterName) + ".lua");
    if (file == juce::File())
        file = createNewScript();
    scriptSelectionChanged(file, {});
    opened = true;

    // showHelp visits these targets in its own order: file list (58) before code editor (57).
    registerHelpTarget(50, &getInterfaceButton());
    registerHelpTarget(51, &getScriptButton());
    registerHelpTarget(52, &getApplyButton());
    registerHelpTarget(53, panicButton.get());
    registerHelpTarget(54, &getNewButton());
    registerHelpTarget(55, &getRenameButton());
    registerHelpTarget(56, &getDeleteButton());
    registerHelpTarget(58, &getFileList());
    registerHelpTarget(57, &getCodeEditor());
    registerHelpTarget(59, &getConsole());
    registerHelpTarget(60, getKeyboardPanel());
}

NotewrightMode::~NotewrightMode()
{
    slotsAside->giveBack(machine.get(), userChoseScript && machine != nullptr && machineOffered);
    panicButton.reset();
}

void NotewrightMode::showHelp()
{
    // Switches synchronously to the script view before the help pages open.
    getScriptButton().setToggleState(true, juce::sendNotificationSync);
    ::showHelp(this, "Notewright, Interactive Help Pages", 50, 51, 52, 53, 54, 55, 56, 58, 57, 59, 60,
               helpPageListEnd);
}

bool NotewrightMode::popConsoleLine(juce::String& line)
{
    // Without a running script there are no lines.
    return machine != nullptr && machine->popMessage(line);
}

void NotewrightMode::applyScript(const juce::File& file, const juce::String& name, const juce::String&,
                                 const juce::String&)
{
    // Once set, this stays set. The constructor's apply runs while opened is still false, so it
    // leaves this false.
    userChoseScript = userChoseScript || opened;
    juce::String error;
    machine = LuaMidiProcessor::create(file, folder, error);
    // A script that did not start would only pass the notes through: the slot is emptied instead. The
    // console shows the error; the log keeps it.
    if (error.isNotEmpty())
    {
        // A failed script runs nothing: setMidiProcessor below gets null and empties slot 1.
        machine = nullptr;
        controller->log(NotewrightFailures::describe(name, error));
    }
    // The base shows the parameter interface of processor, or none when it is null.
    processor = machine.get();
    controller->setMidiProcessor(machine.get(), 1);
    LuaEditorAbstractMode::applyScript(file, name,
                                       machine != nullptr ? machine->getDescription() : juce::String(),
                                       machine != nullptr ? machine->getLink() : juce::String());
    // The console shows the error alone; when there is no error, it is cleared.
    showConsoleText(error);
    // The file is read again to decide whether the destructor hands it back as chosen.
    machineOffered = NotewrightComponent::isOffered(file.loadFileAsString());
    // The existence check keeps the message off when there is no file.
    if (!machineOffered && file.existsAsFile())
        showInConsole("This Notewright has no OnStart function, so the Notewright lists do not offer it "
                      "and it stops when the editor closes.");
}

juce::File NotewrightMode::createNewScript()
{
    return createStarterScript(*this);
}

juce::File NotewrightMode::createStarterScript(LuaEditorAbstractMode& mode)
{
    // Static, so another mode can also create the starter. When the name is taken, createScript
    // picks "My Notewright (2)" and so on.
    return mode.createScript(NotewrightExamples::starterName, NotewrightExamples::getStarterTemplate(), true);
}

void NotewrightMode::buttonClicked(juce::Button* button)
{
    // The base handles its own buttons first; Panic is this mode's own addition.
    LuaEditorAbstractMode::buttonClicked(button);
    if (button == panicButton.get())
        controller->allNotesOff();
}

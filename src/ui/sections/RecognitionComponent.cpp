/*
 * Shows and edits the current recognition preset held by the controller's preset manager. It has a
 * preset list with New, Rename and Delete, a sensitivity row, a pitch-sensitivity set-up button
 * and a panic button, plus tuning, pitch prediction and fret noise rows only for product kinds
 * that have them. Every edit reads the current preset, changes one field and stores it back under
 * its name through storeAndSelect. showCurrentPreset copies the preset into the controls without
 * notification, so showing never stores. resized lays out the rows and, when not renaming, also
 * refreshes the shown values; MIDI control changes only move sliders.
 */
#include "ui/sections/RecognitionComponent.h"

#include "app/resources/ResourceArchive.h"
#include "core/ProductInfo.h"
#include "core/UserFileName.h"
#include "recognition/OfferedTunings.h"
#include "recognition/RecognitionPresetManager.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/vis/AdvancedRecognitionComponent.h"

namespace
{
const char* const sensitivityTip =
    "Change this value to adjust the input sensitivity for your guitar. This is the most important parameter "
    "for controlling the recognition setup.";
const char* const warningTip =
    "If it works best with a high sensitivity your guitar input signal is too low. "
    "This is not optimal for tracking quality. Turn up your guitar input volume instead.";

bool hasTuningRows()
{
    // When this is false the tuning and prediction members stay null, and the rest of the section
    // copes with that.
    return OfferedTunings::areOfferedBy(getProductKind());
}

bool hasFretNoiseRow()
{
    // This single test decides both the fret noise row and its help target 18.
    return getProductKind() == 100;
}
} // namespace

RecognitionComponent::RecognitionComponent(MainComponent* m, TonverraInterface* c)
    : SectionComponent(c), main(m), presets(c->getRecognitionPresetManager())
{
    header.reset(addHeader("Recognition", this));
    presetsLabel.reset(addLabel("Presets"));
    presetList.reset(addList(this, "Select a setup. Builtin setups cannot be deleted nor renamed."));
    newButton.reset(addTextButton(this, "New", "Create a new editable setup"));
    renameButton.reset(addTextButton(this, "Rename", "Rename selected setup"));
    deleteButton.reset(addTextButton(this, "Delete", "Delete selected setup"));
    if (hasTuningRows())
    {
        tuningLabel.reset(addLabel("Tuning"));
        tuningList.reset(addList(this, "Select tuning as a 4 octave pitch span that will be recognized."));
        for (const auto& tuning : OfferedTunings::all)
        {
            // Each tuning's id is its lowest note, so a preset's lowestNote selects it directly,
            // and a choice is stored as that note.
            tuningList->comboBox->addItem(tuning.name, tuning.lowestNote);
            tuningList->selectionList->addItem(tuning.name, tuning.lowestNote);
        }
        tuningList->setSelectedItemIndex(0, false);
        predictionLabel.reset(addLabel("Pitch Prediction"));
        // sliderValueChanged rounds this slider's value to a whole level.
        predictionSlider.reset(
            addSlider(this, 0.0, 3.0, 1.0,
                      "Set the pitch prediction level. Higher values gives lower latency. Its "
                      "highly recommended to keep it at Level 3."));
    }
    if (hasFretNoiseRow())
    {
        fretNoiseLabel.reset(addLabel("Fret Noise Filter"));
        fretNoiseSlider = std::make_unique<SensitivitySlider>(
            c, false, this, 0.0f, false, true, -1,
            "Keep this as low as your playing technique permits. Sloppy players can raise this value to "
            "filter "
            "out fret noises. Legato players keep it low to pick up everything.");
        addAndMakeVisible(fretNoiseSlider.get());
    }
    sensitivityLabel.reset(addLabel("Sensitivity"));
    // Both sensitivity sliders show the preset's 0 to 1 value as 0 to 100.
    sensitivitySlider =
        std::make_unique<SensitivitySlider>(c, false, this, 0.0f, false, true, -1, sensitivityTip);
    addAndMakeVisible(sensitivitySlider.get());
    pitchSensitivityLabel.reset(addLabel("Pitch Sensitivity"));
    setupButton.reset(addTextButton(this, "Setup", "Setup sensitivity per pitch"));
    panicLabel.reset(addLabel("Panic"));
    panicButton.reset(addTextButton(this, "Turn off all notes",
                                    "This will tell synths to turn off all sounding MIDI notes"));
    warningIcon.reset(
        addImage(resources != nullptr ? resources->loadImage("Warning") : juce::Image(), warningTip));
    // Observed for controlChangedByMidi until the destructor removes it.
    controller->addControlObserver(this);
}

RecognitionComponent::~RecognitionComponent()
{
    controller->removeControlObserver(this);
}

RecognitionPreset RecognitionComponent::currentPreset()
{
    RecognitionPreset preset;
    // The stored preset of the current name comes first; getCurrentPreset is used only when no
    // stored preset has that name.
    if (!presets->findPreset(presets->getCurrentName(), preset))
        preset = presets->getCurrentPreset();
    return preset;
}

void RecognitionComponent::storeAndSelect(const RecognitionPreset& preset)
{
    // A nameless preset is neither stored nor selected, so that edit is dropped.
    if (preset.name.isEmpty())
        return;
    // Every change reaches the file (a stream of them a few times a second), so none waits for the
    // program's end, which a crash or a host taking the process down may never reach.
    presets->storePreset(preset, true);
    presets->selectPreset(preset.name);
}

void RecognitionComponent::showCurrentPreset()
{
    const auto preset = currentPreset();
    // Set without notification, so this does not come back through listChanged and store again.
    if (tuningList != nullptr)
        tuningList->setSelectedId(preset.lowestNote, false);
    if (predictionSlider != nullptr)
        predictionSlider->slider.setValue(preset.pitchPrediction, juce::dontSendNotification);
    if (fretNoiseSlider != nullptr)
        fretNoiseSlider->getSlider().setValue(preset.fretNoiseFilter * 100.0, juce::dontSendNotification);
    sensitivitySlider->getSlider().setValue(preset.sensitivity * 100.0, juce::dontSendNotification);
    // Built-in presets cannot be renamed or deleted, so their buttons hide; during a rename both
    // stay hidden anyway.
    renameButton->setVisible(!isRenaming() && !preset.builtIn);
    deleteButton->setVisible(!isRenaming() && !preset.builtIn);
    // Shown only above 0.99, so 1.0 (100) warns but 0.99 (99) does not.
    warningIcon->setVisible(preset.sensitivity > 0.99f);
}

void RecognitionComponent::fillPresetList()
{
    presetList->comboBox->clear(juce::dontSendNotification);
    presetList->selectionList->clear();
    juce::StringArray builtIns, users;
    presets->getPresetNames(builtIns, users);
    // Ids run from 1 across both groups in the same order as all below, so an index into all is
    // the item's index in the list.
    int id = 1;
    for (const auto& name : builtIns)
    {
        presetList->comboBox->addItem(name, id);
        presetList->selectionList->addItem(name, id++);
    }
    // A separator goes in only when both groups have entries.
    if (presetList->comboBox->getNumItems() > 0 && !users.isEmpty())
        presetList->comboBox->addSeparator();
    for (const auto& name : users)
    {
        presetList->comboBox->addItem(name, id);
        presetList->selectionList->addItem(name, id++);
    }
    juce::StringArray all(builtIns);
    all.addArray(users);
    // A current name missing from the list, such as one just deleted, selects the first entry with
    // notification on, so listChanged can make that preset current.
    const int index = all.indexOf(presets->getCurrentName());
    if (index >= 0)
        presetList->setSelectedItemIndex(index, false);
    else if (!all.isEmpty())
        presetList->setSelectedItemIndex(0, true);
}

void RecognitionComponent::parentHierarchyChanged()
{
    // Runs whenever the section is added to or taken out of a hierarchy.
    showCurrentPreset();
    fillPresetList();
}

void RecognitionComponent::listChanged(TNList* list)
{
    if (list == presetList.get())
    {
        const auto name = presetList->getText();
        RecognitionPreset found;
        // A name that vanished after the list was filled is reported and the list refilled; the
        // current preset is left as it was.
        if (!presets->findPreset(name, found))
        {
            PanelServices::showMessage("Error", "Setup " + name + " no longer exists", this);
            fillPresetList();
            return;
        }
        presets->selectPreset(name);
        showCurrentPreset();
    }
    else if (list == tuningList.get())
    {
        auto preset = currentPreset();
        // Only the lowest note changes, and the preset is stored back under the same name.
        preset.lowestNote = tuningList->comboBox->getSelectedId();
        storeAndSelect(preset);
        fillPresetList();
    }
}

void RecognitionComponent::sliderValueChanged(juce::Slider* slider)
{
    auto preset = currentPreset();
    if (fretNoiseSlider != nullptr && slider == &fretNoiseSlider->getSlider())
        preset.fretNoiseFilter = (float)juce::jlimit(0.0, 1.0, slider->getValue() / 100.0);
    else if (slider == &sensitivitySlider->getSlider())
    {
        preset.sensitivity = (float)juce::jlimit(0.0, 1.0, slider->getValue() / 100.0);
        warningIcon->setVisible(preset.sensitivity > 0.99f);
    }
    else if (predictionSlider != nullptr && slider == &predictionSlider->slider)
        preset.pitchPrediction = (int)std::floor(slider->getValue() + 0.5);
    else
        return;
    storeAndSelect(preset);
}

void RecognitionComponent::createPreset()
{
    juce::StringArray builtIns, users;
    presets->getPresetNames(builtIns, users);
    RecognitionPreset preset;
    // A new set-up copies the first built-in preset; with no built-ins, or none stored under that
    // name, nothing happens.
    if (builtIns.isEmpty() || !presets->findPreset(builtIns[0], preset))
        return;
    preset.builtIn = false;
    // The search ends at 1000; when every name up to there is taken, nothing is created, so no
    // existing set-up is ever overwritten.
    RecognitionPreset existing;
    juce::String name;
    // The first free name wins. Example: with "My Setup 1" and "My Setup 2" taken, the new one is
    // "My Setup 3".
    for (int n = 1; n <= 1000 && name.isEmpty(); ++n)
        if (!presets->findPreset("My Setup " + juce::String(n), existing))
            name = "My Setup " + juce::String(n);
    if (name.isEmpty())
        return;
    preset.name = name;
    presets->storePreset(preset, true);
    presets->selectPreset(name);
    fillPresetList();
    showCurrentPreset();
}

void RecognitionComponent::startRename(const RecognitionPreset& current)
{
    nameEditor.reset(new juce::TextEditor());
    nameEditor->setFont(sergoeFont(18.0f));
    nameEditor->setText(current.name, true);
    addAndMakeVisible(nameEditor.get());
    nameEditor->grabKeyboardFocus();
    nameEditor->addListener(this);
    okButton.reset(addTextButton(this, "OK", "Rename"));
    cancelButton.reset(addTextButton(this, "Cancel", "Cancel rename"));
    // isRenaming is now true, so resized hides the list and its buttons and places the editor.
    resized();
}

bool RecognitionComponent::finishRename(bool accept, RecognitionPreset& current)
{
    // Trimmed, so surrounding spaces never reach the name checks or the stored name.
    const auto newName = nameEditor->getText().trim();
    // Cancel, or OK with the name unchanged, just closes the editor.
    if (accept && newName != current.name)
    {
        RecognitionPreset existing;
        // A name clash is refused before validity is checked; both refusals return false with the
        // editor still in place.
        if (presets->findPreset(newName, existing))
        {
            PanelServices::showMessage(
                "Error", "There is already a setup named " + newName + ". Please select a different name",
                this);
            return false;
        }
        // A name that cannot become a file of the set-up folder would lose the set-up: refused, and
        // the editor stays open for another name.
        if (!RecognitionPresetManager::isValidPresetName(newName))
        {
            const auto why = UserFileName::whyRefused(newName);
            PanelServices::showMessage("Error",
                                       "A setup cannot be named " + newName.quoted() +
                                           (why.isNotEmpty() ? ": " + why : juce::String()) + ".",
                                       this);
            return false;
        }
        // Only the old stored preset is removed here. The caller stores current under its new name
        // through storeAndSelect at the end of buttonClicked.
        presets->deletePreset(current.name);
        current.name = newName;
    }
    nameEditor.reset();
    okButton.reset();
    cancelButton.reset();
    resized();
    return true;
}

void RecognitionComponent::buttonClicked(juce::Button* button)
{
    // Read before dispatch, so after a rename this copy carries the new name into the store at the
    // end.
    auto current = currentPreset();
    if (button == newButton.get())
    {
        createPreset();
        return;
    }
    if (button == renameButton.get())
        startRename(current);
    else if (button == deleteButton.get())
        PanelServices::askOkCancel(this, 0, "Delete setup",
                                   "Are you sure you want to delete " + presetList->getText() + "?", this);
    else if (button == okButton.get() || button == cancelButton.get())
    {
        // A refused rename returns before the store, so the preset stays under its old name.
        if (!finishRename(button == okButton.get(), current))
            return;
    }
    else if (button == setupButton.get())
    {
        RecognitionPreset chosen;
        // The preset named in the list is made current before its set-up editor opens; without a
        // main component only the selection happens.
        if (presets->findPreset(presetList->getText(), chosen))
        {
            presets->selectPreset(chosen.name);
            if (main != nullptr)
                main->showEditorMode(new AdvancedRecognitionComponent(main, controller, chosen));
        }
    }
    else if (button == panicButton.get())
        controller->allNotesOff();
    else
        return;

    // Every handled button except New ends here by storing the current preset and refilling the
    // list. For Delete this runs before the dialog is answered.
    if (current.name.isNotEmpty())
    {
        storeAndSelect(current);
        fillPresetList();
    }
}

bool RecognitionComponent::dialogButtonClicked(int dialogId, int buttonIndex, bool&)
{
    if (dialogId == 0 && buttonIndex == 0)
    {
        // The name is read from the list when the answer comes.
        const auto name = presetList->getText();
        if (!presets->deletePreset(name))
            PanelServices::showMessage("Error", "Could not delete setup " + name, this);
        fillPresetList();
        // If the deleted preset was current, fillPresetList falls back to the first entry.
        showCurrentPreset();
    }
    return true;
}

void RecognitionComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Return in the name editor acts as OK.
    buttonClicked(okButton.get());
}

void RecognitionComponent::controlChangedByMidi(int code, float value)
{
    // The controller has stored and applied the preset already: the section only shows the value.
    if (code == 0)
    {
        sensitivitySlider->getSlider().setValue(value * 100.0, juce::dontSendNotification);
        warningIcon->setVisible(value > 0.99f);
    }
    else if (code == 1 && predictionSlider != nullptr)
        predictionSlider->slider.setValue(value * 3.0, juce::dontSendNotification);
}

void RecognitionComponent::helpButtonClicked()
{
    if (hasFretNoiseRow())
        PanelServices::openHelp(*this, "Recognition Help", {15, 16, 17, 18, 19, 20, 21});
    else
        PanelServices::openHelp(*this, "Recognition Help", {15, 16, 17, 19, 20, 21});
}

void RecognitionComponent::resized()
{
    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    presetsLabel->setBounds(grid.label(Grid::row(0)));
    const bool renaming = isRenaming();
    // The list and its three buttons hide during a rename; the editor and OK and Cancel take rows
    // 0 and 1 instead.
    for (auto* c : std::initializer_list<juce::Component*>{presetList.get(), newButton.get(),
                                                           renameButton.get(), deleteButton.get()})
        c->setVisible(!renaming);
    if (renaming)
    {
        nameEditor->setBounds(grid.control(Grid::row(0)));
        okButton->setBounds(grid.third(0, Grid::row(1)));
        cancelButton->setBounds(grid.third(1, Grid::row(1)));
    }
    else
    {
        // Laying out outside a rename also refreshes the shown values, which covers the end of a
        // rename.
        showCurrentPreset();
        presetList->setBounds(grid.control(Grid::row(0)));
        newButton->setBounds(grid.third(0, Grid::row(1)));
        renameButton->setBounds(grid.third(1, Grid::row(1)));
        deleteButton->setBounds(grid.third(2, Grid::row(1)));
    }

    int y = Grid::row(2);
    // Places a label and control at y and moves one row down. A null label, for a row this product
    // lacks, takes no space, so later rows close up.
    auto place = [&](juce::Component* label, juce::Component* control)
    {
        if (label == nullptr)
            return;
        label->setBounds(grid.label(y));
        control->setBounds(grid.control(y));
        y += Grid::rowStep;
    };
    place(predictionLabel.get(), predictionSlider.get());
    // Kept for the warning icon, because the sensitivity row's y depends on whether the prediction
    // row exists.
    const int sensitivityY = y;
    place(sensitivityLabel.get(), sensitivitySlider.get());
    place(fretNoiseLabel.get(), fretNoiseSlider.get());
    place(pitchSensitivityLabel.get(), setupButton.get());
    place(tuningLabel.get(), tuningList.get());
    const int panicY = y;
    place(panicLabel.get(), panicButton.get());
    // The height ends one row and a margin below the panic row, which is always last.
    fitHeight(panicY + Grid::rowHeight + Grid::margin);
    // The icon sits 30 pixels left of the slider, and the label is cut to end before it.
    warningIcon->setBounds(sensitivitySlider->getX() - 30, sensitivityY, 20, 20);
    sensitivityLabel->setBounds(grid.labelBefore(sensitivityY, warningIcon->getX()));

    // While renaming, help target 15 spans the editor and OK instead of the list and New.
    PanelServices::registerTarget(15, presetsLabel.get(),
                                  renaming ? (juce::Component*)nameEditor.get() : presetList.get(),
                                  renaming ? okButton.get() : newButton.get());
    if (predictionLabel != nullptr)
        PanelServices::registerTarget(16, predictionLabel.get(), predictionSlider.get());
    PanelServices::registerTarget(17, sensitivityLabel.get(), sensitivitySlider.get());
    if (fretNoiseLabel != nullptr)
        PanelServices::registerTarget(18, fretNoiseLabel.get(), fretNoiseSlider.get());
    PanelServices::registerTarget(19, pitchSensitivityLabel.get(), setupButton.get());
    if (tuningLabel != nullptr)
        PanelServices::registerTarget(20, tuningLabel.get(), tuningList.get());
    PanelServices::registerTarget(21, panicLabel.get(), panicButton.get());
}

/*
 * Shows and edits the MIDI settings section: the recognition type as two radio buttons, the
 * sustain-pedal mode as a list, and a MIDI Learn button that exists only outside a plug-in.
 * `refreshFromSettings` reads the project values into the controls without notification. User
 * changes go to the controller through `buttonClicked` and `listChanged`. `controlChangedByMidi`
 * moves the same controls from incoming MIDI. `resized` lays out two or three rows and registers
 * the help targets that `helpButtonClicked` lists.
 */
#include "ui/sections/MIDIBasicsComponent.h"

#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNList.h"

MIDIBasicsComponent::MIDIBasicsComponent(TonverraInterface* c, AdvancedControlComponent* p)
    : SectionComponent(c), page(p)
{
    header.reset(addHeader("MIDI Settings", this));
    typeLabel.reset(addLabel("Recognition Type"));
    polyphonicButton.reset(addRadioButton(this, "Polyphonic", "Single- and multi-note / Chords recognition"));
    monophonicButton.reset(addRadioButton(this, "Monophonic", "Single note recogition"));
    sustainLabel.reset(addLabel("Sustain Pedal"));
    sustainList.reset(addList(this,
                              "'Hold and switch to Guitar Amp' for holding synth pads behind a guitar lead. "
                              "'Stack' for standard piano sustain."));
    // Item IDs start at 1, so the ID is always the item index plus one. `setSustainType` is given
    // the index.
    sustainList->addItemList(controller->getSustainTypeNames(), 1);
    sustainList->setSelectedId(1, false);
    if (!controller->isPlugin())
    {
        learnLabel.reset(addLabel("MIDI Learn"));
        learnButton.reset(addTextButton(this, "MIDI Learn", "Enable MIDI Learn"));
    }
    // The controls show the stored settings before this registers for MIDI changes.
    refreshFromSettings();
    controller->addControlObserver(this);
}

MIDIBasicsComponent::~MIDIBasicsComponent()
{
    controller->removeControlObserver(this);
}

void MIDIBasicsComponent::refreshFromSettings()
{
    // Any stored polyphony below 2 counts as monophonic. A missing value defaults to "5", which is
    // polyphonic.
    const bool mono = controller->getProjectValue("polyphony", "5").getIntValue() < 2;
    (mono ? monophonicButton : polyphonicButton)->setToggleState(true, juce::dontSendNotification);
    sustainList->setSelectedItemIndex(controller->getProjectValue("sustaintype", "0").getIntValue(), false);
}

void MIDIBasicsComponent::buttonClicked(juce::Button* button)
{
    if (button == polyphonicButton.get())
        controller->setPolyphony(5);
    else if (button == monophonicButton.get())
        controller->setPolyphony(1);
    else if (button == learnButton.get() && page != nullptr)
        page->showMidiLearn();
}

void MIDIBasicsComponent::listChanged(TNList* list)
{
    if (list == sustainList.get())
        controller->setSustainType(sustainList->comboBox->getSelectedItemIndex());
}

void MIDIBasicsComponent::controlChangedByMidi(int code, float value)
{
    // Code 2 chooses the recognition type: a value of 0.5 or more selects polyphonic. Unlike
    // `refreshFromSettings`, the toggle is set with a synchronous notification.
    if (code == 2)
        (value >= 0.5f ? polyphonicButton : monophonicButton)
            ->setToggleState(true, juce::sendNotificationSync);
    else if (code == 6)
    {
        // The value is spread over all items. With 4 items, `last` is 3: a value of 1.0 selects
        // index 3 and 0.4 selects round(1.2) = 1.
        const int last = sustainList->comboBox->getNumItems() - 1;
        sustainList->setSelectedItemIndex(juce::roundToInt(last * value), true);
    }
}

void MIDIBasicsComponent::helpButtonClicked()
{
    // Help target 28 is the MIDI Learn row, so it is left out where that row does not exist.
    if (controller->isPlugin())
        PanelServices::openHelp(*this, "Basic Midi Settings Help", {25, 27});
    else
        PanelServices::openHelp(*this, "Basic Midi Settings Help", {25, 27, 28});
}

void MIDIBasicsComponent::resized()
{
    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    typeLabel->setBounds(grid.label(Grid::row(0)));
    polyphonicButton->setBounds(grid.half(0, Grid::row(0)));
    monophonicButton->setBounds(grid.half(1, Grid::row(0)));
    sustainLabel->setBounds(grid.label(Grid::row(1)));
    sustainList->setBounds(grid.control(Grid::row(1)));
    if (learnButton != nullptr)
    {
        learnLabel->setBounds(grid.label(Grid::row(2)));
        learnButton->setBounds(grid.control(Grid::row(2)));
    }
    // The height follows the row count: 3 rows with the Learn button, 2 without.
    fitHeight(Grid::heightFor(learnButton != nullptr ? 3 : 2));
    // The target IDs match the lists passed in `helpButtonClicked`.
    PanelServices::registerTarget(25, typeLabel.get(), monophonicButton.get());
    PanelServices::registerTarget(27, sustainLabel.get(), sustainList.get());
    if (learnButton != nullptr)
        PanelServices::registerTarget(28, learnLabel.get(), learnButton.get());
}

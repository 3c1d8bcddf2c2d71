/*
 * Builds and drives the MIDI output panel: a velocity gain slider and a curve list that write
 * straight to the controller, and a destination row that is either a route list filled by
 * MIDIOutputListManager or Enable/Disable/V-MIDI buttons bound to the plug-in MIDI mode. Which of
 * the two is shown is decided in resized by the current layout id, not by whether a list manager
 * exists. refreshFromSettings re-reads stored values, restores the mode or route, and then calls
 * switchOnCurrentMode, which turns on the button whose index equals the mode. The constructor
 * registers observers and the destructor removes them.
 */
#include "ui/sections/MIDIOutputComponent.h"

#include "app/midiout/OutputRouteManager.h"
#include "app/midiout/PluginMidiMode.h"
#include "app/resources/ResourceArchive.h"
#include "ui/main/PanelServices.h"
#include "ui/sections/MIDIOutputListManager.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"

MIDIOutputComponent::MIDIOutputComponent(MainComponent* m, TonverraInterface* c)
    : SectionComponent(c), main(m), midiMode(c->getPluginMidiMode())
{
    header.reset(addHeader("MIDI Output", this));
    gainLabel.reset(addLabel("Velocity Gain"));
    velocitySlider.reset(
        addSlider(this, 0.0, 100.0, 1.0,
                  "Set velocity level. No impact on the amount of recognized notes, only their "
                  "velocity. Currently this is relative to the sensitivity setting."));
    // The slider runs 0..100 while the gain is a fraction, so a gain of 0.75 shows as 75. No
    // notification is sent, so showing the value does not write it back to the controller.
    velocitySlider->slider.setValue(controller->getVelocityGain() * 100.0, juce::dontSendNotification);
    curveLabel.reset(addLabel("Velocity Curve"));
    curveList.reset(addList(this, "Velocity curve"));
    // Item ids start at 1, and the index order runs from softest to hardest to match curve values
    // -2..2.
    curveList->addItemList({"Very Soft", "Soft", "Default", "Hard", "Very Hard"}, 1);
    // The stored curve is -2..2 and is offset by 2 into an index of 0..4: the default "0" selects
    // index 2, "Default", and -2 selects "Very Soft".
    curveList->setSelectedItemIndex(controller->getProjectValue("velocitycurve", "0").getIntValue() + 2,
                                    false);
    routeLabel.reset(addLabel("Output Route"));
    // The route list is not registered with this panel. MIDIOutputListManager adds itself as its
    // listener once the first device listing is in.
    routeList = std::make_unique<TNList>(resources);
    routeList->comboBox->setTooltip("Select a device to send MIDI to.");
    routeList->selectionList->setTooltip("Select a device to send MIDI to.");
    addAndMakeVisible(routeList.get());
    enableButton.reset(addRadioButton(this, "Enable", "Enable MIDI Output"));
    disableButton.reset(addRadioButton(this, "Disable", "Disable MIDI OUtput"));
    // The V-MIDI button and warning icon exist only when virtual MIDI is available. Elsewhere both
    // stay null, and later code tests them before use.
    if (midiMode != nullptr && midiMode->isVirtualMidiAvailable())
    {
        virtualButton.reset(addRadioButton(
            this, "V-MIDI", "Enable Virtual MIDI Output. Name: " + controller->getInstanceName()));
        // Without resources the icon gets an empty image.
        warningIcon.reset(addImage(resources != nullptr ? resources->loadImage("Warning") : juce::Image(),
                                   "Virtual MIDI output might cause additional latency and dropped notes."));
    }
    // A list manager exists only in the standalone with a route manager. Otherwise the route list
    // keeps no items.
    if (!controller->isPlugin() && controller->getOutputRouteManager() != nullptr)
        listManager = std::make_unique<MIDIOutputListManager>(main, controller, routeList.get());
    // This runs before the observers are added, so the buttons reflect the mode from the start.
    switchOnCurrentMode();
    controller->addControlObserver(this);
    if (main != nullptr)
        main->addObserver(this);
}

MIDIOutputComponent::~MIDIOutputComponent()
{
    controller->removeControlObserver(this);
    if (main != nullptr)
        main->removeObserver(this);
    // The list manager is reset here so its timer stops and it removes its observer while the
    // route list it points to still exists.
    warningIcon.reset();
    listManager.reset();
}

void MIDIOutputComponent::switchOnCurrentMode()
{
    if (midiMode == nullptr)
        return;
    // Array order matches the mode numbers: 0 Enable, 1 Disable, 2 V-MIDI. With no V-MIDI button,
    // mode 2 turns nothing on.
    juce::Button* buttons[] = {enableButton.get(), disableButton.get(), virtualButton.get()};
    const int mode = midiMode->getMode();
    if (mode >= 0 && mode < 3 && buttons[mode] != nullptr)
        buttons[mode]->setToggleState(true, juce::sendNotificationSync);
}

void MIDIOutputComponent::refreshFromSettings()
{
    // Restoring the plug-in mode takes priority. The route is restored only when there is no mode
    // object.
    if (midiMode != nullptr)
        midiMode->restoreMode();
    else if (listManager != nullptr)
    {
        // The list manager's lock is taken before the route manager's, the same order the list
        // manager itself uses.
        const juce::ScopedLock sl(listManager->getLock());
        if (auto* routes = controller->getOutputRouteManager())
        {
            const juce::ScopedLock routeLock(routes->getLock());
            routes->restoreRoute();
        }
        listManager->refresh();
    }
    curveList->setSelectedItemIndex(controller->getProjectValue("velocitycurve", "0").getIntValue() + 2,
                                    false);
    velocitySlider->slider.setValue(controller->getVelocityGain() * 100.0, juce::dontSendNotification);
    switchOnCurrentMode();
}

void MIDIOutputComponent::buttonClicked(juce::Button* button)
{
    if (midiMode == nullptr)
        return;
    if (button == enableButton.get())
        midiMode->setMode(0);
    else if (button == disableButton.get())
        midiMode->setMode(1);
    else if (button == virtualButton.get())
        midiMode->setMode(2);
    // The warning shows only after V-MIDI is clicked. Any other button hides it.
    if (warningIcon != nullptr)
        warningIcon->setVisible(button == virtualButton.get());
}

void MIDIOutputComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == &velocitySlider->slider)
        controller->setVelocityGain((float)(slider->getValue() / 100.0));
}

void MIDIOutputComponent::listChanged(TNList* list)
{
    if (list == curveList.get())
        controller->setVelocityCurve((juce::int8)(curveList->comboBox->getSelectedItemIndex() - 2));
}

void MIDIOutputComponent::controlChangedByMidi(int code, float value)
{
    // Code 7 is the one this panel shows on the velocity slider. Its 0..1 value is scaled to
    // 0..100 without notification.
    if (code == 7) // applied already: only shown
        velocitySlider->slider.setValue(value * 100.0, juce::dontSendNotification);
}

void MIDIOutputComponent::helpButtonClicked()
{
    if (controller->isPlugin())
    {
        // The plug-in's output is to the host; page 33 is the standalone's route.
        auto* mode = controller->getPluginMidiMode();
        const bool virtualMidi = mode != nullptr && mode->isVirtualMidiAvailable();
        // The plug-in list leaves out page 33. It ends with 35 when virtual MIDI is available, and
        // with 34 otherwise.
        PanelServices::openHelp(*this, "MIDI Output Help", {32, 36, virtualMidi ? 35 : 34});
    }
    else // the introduction to playing another program leads, as introduction pages do
        PanelServices::openHelp(*this, "MIDI Output Help", {4, 32, 36, 33, 44});
}

void MIDIOutputComponent::resized()
{
    // Layout 2 shows the mode buttons and hides the route list. Any other layout does the reverse.
    const bool pluginLayout = currentLayoutId == 2;
    routeList->setVisible(!pluginLayout);
    for (auto* b : {enableButton.get(), disableButton.get(), virtualButton.get()})
        if (b != nullptr)
            b->setVisible(pluginLayout);
    // Outside layout 2 the warning is always hidden. Inside it, its visibility is left to
    // buttonClicked.
    if (warningIcon != nullptr && !pluginLayout)
        warningIcon->setVisible(false);
    routeLabel->setText(pluginLayout ? "MIDI Output" : "Output Route", juce::dontSendNotification);

    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    gainLabel->setBounds(grid.label(Grid::row(0)));
    velocitySlider->setBounds(grid.control(Grid::row(0)));
    curveLabel->setBounds(grid.label(Grid::row(1)));
    curveList->setBounds(grid.control(Grid::row(1)));
    const int y = Grid::row(2);
    routeLabel->setBounds(grid.label(y));
    if (pluginLayout)
    {
        if (virtualButton != nullptr)
        {
            // On screen the order is Enable, V-MIDI, Disable, which differs from the mode index
            // order.
            enableButton->setBounds(grid.third(0, y));
            virtualButton->setBounds(grid.third(1, y));
            disableButton->setBounds(grid.third(2, y));
            // The 20x20 icon ends 10 px left of Enable, and the label is then shortened to end
            // before the icon.
            warningIcon->setBounds(enableButton->getX() - 30, y, 20, 20);
            routeLabel->setBounds(grid.labelBefore(y, warningIcon->getX()));
        }
        else
        {
            enableButton->setBounds(grid.half(0, y));
            disableButton->setBounds(grid.half(1, y));
        }
    }
    else
        routeList->setBounds(grid.control(y));
    fitHeight(Grid::heightFor(3));
    PanelServices::registerTarget(32, gainLabel.get(), velocitySlider.get());
    PanelServices::registerTarget(36, curveLabel.get(), curveList.get());
    // Help pages 33, 34, 35 and 44 all point at the route row. Its control is the Disable button
    // in layout 2 and the route list otherwise.
    juce::Component* routeControl = pluginLayout ? (juce::Component*)disableButton.get() : routeList.get();
    for (int page : {33, 34, 35, 44})
        PanelServices::registerTarget(page, routeLabel.get(), routeControl);
}

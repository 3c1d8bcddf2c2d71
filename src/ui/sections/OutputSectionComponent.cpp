/*
 * Base panel for a hosted plug-in channel: a gain slider that doubles as an output meter, a
 * plug-in list, a program list and a "Show" button. A Texts record supplies the strings, setting
 * key, MIDI control code and help pages, and the instrument and effect subclasses differ only in
 * that record and in what "Show" does. PluginListManager is given both lists and the button. The
 * button's visibility can change after construction, and this panel then lays itself out again. A
 * 30 ms timer samples the hosted processor's level for the meter.
 */
#include "ui/sections/OutputSectionComponent.h"

#include "hosting/VSTHost.h"
#include "ui/editors/LucoderEditorMode.h"
#include "ui/editors/ResynthEditorMode.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/PanelServices.h"
#include "ui/sections/PluginListManager.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNLookAndFeel.h"
#include "ui/toolkit/TNMeterSlider.h"

OutputSectionComponent::OutputSectionComponent(MainComponent* m, TonverraInterface* c, bool isInstrument,
                                               const Texts& t)
    : SectionComponent(c), main(m), instrument(isInstrument), texts(t)
{
    header.reset(addHeader(texts.title, this));
    gainLabel.reset(addLabel("Gain"));
    gainSlider = std::make_unique<TNMeterSlider>(resources, this);
    gainSlider->innerSlider.setTooltip(texts.gainTip);
    addAndMakeVisible(gainSlider.get());
    setGainFromSettings();
    kindLabel.reset(addLabel(texts.kindLabel));
    // No listener is passed; the lists are handled through PluginListManager.
    pluginList.reset(addList(nullptr, texts.listTip));
    // "Left out: " and a plug-in's name is the longest item the list shows.
    TNLookAndFeel::letSqueeze(*pluginList->comboBox, 0.7f);
    programLabel.reset(addLabel("Program"));
    programList.reset(addList(nullptr, texts.programTip));
    showButton.reset(addTextButton(this, "Show", texts.showTip));
    // Listens for the Show button being shown or hidden so the row can be laid out again.
    showButton->addComponentListener(this);
    listManager = std::make_unique<PluginListManager>(controller, instrument, showButton.get(),
                                                      pluginList.get(), programList.get());
    if (main != nullptr)
        main->addObserver(this);
    controller->addControlObserver(this);
    startTimer(30);
}

OutputSectionComponent::~OutputSectionComponent()
{
    // The timer stops first so updateMeter does not run during teardown.
    stopTimer();
    if (main != nullptr)
        main->removeObserver(this);
    controller->removeControlObserver(this);
    showButton->removeComponentListener(this);
    // The list manager goes before the lists and button it was given.
    listManager.reset();
}

float OutputSectionComponent::storedGain()
{
    // The gain is stored as text in 0..1, and a missing key gives 0.5, which shows as 50.
    return controller->getProjectValue(texts.gainKey, "0.5").getFloatValue();
}

void OutputSectionComponent::setGainFromSettings()
{
    gainSlider->innerSlider.setValue(storedGain() * 100.0, juce::dontSendNotification);
}

void OutputSectionComponent::reloadPlugins()
{
    // If there is no manager, only the list is rebuilt.
    if (auto* manager = listManager->getManager())
        manager->reloadPlugins();
    listManager->refreshPluginList(true);
}

void OutputSectionComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider != &gainSlider->innerSlider)
        return;
    // The slider value is clamped, so 0..100 maps to 0..1.
    const float x = (float)juce::jlimit(0.0, 1.0, slider->getValue() / 100.0);
    if (instrument)
        controller->setInstrumentGain(x);
    else
        controller->setEffectGain(x);
}

void OutputSectionComponent::updateMeter()
{
    auto processor = controller->getHostedProcessor(instrument);
    if (processor == nullptr)
        return;
    // The meter is the stored gain times the processor's level, so gain 0.5 with level 0.8 shows
    // 0.4.
    const float m = storedGain() * processor->getOutputLevel();
    // Only changes above 0.02 repaint, so a move from 0.40 to 0.41 is not drawn.
    if (std::abs(m - gainSlider->level) > 0.02f)
    {
        gainSlider->level = m;
        gainSlider->repaint();
    }
}

void OutputSectionComponent::componentVisibilityChanged(juce::Component& component)
{
    if (&component == showButton.get())
        resized();
}

void OutputSectionComponent::editorModeClosed(TNComponent* closing)
{
    // Closing the plug-in browser reloads the plug-ins so changes made there appear in the list.
    if (closing != nullptr && closing->getName() == "PluginBrowser")
        reloadPlugins();
}

void OutputSectionComponent::controlChangedByMidi(int code, float value)
{
    if (code == texts.gainCode) // applied already: only shown
        gainSlider->innerSlider.setValue(value * 100.0, juce::dontSendNotification);
}

void OutputSectionComponent::helpButtonClicked()
{
    PanelServices::openHelp(*this, texts.helpTitle, {texts.gainHelpPage, texts.listHelpPage});
}

void OutputSectionComponent::resized()
{
    const Grid grid(getWidth());
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    gainLabel->setBounds(grid.label(Grid::row(0)));
    gainSlider->setBounds(grid.control(Grid::row(0)));
    // "Show" stands beside the list: the label column is too narrow to share with it. Without "Show"
    // the list has the whole row, and an item too long for one line there (the name of a left-out
    // plug-in) the row from the label's text on.
    kindLabel->setBounds(grid.label(Grid::row(1)));
    // The Show button's width share is 60% of half a column, so a halfWidth of 100 gives 60.
    const int g = juce::roundToInt(0.6 * grid.halfWidth);
    showButton->setBounds(grid.buttonBeside(Grid::row(1), g));
    pluginList->setBounds(showButton->isVisible() ? grid.controlBeside(Grid::row(1), g)
                                                  : grid.control(Grid::row(1)));
    // The label is cut to the width of its text, and the list starts one margin after it.
    if (!showButton->isVisible() && !pluginList->showsItemOnOneLine())
    {
        kindLabel->setSize(juce::jmin(kindLabel->getWidth(), widthOfWholeText(*kindLabel)),
                           kindLabel->getHeight());
        pluginList->setBounds(pluginList->getBounds().withLeft(kindLabel->getRight() + Grid::margin));
    }
    programLabel->setBounds(grid.label(Grid::row(2)));
    programList->setBounds(grid.control(Grid::row(2)));
    fitHeight(Grid::heightFor(3));
    PanelServices::registerTarget(texts.gainHelpPage, gainLabel.get(), gainSlider.get());
    PanelServices::registerTarget(texts.listHelpPage, kindLabel.get(), programList.get());
}

namespace
{
// Fields in declaration order; the final three are gainCode, gainHelpPage and listHelpPage.
const OutputSectionComponent::Texts instrumentTexts{
    "Instrument Output",
    "Instrument",
    "Set output volume for the instrument mixer channel.",
    "Select an instrument to use. Use the plugin manager to add additional instruments.",
    "Select an instrument program to use",
    "Show configuration window.",
    "instrumentgain",
    "Instrument Output Help",
    8,
    37,
    38};

const OutputSectionComponent::Texts effectTexts{
    "Amp / Effect Output",
    "Amp / Effect",
    "Set output volume for the amp/effect mixer channel.",
    "Select an effect to use. ",
    "Select an effect program to use",
    "Show configuration window. Use the plugin manager to add additional effects.",
    "effectgain",
    "Effect Output Help",
    9,
    39,
    40};
} // namespace

InstrumentOutputComponent::InstrumentOutputComponent(MainComponent* m, TonverraInterface* c)
    : OutputSectionComponent(m, c, true, instrumentTexts)
{
}

void InstrumentOutputComponent::refreshFromSettings()
{
    reloadPlugins();
    setGainFromSettings();
}

void InstrumentOutputComponent::buttonClicked(juce::Button* button)
{
    if (button != showButton.get())
        return;
    auto processor =
        controller->getPlayer() != nullptr ? controller->getPluginHost(true).getProcessor() : nullptr;
    // A built-in, showable processor opens in the main component's editor mode. Its name, matched
    // without regard to case, picks the dedicated Resynth or Lucoder mode, and any other name gets
    // the generic mode.
    if (processor != nullptr && processor->isBuiltIn() && processor->isShowable() && main != nullptr)
    {
        const auto name = processor->getName();
        auto hosted = controller->getHostedProcessor(true);
        if (name.equalsIgnoreCase("resynth"))
        {
            main->showEditorMode(new ResynthEditorMode(main, *controller, hosted));
            return;
        }
        if (name.equalsIgnoreCase("lucoder"))
        {
            main->showEditorMode(new LucoderEditorMode(main, *controller, hosted));
            return;
        }
        main->showEditorMode(new AudioProcessorEditorMode2(main, controller, hosted.get()));
        return;
    }
    listManager->showEditor(main);
}

EffectOutputComponent::EffectOutputComponent(MainComponent* m, TonverraInterface* c)
    : OutputSectionComponent(m, c, false, effectTexts)
{
}

void EffectOutputComponent::refreshFromSettings()
{
    setGainFromSettings();
    reloadPlugins();
}

void EffectOutputComponent::buttonClicked(juce::Button* button)
{
    // The effect channel always opens the editor through the list manager.
    if (button == showButton.get())
        listManager->showEditor(main);
}

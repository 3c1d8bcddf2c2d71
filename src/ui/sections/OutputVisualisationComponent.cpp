/*
 * Output visualisation panel: a note strip above a waveform view and a poly-tuner view that share
 * one rectangle, with three toggle buttons in one radio group choosing waveform, tuner or none.
 * The choice is stored as the project value "visualisation". The constructor restores it by
 * switching on the matching button with a synchronous notification. "None" leaves whichever view
 * was showing visible but inactive, and also stops the note strip.
 */
#include "ui/sections/OutputVisualisationComponent.h"

#include "app/TonverraInterface.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/vis/PolyTuneVisualization.h"
#include "ui/vis/TNNotesComponent.h"
#include "ui/vis/WaveformVisualization.h"

namespace
{
// A view that is told to stop or go on draws its new look at once.
template <typename View> void setActive(View& view, bool active)
{
    view.active = active;
    view.repaint();
}
} // namespace

OutputVisualisationComponent::OutputVisualisationComponent(TonverraInterface* c) : SectionComponent(c)
{
    header.reset(addHeader("Output Visualisation", this));
    waveform = std::make_unique<WaveformVisualization>(*controller);
    addAndMakeVisible(waveform.get());
    notes = std::make_unique<TNNotesComponent>(*controller, 0, 48, 12, -1);
    notes->setTooltip("Clickable note buttons that indicate what notes are recognised");
    addAndMakeVisible(notes.get());
    tuner = std::make_unique<PolyTuneVisualization>(*controller);
    // The tuner starts hidden; buttonClicked swaps visibility between it and the waveform.
    addChildComponent(tuner.get());
    tunerButton.reset(addTextButton(this, "Poly Tuner", "Trace all pitches."));
    waveButton.reset(addTextButton(this, "Wave Form",
                                   "Show waveform with lines indicating when the notes are recognised."));
    noneButton.reset(addTextButton(this, "None", "Disable visualisations, reduces CPU usage."));
    for (auto* b : {tunerButton.get(), waveButton.get(), noneButton.get()})
    {
        b->setRadioGroupId(2);
        b->setClickingTogglesState(true);
    }
    const auto stored = controller->getProjectValue("visualisation", {});
    // Any stored value other than "disabled" or "polytune", including none at all, selects the
    // waveform.
    auto* chosen = stored == "disabled"   ? noneButton.get()
                   : stored == "polytune" ? tunerButton.get()
                                          : waveButton.get();
    chosen->setToggleState(true, juce::sendNotificationSync);
}

OutputVisualisationComponent::~OutputVisualisationComponent() = default;

void OutputVisualisationComponent::buttonClicked(juce::Button* button)
{
    if (button == noneButton.get())
    {
        // Only the visible view is deactivated; the hidden one keeps its active state.
        if (waveform->isVisible())
            setActive(*waveform, false);
        else if (tuner->isVisible())
            setActive(*tuner, false);
        setActive(*notes, false);
        controller->setProjectValue("visualisation", "disabled");
    }
    else if (button == tunerButton.get())
    {
        waveform->setVisible(false);
        tuner->setVisible(true);
        setActive(*tuner, true);
        setActive(*notes, true);
        controller->setProjectValue("visualisation", "polytune");
    }
    else if (button == waveButton.get())
    {
        // The waveform is activated before it is shown, so it appears already in its active look.
        setActive(*waveform, true);
        waveform->setVisible(true);
        tuner->setVisible(false);
        setActive(*notes, true);
        controller->setProjectValue("visualisation", "waveform");
    }
}

void OutputVisualisationComponent::helpButtonClicked()
{
    PanelServices::openHelp(*this, "Visualisation Help", {22, 23});
}

void OutputVisualisationComponent::resized()
{
    const int inner = getWidth() - 8;
    header->setBounds(0, 0, getWidth(), Grid::rowHeight);
    notes->setBounds(10, 27, inner - 10, 22);
    waveform->setBounds(10, 54, inner - 10, 130);
    tuner->setBounds(10, 54, inner - 10, 130);
    // Three buttons with two 4-px gaps fill the width from x = 10. An inner width of 318 gives
    // 100-px buttons at 10, 114 and 218.
    const int w = (inner - 18) / 3;
    int x = 10;
    for (auto* b : {waveButton.get(), tunerButton.get(), noneButton.get()})
    {
        b->setBounds(x, 189, w, Grid::rowHeight);
        x = b->getRight() + 4;
    }
    // The panel's height ends one margin below the button row.
    fitHeight(noneButton->getBottom() + Grid::margin);
    PanelServices::registerTarget(22, notes.get());
    // Help page 23 highlights the waveform and the "None" button.
    PanelServices::registerTarget(23, waveform.get(), noneButton.get());
}

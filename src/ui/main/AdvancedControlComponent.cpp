/*
 * Builds the advanced page: nine holder components set out in three rows of three, each stacking
 * one or more setting sections. The constructor fills holders 1 to 8; resized refills holder 0 on
 * every call, with the status section under layout 2 or otherwise with the device section, and in
 * the standalone places the project band between the first and second row. While the page exists
 * it observes the controller with program changes enabled, refreshes its sections after a project
 * load and shows requested project names in its message overlay. The MIDI-learn overlay is held by
 * a raw pointer and forgotten through the component listener when it deletes itself.
 */
#include "ui/main/AdvancedControlComponent.h"

#include "app/TonverraInterface.h"
#include "app/midiout/PluginMidiMode.h"
#include "core/ProductInfo.h"
#include "ui/dialogs/MessageOverlay.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/main/DeviceSections.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/midilearn/MIDILearnComponent.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/MIDIOutputComponent.h"
#include "ui/sections/MIDIPitchComponent.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/sections/OutputVisualisationComponent.h"
#include "ui/sections/PluginStatusComponent.h"
#include "ui/sections/ProjectManagerComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/toolkit/CurrentLayout.h"

#include <utility>

AdvancedControlComponent::AdvancedControlComponent(MainComponent* m, TonverraInterface* c)
    : TNComponent(PanelServices::archiveOf(c)), main(m), controller(c)
{
    for (auto& holder : holders)
    {
        holder = std::make_unique<juce::Component>();
        addAndMakeVisible(holder.get());
    }
    // Only the standalone gets a project band and, when a shell registered a maker, a device
    // section.
    if (!controller->isPlugin())
    {
        projectSection = std::make_unique<ProjectManagerComponent>(this, controller);
        addAndMakeVisible(projectSection.get());
        if (auto& make = DeviceSections::get().makeAdvancedSection)
            deviceSection = make(controller);
    }
    // Made in both deliverables but not put in a holder here; resized places it in holder 0 under
    // layout 2.
    statusSection = std::make_unique<PluginStatusComponent>(controller);
    auto put = [this](int index, juce::Component* section)
    {
        holders[(size_t)index]->addAndMakeVisible(section);
    };
    recognitionSection = std::make_unique<RecognitionComponent>(main, controller);
    put(1, recognitionSection.get());
    visualisationSection = std::make_unique<OutputVisualisationComponent>(controller);
    put(2, visualisationSection.get());
    basicsSection = std::make_unique<MIDIBasicsComponent>(controller, this);
    put(3, basicsSection.get());
    pitchSection = std::make_unique<MIDIPitchComponent>(controller);
    put(4, pitchSection.get());
    notewrightSection = std::make_unique<NotewrightComponent>(main, controller);
    put(5, notewrightSection.get());
    outputSection = std::make_unique<MIDIOutputComponent>(main, controller);
    put(6, outputSection.get());
    instrumentSection = std::make_unique<InstrumentOutputComponent>(main, controller);
    put(7, instrumentSection.get());
    effectSection = std::make_unique<EffectOutputComponent>(main, controller);
    put(8, effectSection.get());
    // Undone first in the destructor, so no observer callback reaches a page that is being
    // dismantled.
    controller->addObserver(this);
    controller->setProgramChangeEnabled(true);
    messageOverlay = std::make_unique<MessageOverlay>();
    addChildComponent(messageOverlay.get());
    // main may be null, and then no automatic update check is started from here.
    if (main != nullptr)
        main->startAutoUpdateCheck(this);
}

// The observer goes first, then the overlays, then the sections, and the holders go last, from 8
// down to 0, after every section they held.
AdvancedControlComponent::~AdvancedControlComponent()
{
    controller->removeObserver(this);
    controller->log("Close Advanced Control");
    messageOverlay.reset();
    projectSection.reset();
    deleteMidiLearnOverlay();
    notewrightSection.reset();
    pitchSection.reset();
    basicsSection.reset();
    visualisationSection.reset();
    outputSection.reset();
    effectSection.reset();
    instrumentSection.reset();
    deviceSection.reset();
    statusSection.reset();
    recognitionSection.reset();
    for (int i = 8; i >= 0; --i)
        holders[(size_t)i].reset();
}

// Only the six sections that read project settings are refreshed; recognition, visualisation,
// project, device and status are left alone.
void AdvancedControlComponent::refreshSections()
{
    basicsSection->refreshFromSettings();
    pitchSection->refreshFromSettings();
    notewrightSection->refreshFromSettings();
    outputSection->refreshFromSettings();
    instrumentSection->refreshFromSettings();
    effectSection->refreshFromSettings();
}

void AdvancedControlComponent::projectLoaded()
{
    refreshSections();
}

void AdvancedControlComponent::projectChangeRequested(const juce::String& name)
{
    messageOverlay->showMessage(name);
}

void AdvancedControlComponent::showMidiLearn()
{
    // The new overlay is built before the old one is deleted, and the listener lets
    // componentBeingDeleted clear the pointer when the overlay deletes itself.
    auto* overlay = new MIDILearnComponent(this, controller);
    deleteMidiLearnOverlay();
    midiLearnOverlay = overlay;
    addAndMakeVisible(overlay);
    overlay->addComponentListener(this);
    overlay->setBounds(0, 0, getWidth(), getHeight());
}

void AdvancedControlComponent::deleteMidiLearnOverlay()
{
    if (midiLearnOverlay == nullptr)
        return;
    // The listener is removed before delete, so the pointer is cleared here by std::exchange
    // rather than by the callback.
    midiLearnOverlay->removeComponentListener(this);
    delete std::exchange(midiLearnOverlay, nullptr);
}

void AdvancedControlComponent::componentBeingDeleted(juce::Component& component)
{
    if (&component == midiLearnOverlay)
        midiLearnOverlay = nullptr;
}

// Example: a page 604 wide gives c = (604 - 8) / 3 = 198 and holders at x 0, 202 and 404.
void AdvancedControlComponent::layoutRow(int first, int y, int c)
{
    int tallest = 0;
    for (int i = first; i < first + 3; ++i)
    {
        auto& holder = *holders[(size_t)i];
        holder.setBounds((i - first) * (c + columnGap), y, c, 0);
        int stackY = 0;
        for (auto* child : holder.getChildren())
        {
            // Each section lays itself out before it is placed, and the height it has after that
            // is the one kept in the stack.
            child->resized();
            child->setBounds(0, stackY, holder.getWidth(), child->getHeight());
            stackY = child->getBottom();
        }
        holder.setSize(holder.getWidth(), stackY);
        tallest = juce::jmax(tallest, stackY);
    }
    // A second pass gives all three holders the row's tallest height, and only each holder's first
    // section is stretched to fill it.
    for (int i = first; i < first + 3; ++i)
    {
        auto& holder = *holders[(size_t)i];
        holder.setSize(holder.getWidth(), tallest);
        if (auto* child = holder.getChildComponent(0))
            child->setSize(child->getWidth(), tallest);
    }
}

void AdvancedControlComponent::resized()
{
    // Three columns 4 pixels apart within the page.
    const int w = getWidth(), c = (w - 2 * columnGap) / 3;
    auto& holder0 = *holders[0];
    // Holder 0 is emptied and refilled on each layout, so switching to layout 2 swaps the device
    // section for the status section; in the plug-in without layout 2 it stays empty.
    holder0.removeAllChildren();
    if (currentLayoutId == 2)
        holder0.addAndMakeVisible(statusSection.get());
    else if (!controller->isPlugin() && deviceSection != nullptr)
        holder0.addAndMakeVisible(deviceSection.get());

    layoutRow(0, 0, c);
    int secondRow = holder0.getBottom() + 4;
    if (projectSection != nullptr)
    {
        projectSection->layoutSection(c, c + columnGap);
        projectSection->setTopLeftPosition(0, holder0.getBottom() + 4);
        // The band spans all three columns, from holder 0's left edge to holder 2's right edge:
        // with c = 198 that is 602 wide.
        projectSection->setSize(holders[2]->getRight() - holder0.getX(), projectSection->getHeight());
        secondRow = projectSection->getBottom() + 4;
    }
    layoutRow(3, secondRow, c);
    layoutRow(6, holders[3]->getBottom() + 4, c);
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setSize(w, getHeight());
}

// The list order is the order in which the overlay shows the pages. The plug-in shows page 35 when
// virtual MIDI is available and page 34 otherwise. The standalone inserts the device section's
// pages after the first five and offers page 33.
void AdvancedControlComponent::showHelp()
{
    const auto title = getProductName() + ", Advanced Mode, Interactive Help Pages";
    std::vector<int> pages{0, 1, 3, 2, 5};
    if (controller->isPlugin())
    {
        auto* midiMode = controller->getPluginMidiMode();
        const bool virtualMidi = midiMode != nullptr && midiMode->isVirtualMidiAvailable();
        pages.insert(pages.end(), {11, 12, 13, 14, 15, 16, 17, 19, 20, 21,
                                   22, 23, 25, 27, 29, 30, 31, 32, 36, virtualMidi ? 35 : 34,
                                   37, 38, 39, 40});
    }
    else
    {
        if (deviceSection != nullptr && DeviceSections::get().collectAdvancedHelpPages)
            DeviceSections::get().collectAdvancedHelpPages(*deviceSection, pages);
        pages.insert(pages.end(), {15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 27, 28,
                                   29, 30, 31, 32, 36, 33, 44, 37, 38, 39, 40});
    }
    PanelServices::openHelp(*this, title, pages);
}

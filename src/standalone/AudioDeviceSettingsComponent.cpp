/*
 * Builds a settings section that shows the audio device selector under a header, but only when a
 * device manager can be reached through the owner's engine, audio system and internal audio
 * system. resized places the header in the shared SectionLayout and lets the selector place its
 * rows there. It then grows the section to the larger of its content's bottom and its parent's
 * height, and spreads the selector and its settings panel over the whole section.
 */
#include "standalone/AudioDeviceSettingsComponent.h"

#include "app/TonverraInterface.h"
#include "audio/InternalAudioSystem.h"
#include "engine/TactusEngine.h"
#include "ui/dialogs/SectionLayout.h"
#include "ui/toolkit/TNHeaderComponent.h"

// Without a reachable device manager no selector is made: the section shows only its header, and
// resized and helpButtonClicked skip the selector.
AudioDeviceSettingsComponent::AudioDeviceSettingsComponent(ResourceArchive*, TonverraInterface* owner)
    : SectionComponent(owner)
{
    if (auto* manager = deviceManagerOf(owner))
    {
        selector = std::make_unique<QVAudioDeviceSelectorComponent>(resources, *manager, true);
        addAndMakeVisible(selector.get());
    }
    header.reset(addHeader("Audio Device", this));
}

AudioDeviceSettingsComponent::~AudioDeviceSettingsComponent()
{
    header.reset();
    selector.reset();
}

// Each link of the chain may be null, and the first null link ends the walk with null.
juce::AudioDeviceManager* AudioDeviceSettingsComponent::deviceManagerOf(TonverraInterface* controller)
{
    auto* engine = controller != nullptr ? controller->getEngine() : nullptr;
    auto* system = engine != nullptr ? engine->getAudioSystem() : nullptr;
    auto* internal = system != nullptr ? system->getInternalAudioSystem() : nullptr;
    return internal != nullptr ? internal->getDeviceManager() : nullptr;
}

void AudioDeviceSettingsComponent::resized()
{
    // The selector asks for a layout whenever its controls change, from inside this one as well.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard(layingOut, true);

    SectionLayout layout(getWidth(), 0);
    layout.fullRow.place(header.get(), layout.margin, getWidth() - 2 * layout.margin, layout.headerHeight);
    // Both columns start one spacing below the header; placing rows moves their cursors down.
    layout.labelColumn.y = layout.valueColumn.y = header->getBottom() + layout.spacing;

    if (selector != nullptr)
        selector->layoutInSection(layout, layout.rowHeight - 2, juce::Colour(0xff555555),
                                  juce::Colour(0xff555555));

    const int parentHeight = getParentComponent() != nullptr ? getParentComponent()->getHeight() : 0;
    // The columns' cursors stand a spacing below the last row; the section ends a margin below it.
    const int contentBottom =
        juce::jmax(layout.labelColumn.y, layout.valueColumn.y) - layout.spacing + layout.margin;
    // Example: with a spacing of 8 and a margin of 10, a last row ending at y 300 leaves the
    // cursor at 308, so the content ends at 310; inside a parent 400 high the section is made 400
    // high. A changed size calls resized again, and the guard above sends that call back.
    setSize(getWidth(), juce::jmax(contentBottom, parentHeight));

    if (selector != nullptr)
    {
        // Sizing the selector and its panel to the whole section causes another resize, which the
        // layingOut guard cuts short.
        selector->setBounds(getLocalBounds());
        if (auto* panel = selector->getSettingsPanel())
            panel->setBounds(getLocalBounds());
    }
}

void AudioDeviceSettingsComponent::helpButtonClicked()
{
    if (selector != nullptr)
        selector->showHelp("Audio Device Help");
}

#include "standalone/StandaloneDeviceSections.h"

#include "app/TonverraInterface.h"
#include "standalone/AudioDeviceSettingsComponent.h"
#include "ui/dialogs/SectionLayout.h"
#include "ui/main/DeviceSections.h"
#include "ui/toolkit/LayoutIntent.h"

namespace
{
ResourceArchive* archiveOf(TonverraInterface* controller)
{
    // The panels take the archive by pointer; nothing of the archive changes through it.
    return const_cast<ResourceArchive*>(&controller->getResourceArchive());
}

// The essential page's selector, without MIDI inputs, laid out by the page in its "Audio Settings"
// section. The selector covers the section from its origin; its requests for a layout go on to the
// section, which lays out the page.
class EssentialAudioDeviceSelector : public EssentialDeviceSelector
{
public:
    EssentialAudioDeviceSelector(ResourceArchive* resources, juce::AudioDeviceManager& manager)
        : selector(resources, manager, false)
    {
        LayoutIntent::setLayer(*this);
        addAndMakeVisible(selector);
    }

    int layoutInSection(int width, int top, int rowHeight, int iconSize, juce::Colour labelColour,
                        juce::Colour listTextColour) override
    {
        SectionLayout layout(width, top);
        layout.rowHeight = rowHeight;
        layout.reset(top);
        selector.layoutInSection(layout, iconSize, labelColour, listTextColour);
        return juce::jmax(layout.labelColumn.y, layout.valueColumn.y);
    }

    void showHelp(TNComponent&) override { selector.showHelp("Audio Device Help"); }
    void collectHelpPages(std::vector<int>& pages) override { selector.collectHelpPages(pages); }

    void resized() override
    {
        if (layingOut)
            return;
        const juce::ScopedValueSetter<bool> guard(layingOut, true);
        selector.setBounds(getLocalBounds());
        if (auto* panel = selector.getSettingsPanel())
            panel->setBounds(getLocalBounds());
        if (auto* section = getParentComponent())
            section->resized();
    }

private:
    QVAudioDeviceSelectorComponent selector;
    bool layingOut = false;
};
} // namespace

void registerStandaloneDeviceSections()
{
    auto& sections = DeviceSections::get();
    sections.makeEssentialSelector =
        [](TonverraInterface* controller) -> std::unique_ptr<EssentialDeviceSelector>
    {
        auto* manager = AudioDeviceSettingsComponent::deviceManagerOf(controller);
        if (manager == nullptr)
            return nullptr;
        return std::make_unique<EssentialAudioDeviceSelector>(archiveOf(controller), *manager);
    };
    sections.makeAdvancedSection = [](TonverraInterface* controller) -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<AudioDeviceSettingsComponent>(archiveOf(controller), controller);
    };
    sections.collectAdvancedHelpPages = [](juce::Component& section, std::vector<int>& pages)
    {
        if (auto* settings = dynamic_cast<AudioDeviceSettingsComponent*>(&section))
            if (auto* selector = settings->getSelector())
                selector->collectHelpPages(pages);
    };
}

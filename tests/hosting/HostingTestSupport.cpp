#include "HostingTestSupport.h"

#include "hosting/vst2/VSTPluginFormat.h"
#include "platform/XErrorHandler.h"
#include "support/GuiJuceEnvironment.h"

namespace
{
// As the standalone program does: a plug-in's X error must not end the tests.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment([] { installXErrorHandler(); }));
} // namespace

std::unique_ptr<juce::AudioPluginInstance> createVstInstance(const juce::String& file, int index,
                                                             double sampleRate, int blockSize)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (index >= found.size())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[index], sampleRate, blockSize, error);
}

std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : midi)
        events.emplace_back(metadata.samplePosition, metadata.getMessage());
    return events;
}

float rms(const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel(channel, 0, buffer.getNumSamples());
}

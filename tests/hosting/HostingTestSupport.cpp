#include "HostingTestSupport.h"

#include "hosting/vst2/VSTPluginFormat.h"
#include "platform/XErrorHandler.h"
#include "support/GuiJuceEnvironment.h"

#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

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

void keepLoadedLibrariesUntilExit()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(list)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const auto& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD); // one more reference, never given back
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

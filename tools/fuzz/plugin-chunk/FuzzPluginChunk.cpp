// A hosted plug-in's saved state as the host hands it back: to a plug-in that keeps its programs as chunks
// (passed on whole) and to one whose parameter values the host saves itself (read by the host), each then
// processing a few blocks.

#include "../FuzzTarget.h"
#include "hosting/VSTHostProcessor.h"
#include "hosting/vst2/VSTPluginFormat.h"

namespace
{
juce::AudioPluginFormatManager& formats()
{
    static juce::AudioPluginFormatManager manager;
    if (manager.getNumFormats() == 0)
        manager.addFormat(new VSTPluginFormat());
    return manager;
}

std::vector<VSTHostProcessor::Ptr> plugins()
{
    std::vector<VSTHostProcessor::Ptr> made;
    for (const auto* name : {"fx_effect.so", "fx_synth.so"})
    {
        juce::String error;
        auto processor = VSTHostProcessor::createFromFile(
            formats(), juce::File(TN_VST_FIXTURE_DIR).getChildFile(name).getFullPathName(), 44100.0, 256,
            error);
        if (processor == nullptr)
            fuzzFault(("a test plug-in could not be loaded: " + error).toRawUTF8());
        made.push_back(processor);
    }
    return made;
}

void play(VSTHostProcessor& plugin)
{
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 48 + block * 7, (juce::uint8)90), 0);
        plugin.processBuffer(buffer, 2, 2, 44100, midi, nullptr);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const auto& plugin : plugins())
    {
        plugin->setState(data, (int)size);
        play(*plugin);
        juce::StringArray names;
        plugin->getProgramNames(names);
    }
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    for (const auto& plugin : plugins())
        for (const int program : {0, plugin->getNumPrograms() - 1})
        {
            plugin->setCurrentProgram(program);
            plugin->setParameterValue(0, 0.3);
            juce::MemoryBlock state;
            plugin->getState(state);
            seeds.push_back(state);
        }
    return seeds;
}

// The plug-in's own state chunk as a host hands it back: restored into a running instance (the
// project settings replaced, the managers reloaded, every setting applied through its setter), which
// then processes a few blocks and gives its state again.

#include "../FuzzTarget.h"
#include "plugin/SKPlugin.h"

namespace
{
// Never destroyed at exit, where the framework may already be gone: fuzzFinish lets it go before.
SKPlugin* instance = nullptr;

SKPlugin& plugin()
{
    if (instance == nullptr)
    {
        // The instance keeps its settings and log in a home of its own, with its agreement accepted.
        const auto home = fuzzScratchFolder().getChildFile("home");
        home.getChildFile(".config/Quorvane").createDirectory();
        home.getChildFile(".config/Quorvane/Tonverra.settings")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n</PROPERTIES>\n");
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce::MessageManager::getInstance();
        instance = new SKPlugin();
        instance->prepareToPlay(44100.0, 256);
    }
    return *instance;
}
} // namespace

void fuzzFinish()
{
    delete instance; // ends the instance's threads (the sample bank's loader among them)
    instance = nullptr;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    juce::MemoryBlock state;
    plugin().getParameters()[4]->setValue(1.0f);
    plugin().getStateInformation(state);
    return {state};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = plugin();
    const auto block = fuzzBlock(data, size);
    p.setStateInformation(block.getData(), (int)block.getSize());

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 3; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 256; ++s)
                buffer.setSample(ch, s, 0.2f * std::sin(0.05f * (float)(s + 256 * i)));
        midi.clear();
        p.processBlock(buffer, midi);
    }
    for (auto* parameter : p.getParameters())
        parameter->getCurrentValueAsText();
    juce::MemoryBlock again;
    p.getStateInformation(again);
    return 0;
}

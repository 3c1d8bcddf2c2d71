#include "instruments/TestPianoPlugin.h"

#include "instruments/SamplerSynth.h"
#include "instruments/TestPianoBank.h"

TestPianoPlugin::TestPianoPlugin() : BuiltinPlugin("Test Piano", true) {}

TestPianoPlugin::~TestPianoPlugin()
{
    // The loader fills the processor's sampler, so it goes first; told to stop, it ends within a sound.
    loader.reset();
}

VSTHostProcessor::Ptr TestPianoPlugin::createProcessor()
{
    if (processor == nullptr)
    {
        auto* sampler = new SamplerSynth(juce::String("Piano for Testing setup"));
        loader = std::make_unique<LoadSampleBankThread>(sampler, TestPianoBank::acquire);
        loader->startThread();
        processor = SamplerSynth::createHostProcessor(sampler);
    }
    return processor;
}

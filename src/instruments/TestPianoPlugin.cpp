#include "instruments/TestPianoPlugin.h"

#include "instruments/SamplerSynth.h"
#include "instruments/TestPianoBankData.h"

TestPianoPlugin::TestPianoPlugin() : BuiltinPlugin("Test Piano", true) {}

TestPianoPlugin::~TestPianoPlugin()
{
    // The loader waits for itself to finish; it fills the processor's sampler, so it goes first.
    loader.reset();
}

VSTHostProcessor::Ptr TestPianoPlugin::createProcessor()
{
    if (processor == nullptr)
    {
        auto* sampler = new SamplerSynth(juce::String("Piano for Testing setup"));
        auto* data =
            new juce::MemoryInputStream(TestPianoBankData::getData(), TestPianoBankData::getSize(), false);
        loader = std::make_unique<LoadSampleBankThread>(sampler, data);
        loader->startThread();
        processor = SamplerSynth::createHostProcessor(sampler);
    }
    return processor;
}

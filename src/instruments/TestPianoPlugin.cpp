#include "instruments/TestPianoPlugin.h"

#include "instruments/SamplerSynth.h"
#include "instruments/TestPianoBankData.h"

TestPianoPlugin::TestPianoPlugin() : BuiltinPlugin("Test Piano", true) {}

TestPianoPlugin::~TestPianoPlugin()
{
    if (loader != nullptr)
        while (loader->isThreadRunning())
            juce::Thread::sleep(2);
    processor = nullptr;
    loader.reset();
}

VSTHostProcessor::Ptr TestPianoPlugin::createProcessor()
{
    if (processor == nullptr)
    {
        auto* sampler = new SamplerSynth(juce::String("Piano for Testing setup"));
        auto* data =
            new juce::MemoryInputStream(TestPianoBankData::getData(), TestPianoBankData::getSize(), false);
        if (loader != nullptr)
            while (loader->isThreadRunning())
                juce::Thread::sleep(2);
        loader = std::make_unique<LoadSampleBankThread>(sampler, data);
        loader->startThread();
        processor = SamplerSynth::createHostProcessor(sampler);
    }
    return processor;
}

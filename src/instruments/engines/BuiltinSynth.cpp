/*
 * Creates the synthesiser on the first createProcessor call and returns that same processor on
 * every later call. The destructor drops the record's reference to it.
 */
#include "instruments/engines/BuiltinSynth.h"

#include "instruments/Synth.h"

BuiltinSynth::BuiltinSynth(const juce::String& pluginName, bool canBeShown)
    : BuiltinPlugin(pluginName, true), showable(canBeShown)
{
}

BuiltinSynth::~BuiltinSynth()
{
    processor = nullptr;
}

VSTHostProcessor::Ptr BuiltinSynth::createProcessor()
{
    if (processor == nullptr)
        processor = VSTHostProcessor::create(createSynth(), true, showable);
    return processor;
}

/*
 * Shared framework behaviour of the built-ins: processBlock forwards to renderBlock with no note
 * state, channels get numbered generic names, and a helper fills the description fields every
 * built-in has in common.
 */
#include "instruments/BuiltinInstance.h"

BuiltinInstance::BuiltinInstance(const juce::String& n, const juce::String& d) : name(n), description(d) {}

void BuiltinInstance::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, nullptr);
}

const juce::String BuiltinInstance::getInputChannelName(int channelIndex) const
{
    return "InChannel" + juce::String(channelIndex);
}

const juce::String BuiltinInstance::getOutputChannelName(int channelIndex) const
{
    return "OutChannel" + juce::String(channelIndex);
}

void BuiltinInstance::fillInCommonDescription(juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = description;
    d.manufacturerName = "Quorvane";
    d.version = "1.0";
    // Only the output count is set here; a derived class sets the inputs, as Effect does with two.
    d.numOutputChannels = 2;
}

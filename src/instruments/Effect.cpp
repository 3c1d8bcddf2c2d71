#include "instruments/Effect.h"

// One main input and one main output, both starting without channels: a built-in starts with
// none, and setPlayConfigDetails can still give it any count.
Effect::Effect(const juce::String& n, const juce::String& d)
    : juce::AudioPluginInstance(BusesProperties()
                                    .withInput("Input", juce::AudioChannelSet::stereo(), false)
                                    .withOutput("Output", juce::AudioChannelSet::stereo(), false)),
      name(n), description(d)
{
}

void Effect::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, nullptr);
}

const juce::String Effect::getInputChannelName(int channelIndex) const
{
    return "InChannel" + juce::String(channelIndex);
}

const juce::String Effect::getOutputChannelName(int channelIndex) const
{
    return "OutChannel" + juce::String(channelIndex);
}

void Effect::fillInPluginDescription(juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = description;
    d.category = "Effects";
    d.manufacturerName = "Quorvane";
    d.version = "1.0";
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
}

#include "instruments/Effect.h"

// The framework's default buses: stereo input and output, both off until configured.
Effect::Effect(const juce::String& n, const juce::String& d) : name(n), description(d) {}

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

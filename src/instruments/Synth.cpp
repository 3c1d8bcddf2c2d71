#include "instruments/Synth.h"

// The framework's default buses: stereo input and output, both off until configured.
Synth::Synth(const juce::String& n, const juce::String& d) : name(n), description(d) {}

bool Synth::getParameterGroup(int group, std::vector<int>& indices)
{
    if (group < 0 || group >= getParameters().size())
        return false;
    indices.push_back(group);
    return true;
}

void Synth::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderBlock(buffer, midi, nullptr);
}

const juce::String Synth::getInputChannelName(int channelIndex) const
{
    return "InChannel" + juce::String(channelIndex);
}

const juce::String Synth::getOutputChannelName(int channelIndex) const
{
    return "OutChannel" + juce::String(channelIndex);
}

void Synth::fillInPluginDescription(juce::PluginDescription& d) const
{
    d.name = getName();
    d.descriptiveName = description;
    d.category = "Synths";
    d.manufacturerName = "Quorvane";
    d.version = "1.0";
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.isInstrument = true;
}

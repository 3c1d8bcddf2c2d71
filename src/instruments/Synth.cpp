/*
 * Supplies defaults every built-in synth shares: each parameter forms a group of its own, and each
 * synth is described as an instrument without inputs.
 */
#include "instruments/Synth.h"

bool Synth::getParameterGroup(int group, std::vector<int>& indices)
{
    if (group < 0 || group >= getParameters().size())
        return false;
    indices.push_back(group);
    return true;
}

void Synth::fillInPluginDescription(juce::PluginDescription& d) const
{
    fillInCommonDescription(d);
    d.category = "Synths";
    d.numInputChannels = 0;
    d.isInstrument = true;
}

/*
 * Each call forwards to the source with the parameter's fixed index; names and texts are cut to
 * the host's maximum length.
 */
#include "instruments/engines/SynthParameter.h"

SynthParameter::SynthParameter(SynthParameterSource& s, int i) : source(s), index(i) {}

float SynthParameter::getValue() const
{
    return source.getEngineParameter(index);
}

void SynthParameter::setValue(float newValue)
{
    source.setEngineParameter(index, newValue);
}

juce::String SynthParameter::getName(int maximumLength) const
{
    return source.getEngineParameterName(index).substring(0, maximumLength);
}

juce::String SynthParameter::getLabel() const
{
    return source.getEngineParameterLabel(index);
}

// The engine formats only its current value, which is what hosts and the editor ask for.
juce::String SynthParameter::getText(float, int maximumLength) const
{
    return (source.getEngineParameterText(index) + " " + getLabel()).substring(0, maximumLength);
}

float SynthParameter::getValueForText(const juce::String& text) const
{
    // Reads the text's leading number and clamps it to 0..1; text without a number gives 0.
    return juce::jlimit(0.0f, 1.0f, text.getFloatValue());
}

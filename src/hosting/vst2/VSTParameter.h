#pragma once

#include "hosting/vst2/VSTEffect.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One parameter of a hosted VST 2 effect, read and written through the effect itself so that
// the plug-in stays the owner of its values.
//
// Threading: the value may be read and set from any thread (the plug-in's own entry points);
// names, labels and texts are asked on the message thread.
class VSTParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    VSTParameter(const VSTEffect& effect, int index);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override { return defaultValue; }
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText(float value, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;
    juce::String getParameterID() const override { return juce::String(vstIndex); }

private:
    const VSTEffect& effect;
    const int vstIndex;
    const float defaultValue;
};

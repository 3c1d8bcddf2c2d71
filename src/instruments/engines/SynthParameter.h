#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a synthesiser wrapper offers its hosted parameters: values 0..1, names, value texts and labels
// taken from the engine's current program.
class SynthParameterSource
{
public:
    virtual ~SynthParameterSource() = default;
    virtual float getEngineParameter(int index) = 0;
    virtual void setEngineParameter(int index, float value) = 0;
    virtual juce::String getEngineParameterName(int index) = 0;
    /** The engine's value text (at most 8 characters) of the current value. */
    virtual juce::String getEngineParameterText(int index) = 0;
    virtual juce::String getEngineParameterLabel(int index) = 0;
};

// One parameter of a synthesiser wrapper, forwarding to the engine through its source. Its text is the
// engine's value text, a blank and the unit label.
//
// Threading: message thread only (host and editor); the engine reads the stored values on the audio
// thread.
class SynthParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    SynthParameter(SynthParameterSource& source, int index);

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName(int maximumLength) const override;
    juce::String getLabel() const override;
    juce::String getText(float value, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    juce::String getParameterID() const override { return juce::String(index); }

private:
    SynthParameterSource& source;
    const int index;
};

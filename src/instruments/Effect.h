#pragma once

#include "instruments/BuiltinInstance.h"

// Base of the built-in effects: processes blocks in place (the buffer holds the input on entry and
// the output on return). A derived effect adds its parameters as hosted parameters and overrides
// what it offers. Threading as for BuiltinInstance.
class Effect : public BuiltinInstance
{
public:
    bool acceptsMidi() const override { return false; }
    void fillInPluginDescription(juce::PluginDescription& description) const override;

protected:
    Effect(const juce::String& name, const juce::String& description) : BuiltinInstance(name, description) {}
};

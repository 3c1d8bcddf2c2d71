#pragma once

#include "instruments/BuiltinInstance.h"

#include <vector>

// Base of the built-in instruments: renders blocks from MIDI and, when the player hosts it, from the
// notes of the latest analysis frame. A derived instrument adds its parameters as hosted parameters
// and overrides what it offers. Threading as for BuiltinInstance.
class Synth : public BuiltinInstance
{
public:
    /** Appends the parameters shown together as group number group; false when there is none. */
    virtual bool getParameterGroup(int group, std::vector<int>& indices);

    /** Whether what it plays can sound yet: one still loading its sounds renders silence meanwhile. Any
        thread. */
    virtual bool canSound() const { return true; }

    bool acceptsMidi() const override { return true; }
    void fillInPluginDescription(juce::PluginDescription& description) const override;

protected:
    Synth(const juce::String& name, const juce::String& description) : BuiltinInstance(name, description) {}
};

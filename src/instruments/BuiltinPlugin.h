#pragma once

#include "hosting/VSTHostProcessor.h"

// A built-in instrument or effect as the plug-in manager offers it: a name, a kind, and the hosted
// processor to install in the player's slot.
//
// Threading: message thread only.
class BuiltinPlugin
{
public:
    BuiltinPlugin(const juce::String& pluginName, bool instrument)
        : name(pluginName), isInstrument(instrument)
    {
    }
    virtual ~BuiltinPlugin() = default;

    // The processor to install; null when none could be made.
    virtual VSTHostProcessor::Ptr createProcessor() = 0;

    juce::String getIdentifier() const { return name + " (Built-in)"; }

    const juce::String name;
    const bool isInstrument;

private:
    JUCE_DECLARE_NON_COPYABLE(BuiltinPlugin)
};

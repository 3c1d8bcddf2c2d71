#pragma once

#include "instruments/BuiltinPlugin.h"

class Synth;

// A built-in instrument record that makes its synthesiser once, on first use, and keeps the hosted
// processor for the rest of the run: choosing the same instrument again installs the same processor
// with the programs and values it had.
//
// Threading: message thread only.
class BuiltinSynth : public BuiltinPlugin
{
public:
    BuiltinSynth(const juce::String& pluginName, bool canBeShown);
    ~BuiltinSynth() override;

    VSTHostProcessor::Ptr createProcessor() override;

    const bool showable;

protected:
    /** A new synthesiser; the hosted processor takes ownership. */
    virtual Synth* createSynth() = 0;

private:
    VSTHostProcessor::Ptr processor;
};

#pragma once

#include "instruments/engines/BuiltinSynth.h"

// The built-in records of the four synthesiser engines, each showable and made once per run.
// Threading: message thread only.

class EPianoSynthPlugin : public BuiltinSynth
{
public:
    EPianoSynthPlugin() : BuiltinSynth("vxm EPiano", true) {}

protected:
    Synth* createSynth() override;
};

class PianoSynthPlugin : public BuiltinSynth
{
public:
    PianoSynthPlugin() : BuiltinSynth("vxm Piano", true) {}

protected:
    Synth* createSynth() override;
};

class JX10SynthPlugin : public BuiltinSynth
{
public:
    JX10SynthPlugin() : BuiltinSynth("vxm JX10 Analog Synth", true) {}

protected:
    Synth* createSynth() override;
};

class DX10SynthPlugin : public BuiltinSynth
{
public:
    DX10SynthPlugin() : BuiltinSynth("vxm DX10 FM Synth", true) {}

protected:
    Synth* createSynth() override;
};

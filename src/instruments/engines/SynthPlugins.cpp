/*
 * Each record's createSynth builds a new wrapper for its engine and returns it as a raw Synth
 * pointer.
 */
#include "instruments/engines/SynthPlugins.h"

#include "instruments/engines/DX10Synth.h"
#include "instruments/engines/EPianoSynth.h"
#include "instruments/engines/JX10Synth.h"
#include "instruments/engines/PianoSynth.h"

Synth* EPianoSynthPlugin::createSynth()
{
    return new EPianoSynth();
}

Synth* PianoSynthPlugin::createSynth()
{
    return new PianoSynth();
}

Synth* JX10SynthPlugin::createSynth()
{
    return new JX10Synth();
}

Synth* DX10SynthPlugin::createSynth()
{
    return new DX10Synth();
}

#pragma once

#include "instruments/engines/KeyZone.h"

#include <array>
#include <cstdint>

// The electric piano's waveform: 11 key groups of 3 velocity layers at 32000 Hz, synthesised once per
// process (a tine's near-sine fundamental with harmonics that grow with the layer's strike, a bell-like
// inharmonic tine partial and a mallet click in the attack) and shared by every engine. Only the first
// zone of a key group carries the group's root note and upper key. The loop crossfade over the last 51
// samples of the first 28 zones is applied here, once.
//
// Threading: built on first use under the static-initialisation guard; read-only afterwards. The
// samples live inside the waveform, which has no destructor: a host's block that runs while its process
// ends never reads samples that are gone.
class EPianoWaveform
{
public:
    static constexpr int length = 422409;
    static constexpr double sampleRate = 32000.0;
    static constexpr int numZones = 33;
    /** Layout of the recordings; the loop lengths are the wanted ones before tuning. */
    static const KeyZone layout[numZones];

    static const EPianoWaveform& get();

    const int16_t* samples() const { return table.data(); }
    /** The zones as played: the layout with loop lengths tuned to whole periods. */
    const KeyZone* zones() const { return tunedZones; }

private:
    EPianoWaveform();

    std::array<int16_t, length> table{};
    KeyZone tunedZones[numZones];
};

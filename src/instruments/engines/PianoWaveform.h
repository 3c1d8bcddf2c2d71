#pragma once

#include "instruments/engines/KeyZone.h"

#include <array>
#include <cstdint>

// The acoustic piano's waveform: 15 recordings at 22050 Hz laid end to end, synthesised once per
// process from a recipe (stretched, slightly inharmonic partials shaped by a hammer struck at about
// an eighth of the string, a bright attack and a short hammer noise) and shared by every engine.
//
// Threading: built on first use under the static-initialisation guard; read-only afterwards. The
// samples live inside the waveform, which has no destructor: a host's block that runs while its process
// ends never reads samples that are gone.
class PianoWaveform
{
public:
    static constexpr int length = 586352;
    static constexpr double sampleRate = 22050.0;
    static constexpr int numZones = 15;
    /** Layout of the recordings; the loop lengths are the wanted ones before tuning. */
    static const KeyZone layout[numZones];

    static const PianoWaveform& get();

    const int16_t* samples() const { return table.data(); }
    /** The zones as played: the layout with loop lengths tuned to whole periods. */
    const KeyZone* zones() const { return tunedZones; }

private:
    PianoWaveform();

    std::array<int16_t, length> table{};
    KeyZone tunedZones[numZones];
};

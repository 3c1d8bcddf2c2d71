/*
 * Builds a synthetic electric-piano sample table once per process, on the first call to get. Zones
 * come in threes, one per velocity layer, and the first zone of each three carries the root key.
 * Each zone's tone is rendered from partials whose brightness and noise rise with the layer. Its
 * loop length is tuned to the root's frequency, and the loop ends are crossfaded afterwards.
 */
#include "instruments/engines/EPianoWaveform.h"

#include "instruments/engines/LoopedTone.h"

#include <cmath>
#include <type_traits>

const KeyZone EPianoWaveform::layout[numZones] = {
    {36, 39, 0, 8476, 4400},         {0, 0, 8477, 16248, 4903},    {0, 0, 16249, 34565, 6398},
    {43, 45, 34566, 41384, 3938},    {0, 0, 41385, 45760, 1633},   {0, 0, 45761, 65211, 5245},
    {48, 51, 65212, 72897, 2937},    {0, 0, 72898, 78626, 2203},   {0, 0, 78627, 100387, 6368},
    {55, 57, 100388, 116297, 10452}, {0, 0, 116298, 127661, 5217}, {0, 0, 127662, 144113, 3099},
    {60, 63, 144114, 152863, 4284},  {0, 0, 152864, 173107, 3916}, {0, 0, 173108, 192734, 2937},
    {67, 69, 192735, 204598, 4732},  {0, 0, 204599, 218995, 4733}, {0, 0, 218996, 233801, 2285},
    {72, 75, 233802, 248011, 4098},  {0, 0, 248012, 265287, 4099}, {0, 0, 265288, 282255, 3609},
    {79, 81, 282256, 293776, 2446},  {0, 0, 293777, 312566, 6278}, {0, 0, 312567, 330200, 2283},
    {84, 87, 330201, 348889, 2689},  {0, 0, 348890, 365675, 4370}, {0, 0, 365676, 383661, 5225},
    {91, 93, 383662, 393372, 2811},  {0, 0, 383662, 393372, 2811}, {0, 0, 393373, 406045, 4522},
    {96, 999, 406046, 414486, 2306}, {0, 0, 406046, 414486, 2306}, {0, 0, 414487, 422408, 2169}};

static_assert(std::is_trivially_destructible<EPianoWaveform>::value,
              "a block may play while its process ends");

const EPianoWaveform& EPianoWaveform::get()
{
    // A function-local static, built once on the first call.
    static const EPianoWaveform waveform;
    return waveform;
}

EPianoWaveform::EPianoWaveform()
{
    for (int z = 0; z < numZones; ++z)
    {
        const auto& zone = layout[z];
        const int root = layout[z - z % 3].root;
        // Root 69 gives 440 Hz, and root 60 gives about 261.6 Hz.
        const double frequency = 440.0 * std::pow(2.0, (root - 69) / 12.0);
        tunedZones[z] = zone;
        tunedZones[z].loopLength = LoopedTone::tunedLoopLength(zone.loopLength, frequency, sampleRate);
        // A middle layer with the same start as layer 0, as in the top two groups, shares that
        // recording and is not rendered again.
        if (z % 3 == 1 && zone.start == layout[z - 1].start)
        {
            tunedZones[z].loopLength = tunedZones[z - 1].loopLength; // the same recording as layer 0
            continue;
        }

        // Layer 0 is a soft strike (almost a sine), layer 2 a hard one with the bark of the upper harmonics.
        const int layer = z % 3;
        // Layers 0, 1 and 2 give strike 0.15, 0.40 and 0.65, and noise 0.05, 0.15 and 0.25.
        const double strike = 0.15 + 0.25 * layer;
        LoopedTone tone;
        tone.sampleRate = sampleRate;
        tone.frequency = frequency;
        tone.start = zone.start;
        tone.last = zone.end;
        tone.loopLength = tunedZones[z].loopLength;
        tone.noiseLevel = 0.05 + 0.1 * layer;
        // Up to 8 harmonics below 12 kHz. Harmonic k has level strike^(k−1), with the second
        // boosted 1.5 times: layer 2's third harmonic gets 0.65² ≈ 0.42.
        for (int k = 1; k <= 8 && k * frequency < 12000.0; ++k)
        {
            const double level = k == 1 ? 1.0 : std::pow(strike, k - 1) * (k == 2 ? 1.5 : 1.0);
            tone.partials.push_back({(double)k, level, level * 1.5 * strike, 0.15});
        }
        // Added only for roots below about 1972 Hz.
        if (7.1 * frequency < 14000.0) // the tine's bell partial, gone within the attack
            tone.partials.push_back({7.1, 0.0, 0.3 + 0.5 * strike, 0.05});
        tone.render(table.data());
    }

    // Crossfade the end of each loop into the samples one loop earlier, so the jump back is smooth.
    int16_t* w = table.data();
    for (int z = 0; z < 28; ++z)
    {
        const int end = tunedZones[z].end, loop = tunedZones[z].loopLength;
        // The weight x falls from 1 to 0 over 51 samples. At k = 0 the end sample becomes the
        // sample one loop earlier, at k = 25 it is an even mix, and at k = 50 it is left
        // unchanged.
        for (int k = 0; k < 51; ++k)
        {
            const float x = 1.0f - 0.02f * (float)k;
            w[end - k] = (int16_t)(x * (float)w[end - loop - k] + (1.0f - x) * (float)w[end - k]);
        }
    }
}

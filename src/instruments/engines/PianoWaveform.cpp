/*
 * Builds the piano table once. For each zone of the layout, a LoopedTone is set to the root's
 * equal-tempered pitch and given up to 40 stiffened partials below 9 kHz. It is then rendered in
 * place from the zone's start, and the zone is copied into tunedZones with its tuned loop length.
 * get() hands out a single function-local instance, so the build runs on the first call.
 */
#include "instruments/engines/PianoWaveform.h"

#include "instruments/engines/LoopedTone.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

const KeyZone PianoWaveform::layout[numZones] = {
    {36, 37, 0, 36275, 14774},       {40, 41, 36278, 83135, 16268},   {43, 45, 83137, 146756, 33541},
    {48, 49, 146758, 204997, 21156}, {52, 53, 204999, 244908, 17191}, {55, 57, 244910, 290978, 23286},
    {60, 61, 290980, 342948, 18002}, {64, 65, 342950, 391750, 19746}, {67, 69, 391752, 436915, 22253},
    {72, 73, 436917, 468807, 8852},  {76, 77, 468809, 492772, 9693},  {79, 81, 492774, 532293, 10596},
    {84, 85, 532295, 560192, 6011},  {88, 89, 560194, 574121, 3414},  {93, 999, 574123, 586343, 2399}};

static_assert(std::is_trivially_destructible<PianoWaveform>::value,
              "a block may play while its process ends");

const PianoWaveform& PianoWaveform::get()
{
    static const PianoWaveform waveform;
    return waveform;
}

PianoWaveform::PianoWaveform()
{
    for (int z = 0; z < numZones; ++z)
    {
        const auto& zone = layout[z];
        LoopedTone tone;
        tone.sampleRate = sampleRate;
        // Equal temperament from key 69 at 440 Hz; root 60 gives about 261.6 Hz.
        tone.frequency = 440.0 * std::pow(2.0, (zone.root - 69) / 12.0);
        tone.start = zone.start;
        tone.last = zone.end + 1; // the interpolation reads one sample past the loop end
        tone.loopLength = LoopedTone::tunedLoopLength(zone.loopLength, tone.frequency, sampleRate);
        tone.noiseLevel = 0.25;

        // Stiff strings stretch their partials; treble strings are stiffer.
        const double stiffness = 1e-4 * std::pow(2.0, (zone.root - 36) / 10.0);
        for (int k = 1; k <= 40 && k * tone.frequency < 9000.0; ++k)
        {
            const double f = k * tone.frequency;
            const double strike = 0.2 + std::abs(std::sin(M_PI * k * 0.118)); // hammer at ~1/8 of the string
            const double level = strike / std::pow(k, 1.3) * std::exp(-f / 4000.0);
            LoopedTone::Partial partial;
            // Stiffness stretches partial k by sqrt((1 + B k²) / (1 + B)), normalised so k = 1
            // stays at the fundamental.
            partial.ratio = k * std::sqrt((1.0 + stiffness * k * k) / (1.0 + stiffness));
            partial.level = level;
            // Partials below 1500 Hz get a proportionally smaller attack boost, and higher ones
            // die away faster through a shorter attackTime.
            partial.attackLevel = level * 2.5 * std::min(1.0, f / 1500.0);
            partial.attackTime = 0.4 / (1.0 + f / 800.0);
            tone.partials.push_back(partial);
        }
        tone.render(table.data());
        tunedZones[z] = zone;
        tunedZones[z].loopLength = tone.loopLength;
    }
}

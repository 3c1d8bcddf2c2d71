/*
 * Turns a tone's recipe into 16-bit samples. Each partial is read from one shared loop-length sine
 * table at a whole number of cycles per loop, so the output repeats exactly once the attack has
 * faded. A short filtered noise is then added, and the whole is scaled so its loudest sample
 * reaches peak.
 */
#include "instruments/engines/LoopedTone.h"

#include <algorithm>
#include <cmath>

int LoopedTone::tunedLoopLength(int wanted, double frequency, double sampleRate)
{
    const double period = sampleRate / frequency;
    // Example: wanted 1000 at 440 Hz and 44100 Hz gives a period of 100.23, rounded to 10 periods,
    // so 1002 samples; at least one period is kept.
    const double periods = std::max(1.0, std::round(wanted / period));
    return (int)std::lround(periods * period);
}

void LoopedTone::render(int16_t* table) const
{
    const int length = last - start + 1;
    const int loop = loopLength;
    const int steadyFrom = std::max(1, length - loop - 2); // the attack has gone before the loop starts
    std::vector<double> sine((size_t)loop);
    for (int j = 0; j < loop; ++j)
        sine[(size_t)j] = std::sin(2.0 * M_PI * j / loop);

    std::vector<double> out((size_t)length, 0.0);
    for (size_t k = 0; k < partials.size(); ++k)
    {
        const auto& p = partials[k];
        // Cycles per loop, rounded to a whole count; a partial whose count reaches about 45% of
        // the loop's samples is skipped.
        const int64_t cycles = std::llround(p.ratio * frequency * loop / sampleRate);
        if (cycles * 2 >= loop * 9 / 10) // keep well below the table's Nyquist frequency
            continue;
        const int64_t offset = (int64_t)((k * 7919 + 17) % (size_t)loop); // fixed, spread-out phases
        const double decay = std::exp(-1.0 / (p.attackTime * sampleRate));
        double attack = p.attackLevel;
        for (int n = 0; n < length; ++n)
        {
            // The attack's extra level fades quadratically to zero at steadyFrom, so the samples
            // the loop replays hold only steady levels.
            const double fade = n < steadyFrom ? 1.0 - (double)n / steadyFrom : 0.0;
            const double level = p.level + attack * fade * fade;
            attack *= decay;
            out[(size_t)n] += level * sine[(size_t)((cycles * n + offset) % loop)];
        }
    }

    // Noise from a fixed generator, low-passed once and gone after about 8 ms.
    uint32_t state = 12345;
    double smooth = 0.0;
    const int noiseLength = std::min(steadyFrom, (int)(0.008 * sampleRate));
    for (int n = 0; n < noiseLength; ++n)
    {
        state = state * 1664525u + 1013904223u;
        const double white = (double)(state >> 8) / 8388608.0 - 1.0;
        smooth += 0.3 * (white - smooth);
        const double fade = 1.0 - (double)n / noiseLength;
        out[(size_t)n] += noiseLevel * smooth * fade * fade;
    }

    double loudest = 1e-9;
    for (double v : out)
        loudest = std::max(loudest, std::abs(v));
    // loudest starts just above zero, so a silent tone divides by a tiny number instead of zero.
    const double gain = peak / loudest;
    for (int n = 0; n < length; ++n)
        table[start + n] = (int16_t)std::lround(std::clamp(out[(size_t)n] * gain, -32767.0, 32767.0));
}

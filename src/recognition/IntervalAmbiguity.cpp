/*
 * Scores pairs of candidate notes at the fourth, fifth, octave, twelfth and double octave and
 * silences the less likely one. resolveIntervalAmbiguities rounds each candidate's harmonic
 * positions to bins and stores them, with their summed log spectrum, in the caller's table through
 * fillIntervalRow. It then hands the pair loop accessors for each candidate's note and strength.
 * lowerNoteProbability reads those rows back, so every note it compares needs a row filled from
 * the current spectrum first.
 */
#include "recognition/IntervalAmbiguity.h"

#include <cmath>

namespace
{
// Sum of the log spectrum at the bins of row a in the given columns, in column order.
float sharedEnergy(const IntervalTable& table, const float* logSpectrum, int a, int firstColumn, int step)
{
    float s = 0.0f;
    // Column k holds harmonic k + 1, so a start of 3 with step 4 reads harmonics 4, 8, ... 20; no
    // column past 20 is read, however long the row.
    for (int column = firstColumn; column <= 20; column += step)
        s += logSpectrum[table.harmonicBins[a][column]];
    return s;
}

} // namespace

void fillIntervalRow(IntervalTable& table, const float* logSpectrum, int note, const int32_t* bins, int count)
{
    int32_t* row = table.harmonicBins[note];
    // Every column is zeroed first so that bins from a longer earlier row on the same note do not
    // linger past count.
    for (int k = 0; k < IntervalTable::columns; ++k)
        row[k] = 0;
    float energy = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        row[k] = bins[k];
        energy += logSpectrum[bins[k]];
    }
    table.energy[note] = energy;
}

float lowerNoteProbability(const IntervalTable& table, const float* logSpectrum, int a, int b)
{
    // Swapping keeps the lower note first, and taking the complement keeps the answer about the
    // caller's a.
    if (a > b)
        return 1.0f - lowerNoteProbability(table, logSpectrum, b, a);

    const float ea = table.energy[a];
    const float eb = table.energy[b];
    switch (b - a)
    {
    case 5: // fourth: harmonics 4, 8, ... 20 of the lower note are 3, 6, ... 15 of the upper
    {
        const float s = sharedEnergy(table, logSpectrum, a, 3, 4);
        // The shared energy is split 4/7 to the lower note and 3/7 to the upper; e.g. ea 10, eb 6
        // and s 3.5 give 8 / (4.5 + 8) = 0.64.
        const float lower = ea - s * 0.5714286f;
        const float upper = eb - s * 0.42857143f;
        return lower / (upper + lower);
    }
    case 7: // fifth: harmonics 3, 6, ... 21 of the lower note are 2, 4, ... 14 of the upper
    {
        const float s = sharedEnergy(table, logSpectrum, a, 2, 3);
        const float lower = float(double(ea) - double(s) * 0.6);
        const float upper = float(double(eb) - double(s) * 0.4);
        return lower / (upper + lower);
    }
    case 12:
    {
        const float s = sharedEnergy(table, logSpectrum, a, 1, 2);
        const float lower = ea - s * 0.6666667f;
        return lower / (eb * 0.6666667f + lower);
    }
    case 19:
    {
        const float s = sharedEnergy(table, logSpectrum, a, 2, 3);
        const float lower = ea - s * 0.75f;
        return lower / (eb * 0.75f + lower);
    }
    case 24:
    {
        const float s = sharedEnergy(table, logSpectrum, a, 3, 4);
        const float lower = ea - s * 0.8f;
        return lower / (eb * 0.8f + lower);
    }
    default:
        return 0.5f;
    }
}

void resolveIntervalAmbiguities(IntervalTable& scratch, const float* logSpectrum, float threshold,
                                FilterResult& result)
{
    auto& notes = result.candidates;
    const int count = int(notes.size());
    for (const PitchCandidate& c : notes)
    {
        int32_t bins[PitchCandidate::maxHarmonics];
        for (int k = 0; k < c.harmonicCount; ++k)
            bins[k] = int32_t(std::floor(c.harmonics[k] + 0.5f));
        fillIntervalRow(scratch, logSpectrum, c.note, bins, c.harmonicCount);
    }
    resolvePairs(
        scratch, logSpectrum, threshold, count, [&](int i) { return notes[size_t(i)].note; },
        [&](int i) { notes[size_t(i)].strength = 0.0f; });
}

/*
 * Builds and runs the fixed harmonic summation plans of the two sample-rate families. The
 * constructor lays out chains: each top fundamental on the quarter-bin grid followed by its exact
 * halvings. Each step gets its semitone slot, its harmonic bins up to 1022 and a shared flag. run
 * walks the plan in order. A shared step reuses its parent's sum of its first four harmonics. Each
 * slot keeps its largest sum and that sum's fundamental.
 */
#include "recognition/HarmonicKernelTable.h"

#include <cfloat>
#include <cmath>
#include <type_traits>

static_assert(std::is_trivially_destructible<HarmonicKernelTable>::value,
              "a block may read a table while its process ends");

namespace
{
int slotOf(int quarters, double referenceBinWidth)
{
    const double hz = quarters * 0.25 * referenceBinWidth;
    // This is the nearest MIDI note. With 44100/8192 Hz, 48 quarters (12 bins) is about 64.6 Hz,
    // which gives 35.78 and rounds to slot 36.
    return int(std::floor(12.0 * std::log2(hz / 440.0) + 69.0 + 0.5));
}

// floor(k * f + 0.5) for f = quarters / 4, in integers: halves go up.
int harmonicBin(int k, int quarters)
{
    // With quarters 50 (12.5 bins), harmonic 3 falls at 37.5, and (150+2)/4 gives 38.
    return (k * quarters + 2) / 4;
}
} // namespace

HarmonicKernelTable::HarmonicKernelTable(int lowQuarters, int highQuarters, double referenceBinWidth)
{
    // Top fundamentals run from the highest down to just above half of it; every lower one is
    // reached by halving exactly one of them.
    for (int top = highQuarters; 2 * top > highQuarters; --top)
        addChain(top, lowQuarters, referenceBinWidth);
}

void HarmonicKernelTable::addChain(int topQuarters, int lowQuarters, double referenceBinWidth)
{
    // A halved fundamental's harmonics 2, 4, 6 and 8 fall on its parent's harmonics 1 to 4. A
    // halved fundamental therefore has at least 8 bins, which is enough for a shared step.
    bool parentAscending = false;
    for (int q = topQuarters;; q /= 2)
    {
        Step step{};
        step.fundamental = float(q) * 0.25f;
        step.slot = uint8_t(slotOf(q, referenceBinWidth));
        int k = 0;
        while (k < maxHarmonics && harmonicBin(k + 1, q) <= highestBin)
        {
            step.bins[k] = uint16_t(harmonicBin(k + 1, q));
            ++k;
        }
        step.harmonicCount = uint8_t(k);
        step.shared = parentAscending;
        plan.push_back(step);

        // firstFour is written only by non-shared steps, so a shared step's child must recompute.
        // Along a chain, shared and unshared steps alternate.
        parentAscending = !step.shared;
        // Halving stops at odd quarters or below the lowest fundamental; for example 920, 460,
        // 230, 115 stops at 115.
        if (q % 2 != 0 || q / 2 < lowQuarters)
            break;
    }
}

void HarmonicKernelTable::run(const float* x, float* salience, float* fundamental) const
{
    for (int s = 0; s < slots; ++s)
    {
        // Any finite sum beats -FLT_MAX. A slot that no step reaches keeps fundamental 0.
        salience[s] = -FLT_MAX;
        fundamental[s] = 0.0f;
    }

    // The parent's sum of its first four harmonics, which are its half's harmonics 2, 4, 6 and 8.
    float firstFour = 0.0f;
    for (const Step& step : plan)
    {
        const uint16_t* b = step.bins;
        const int count = step.harmonicCount;
        float sum;
        if (step.shared)
        {
            // The step starts from its harmonics 2, 4, 6 and 8, then adds harmonics 1, 3, 5, 7 and
            // then 9 onward.
            sum = firstFour;
            sum += x[b[0]];
            sum += x[b[2]];
            sum += x[b[4]];
            sum += x[b[6]];
            for (int i = 8; i < count; ++i)
                sum += x[b[i]];
        }
        else
        {
            sum = x[b[0]];
            sum += x[b[1]];
            sum += x[b[2]];
            sum += x[b[3]];
            firstFour = sum;
            for (int i = 4; i < count; ++i)
                sum += x[b[i]];
        }
        // Because the slot update is strict, on tied sums the earliest step in plan order wins.
        updateSlot(salience, fundamental, step.slot, step.fundamental, sum);
    }
}

const HarmonicKernelTable& HarmonicKernelTable::family44k()
{
    // Fundamentals run from 48 to 920 quarters, that is, 12 to 230 bins.
    static const HarmonicKernelTable table(12 * 4, 230 * 4, 44100.0 / 8192.0);
    return table;
}

const HarmonicKernelTable& HarmonicKernelTable::family48k()
{
    // Fundamentals run from 44 to 874 quarters, that is, 11 to 218.5 bins.
    static const HarmonicKernelTable table(11 * 4, 218 * 4 + 2, 48000.0 / 8192.0);
    return table;
}

#pragma once

#include "core/FixedCapacityVector.h"

#include <cstdint>

// The fixed plan of one harmonic summation kernel: every fundamental on its quarter-bin grid in
// chain order (each top fundamental followed by its halvings), with its semitone slot, its
// harmonic bins and whether its sum continues from its parent's first four terms. Built once
// from the family's bin width and range; run() performs the additions in exactly the planned
// order and association, so any run reproduces the kernel's sums to the last bit.
//
// Threading: the two family tables are built on first use (the analyser's constructor asks for
// them) and are read-only afterwards; run() may be called from any thread and allocates nothing. A
// table keeps its plan inside itself and has no destructor, so a host's block that runs while its
// process ends never reads a table that is gone.
class HarmonicKernelTable
{
public:
    static constexpr int slots = 90;
    static constexpr int maxHarmonics = 11;
    static constexpr int highestBin = 1022;
    static constexpr int maxSteps = 230 * 4 - 12 * 4 + 1; // the 44.1 kHz family's fundamentals

    struct Step
    {
        float fundamental;           // bins, a multiple of 0.25
        uint8_t slot;                // semitone slot at the family's reference bin width
        uint8_t harmonicCount;       // K, 4 to 11
        bool shared;                 // continues from the parent's sum of its first four harmonics
        uint16_t bins[maxHarmonics]; // bins of harmonics 1..K, in harmonic order
    };

    // lowQuarters and highQuarters are the lowest and highest fundamental in quarter bins;
    // referenceBinWidth is the family's coarse bin width in hertz.
    HarmonicKernelTable(int lowQuarters, int highQuarters, double referenceBinWidth);

    static const HarmonicKernelTable& family44k(); // 44100/8192 Hz, fundamentals 12 to 230 bins
    static const HarmonicKernelTable& family48k(); // 48000/8192 Hz, fundamentals 11 to 218.5 bins

    using Plan = FixedCapacityVector<Step, maxSteps>;
    const Plan& steps() const { return plan; }

    // Keeps sum and f in the slot when sum is strictly greater than its salience (a NaN never is).
    static void updateSlot(float* salience, float* fundamental, int slot, float f, float sum)
    {
        if (sum > salience[slot])
        {
            salience[slot] = sum;
            fundamental[slot] = f;
        }
    }

    // Resets the slot tables (salience to -FLT_MAX, fundamental to 0) and fills them from spectrum.
    void run(const float* spectrum, float* slotSalience, float* slotFundamental) const;

private:
    void addChain(int topQuarters, int lowQuarters, double referenceBinWidth);

    Plan plan;
};

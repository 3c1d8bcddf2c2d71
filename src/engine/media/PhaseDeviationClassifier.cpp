/*
 * Classifies every bin once per frame. It compares the bin's phase second difference against the
 * effective threshold scaled by that bin's two factors, then stores the two latest phases for the
 * next frame. Factors start at 1 and stored phases at 0, so the first two frames are measured
 * against zero history.
 */
#include "engine/media/PhaseDeviationClassifier.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

PhaseDeviationClassifier::PhaseDeviationClassifier(uint32_t binCount, float x, float scaleFactor,
                                                   float biasK1, float biasK2)
    : threshold(x), effectiveThreshold(x * scaleFactor), scale(scaleFactor), k1(biasK1), k2(biasK2),
      previous(binCount, 0.0f), beforePrevious(binCount, 0.0f), deviation(binCount, 0.0f),
      transientFactor(binCount, 1.0f), steadyFactor(binCount, 1.0f)
{
}

void PhaseDeviationClassifier::setThreshold(float x)
{
    threshold = x;
    effectiveThreshold = x * scale;
}

double PhaseDeviationClassifier::wrapPhase(double d)
{
    // Example: d = 3π/2 gives floor(2.5π / 2π) = 1 and returns -π/2. d = π gives -π, which the
    // next line maps to π.
    const double wrapped = d - 2.0 * pi * std::floor((d + pi) / (2.0 * pi));
    return wrapped <= -pi ? pi : wrapped; // an odd multiple of pi gives pi
}

float PhaseDeviationClassifier::nextFactor(bool outputZero) const
{
    // A bin not output this frame returns to factor 1. An output bin gets k1, plus k2 when k1
    // exceeds 1. Example k1 = 1.5, k2 = 0.5: a bin just found transient must exceed 2T to stay
    // transient.
    if (outputZero)
        return 1.0f;
    return k1 > 1.0f ? k1 + k2 : k1;
}

void PhaseDeviationClassifier::classify(const PolarSpectrum& input, PolarSpectrum& steady,
                                        PolarSpectrum& transient)
{
    // Only as many bins as both the input and this classifier hold are processed, and steady and
    // transient must hold at least that many.
    const uint32_t bins = std::min<uint32_t>(input.count, (uint32_t)previous.size());
    for (uint32_t i = 0; i < bins; ++i)
    {
        const double d = wrapPhase((double)input.phases[i] - 2.0 * previous[i] + beforePrevious[i]);
        beforePrevious[i] = previous[i];
        previous[i] = input.phases[i];
        deviation[i] = (float)d;

        const double size = std::abs(d);
        // With both factors at 1, a deviation of exactly T counts as neither steady nor transient.
        const bool isTransient = size > transientFactor[i] * effectiveThreshold;
        const bool isSteady = steadyFactor[i] * effectiveThreshold > size;

        transient.magnitudes[i] = isTransient ? input.magnitudes[i] : 0.0f;
        transient.phases[i] = isTransient ? input.phases[i] : 0.0f;
        steady.magnitudes[i] = isSteady ? input.magnitudes[i] : 0.0f;
        steady.phases[i] = isSteady ? input.phases[i] : 0.0f;

        transientFactor[i] = nextFactor(!isTransient);
        steadyFactor[i] = nextFactor(!isSteady);
    }
}

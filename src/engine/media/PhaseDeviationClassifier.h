#pragma once

#include "engine/media/PolarSpectrum.h"

#include <vector>

// Sorts the bins of successive spectra into steady and transient by how regularly their phase advances:
// the second difference of a bin's phase over three frames, wrapped into (-pi, pi], is near 0 for a steady
// tone and large for a transient. Each verdict biases the next frame: a bin found transient must deviate
// more to stay transient, one found steady may deviate more and stay steady.
//
// Threading: one thread at a time; classify allocates nothing.
class PhaseDeviationClassifier
{
public:
    // threshold x gives the deviation limit T = x x scale; k1 and k2 are the factors of the bias.
    PhaseDeviationClassifier(uint32_t binCount, float threshold, float scale, float k1, float k2);

    void setThreshold(float x);
    float getEffectiveThreshold() const { return effectiveThreshold; }

    // Writes into steady and transient each input bin that qualifies, and zero elsewhere.
    void classify(const PolarSpectrum& input, PolarSpectrum& steady, PolarSpectrum& transient);

    float getDeviation(uint32_t bin) const { return deviation[bin]; }
    float getTransientFactor(uint32_t bin) const { return transientFactor[bin]; }
    float getSteadyFactor(uint32_t bin) const { return steadyFactor[bin]; }

    // d wrapped into (-pi, pi].
    static double wrapPhase(double d);

private:
    float threshold, effectiveThreshold, scale, k1, k2;
    std::vector<float> previous, beforePrevious, deviation, transientFactor, steadyFactor;

    float nextFactor(bool outputZero) const;
};

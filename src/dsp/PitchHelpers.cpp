#include "dsp/PitchHelpers.h"

#include <cmath>

namespace
{
// ln 2 to the fourteen places the recogniser's pitch arithmetic has always used.
constexpr double ln2 = 0.69314718055995;
} // namespace

double noteToFrequency(double note)
{
    return std::exp((note + 3.0) / 12.0 * ln2) * 6.875;
}

float frequencyToNote(float hz)
{
    if (hz < 1.0f)
        return 0.0f;
    return float(std::log(double(hz) / 6.875) / ln2 * 12.0 - 3.0);
}

int bendToPitchWheel(double bend)
{
    if (!(bend < 0.9999))
        bend = 0.9999;
    else if (bend < -0.9999)
        bend = -0.9999;
    return int(std::floor((bend + 1.0) * 0.5 * 16384.0 + 0.5));
}

double pitchWheelToBend(int value)
{
    return value * (1.0 / 16384.0) * 2.0 - 1.0;
}

/*
 * Rewrites one raw MIDI message in place for the player's output and returns whether to keep it.
 */
#include "recognition/PlayerOutputFilter.h"

#include "dsp/PitchHelpers.h"

namespace PlayerOutputFilter
{
bool rewrite(juce::uint8* data, int numBytes, int bendRange)
{
    // Messages shorter than three bytes pass unchanged.
    if (numBytes < 3)
        return true;
    const int status = data[0] & 0xf0;
    if (status == 0xb0)
        return data[1] != 120 && data[1] != 121;
    if (status != 0xe0 || bendRange == recognisedBendRange)
        return true;
    if (bendRange == 0)
        return false;
    // Rebuilds the 14-bit wheel value from its low and high bytes, converts it to semitones at
    // recognisedBendRange, then rescales it to bendRange.
    const double semitones = pitchWheelToBend(data[2] * 128 + data[1]) * recognisedBendRange;
    const int wheel = bendToPitchWheel(semitones / bendRange);
    data[1] = (juce::uint8)(wheel & 0x7f);
    data[2] = (juce::uint8)(wheel >> 7);
    return true;
}
} // namespace PlayerOutputFilter

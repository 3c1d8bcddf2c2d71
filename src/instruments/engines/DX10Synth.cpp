/*
 * Groups the 16 parameters for display: envelope 0–2, ratio 3–4, modulator 5–9 with 14, waveform
 * 13 with vibrato 10 and LFO rate 15, and tuning 11–12.
 */
#include "instruments/engines/DX10Synth.h"

DX10Synth::DX10Synth()
    : EngineSynth("vxm DX10", "Two-operator FM synthesiser: sine modulator, shaped carrier, vibrato")
{
}

bool DX10Synth::getParameterGroup(int group, std::vector<int>& indices)
{
    static const int groups[][8] = {
        {0, 1, 2, -1}, {3, 4, -1}, {5, 6, 7, 8, 9, 14, -1}, {13, 10, 15, -1}, {11, 12, -1}};
    return groupFrom(groups, 5, group, indices);
}

/*
 * Names the piano wrapper and sorts its 12 parameters into six groups; groupFrom refuses any group
 * outside 0..5.
 */
#include "instruments/engines/PianoSynth.h"

PianoSynth::PianoSynth()
    : EngineSynth("vxm Piano", "Acoustic piano: looped recordings with hardness, muffling and stretch tuning")
{
}

bool PianoSynth::getParameterGroup(int group, std::vector<int>& indices)
{
    static const int groups[][8] = {{0, 1, -1}, {2, 3, -1}, {4, 5, -1}, {6, 7, -1}, {8, -1}, {9, 10, 11, -1}};
    return groupFrom(groups, 6, group, indices);
}

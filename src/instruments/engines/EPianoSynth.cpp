/*
 * Groups the 12 parameters into six rows for display, each index appearing once. Index 11 joins 6
 * and 7.
 */
#include "instruments/engines/EPianoSynth.h"

EPianoSynth::EPianoSynth()
    : EngineSynth("vxm EPiano",
                  "Electric piano: tine recordings in three velocity layers, tremolo and auto-pan")
{
}

bool EPianoSynth::getParameterGroup(int group, std::vector<int>& indices)
{
    static const int groups[][8] = {{0, 1, -1}, {2, 3, -1}, {4, 5, -1}, {6, 7, 11, -1}, {8, -1}, {9, 10, -1}};
    return groupFrom(groups, 6, group, indices);
}

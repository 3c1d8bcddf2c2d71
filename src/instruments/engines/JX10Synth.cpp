/*
 * Gives the JX10 wrapper its name and description and sorts its 24 parameters into six groups.
 */
#include "instruments/engines/JX10Synth.h"

JX10Synth::JX10Synth()
    : EngineSynth("VXM JX10",
                  "Analogue-style polysynth: two band-limited oscillators, resonant filter, glide")
{
}

bool JX10Synth::getParameterGroup(int group, std::vector<int>& indices)
{
    // Each row ends at -1, where groupFrom stops; a group outside 0..5 is refused.
    static const int groups[][8] = {{0, 1, 2, -1},        {6, 7, 8, 9, 10, -1}, {15, 16, 17, 18, -1},
                                    {11, 12, 13, 14, -1}, {3, 4, 5, -1},        {19, 20, 21, 22, 23, -1}};
    return groupFrom(groups, 6, group, indices);
}

#pragma once

#include "instruments/engines/EngineSynth.h"
#include "instruments/engines/vxmEPiano.h"

// The built-in electric piano "vxm EPiano": the e-piano engine with its 12 parameters and 5 programs.
// Threading as EngineSynth.
class EPianoSynth : public EngineSynth<vxmEPiano>
{
public:
    EPianoSynth();
    bool getParameterGroup(int group, std::vector<int>& indices) override;
};

#pragma once

#include "instruments/engines/EngineSynth.h"
#include "instruments/engines/vxmPiano.h"

// The built-in acoustic piano "vxm Piano": the piano engine with its 12 parameters and 8 programs.
// Threading as EngineSynth.
class PianoSynth : public EngineSynth<vxmPiano>
{
public:
    PianoSynth();
    bool getParameterGroup(int group, std::vector<int>& indices) override;
};

#pragma once

#include "instruments/engines/DX10.h"
#include "instruments/engines/EngineSynth.h"

// The built-in FM synthesiser "vxm DX10": the DX10 engine with its 16 parameters and 22 programs.
// Threading as EngineSynth.
class DX10Synth : public EngineSynth<DX10>
{
public:
    DX10Synth();
    bool getParameterGroup(int group, std::vector<int>& indices) override;
};

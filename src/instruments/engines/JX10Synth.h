#pragma once

#include "instruments/engines/EngineSynth.h"
#include "instruments/engines/vxmJX10.h"

// The built-in analogue-style synthesiser "VXM JX10": the JX10 engine with its 24 parameters and 45
// programs. Threading as EngineSynth.
class JX10Synth : public EngineSynth<vxmJX10>
{
public:
    JX10Synth();
    bool getParameterGroup(int group, std::vector<int>& indices) override;
};

#pragma once

// The JX10 engine's factory programs: the default record and the 45 presets, 24 values each.
struct JX10Preset
{
    const char* name;
    float values[24];
};

extern const JX10Preset jx10EmptyPatch;
extern const JX10Preset jx10Presets[45];

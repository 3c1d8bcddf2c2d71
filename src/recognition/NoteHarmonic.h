#pragma once

#include <cstdint>

// One measured harmonic of a sounding note.
struct NoteHarmonic
{
    int32_t number = 0;     // 1 = fundamental
    double frequency = 0.0; // Hz
    float amplitude = 0.0f; // on the recogniser's spectrum scale
};

#pragma once

#include "recognition/HarmonicCandidate.h"

#include <cstdint>

// The compact record of one note chosen by an analysis pass, carried by a FilterResult.
// A plain value; the recogniser copies and annotates it (level, strongOnset) on the audio thread.
struct PitchCandidate
{
    static constexpr int maxHarmonics = 200;

    PitchCandidate() = default;
    explicit PitchCandidate(const HarmonicCandidate& candidate);

    float strength = 0.0f;
    float energy = 0.0f; // sum of the squares of the candidate's 200 peak amplitudes
    float fundamental = 0.0f;
    float pitch = 0.0f;
    int32_t note = 0;
    float level = 0.0f; // not set by the analyser
    int32_t harmonicCount = 0;
    float harmonics[maxHarmonics]; // positions in bins from the fundamental on; harmonicCount used
    bool strongOnset = false;
    int32_t pitchClassNote = 0;
};

#pragma once

// The octave number of middle C in every note name the program shows: MIDI 60 is C4 and the low E of a
// guitar in standard tuning, MIDI 40, is E2.
constexpr int middleCOctave = 4;

// Conversions between fractional MIDI notes (69 = 440 Hz), frequencies and the 14-bit pitch
// wheel (centre 8192). Stateless; callable on any thread.

// 6.875 * 2^((note + 3) / 12) Hz.
double noteToFrequency(double note);

// Fractional MIDI note of a frequency; 0 below 1 Hz.
float frequencyToNote(float hz);

// Pitch-wheel value 1..16383 for a bend normalised to -1..1 of the full bend range; bends
// beyond +-0.9999, and a non-number, are held at the edge (a non-number counts as +0.9999).
int bendToPitchWheel(double bend);

// Normalised bend for a pitch-wheel value: 8192 gives 0, 0 gives -1.
double pitchWheelToBend(int value);

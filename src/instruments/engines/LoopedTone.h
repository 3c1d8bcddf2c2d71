#pragma once

#include <cstdint>
#include <vector>

// Synthesises one looped instrument recording into a 16-bit waveform table, the way the sample
// engines expect it: an attack whose extra brightness dies away, then a steady tone that repeats
// exactly every loop length samples, so that jumping back by the loop length is seamless.
//
// Every partial completes a whole number of cycles per loop; the fundamental's count comes from
// tuning the loop length to whole periods (tunedLoopLength), so the loop plays the fundamental
// within a fraction of a cent.
class LoopedTone
{
public:
    struct Partial
    {
        double ratio;       // frequency over the fundamental (inharmonic ratios allowed)
        double level;       // steady level
        double attackLevel; // extra level at the start, dying away with attackTime
        double attackTime;  // seconds
    };

    double sampleRate = 44100.0;
    double frequency = 440.0;
    int start = 0;           // first sample
    int last = 0;            // last sample written (the engines read one past their loop end)
    int loopLength = 1;      // the steady part repeats with this period up to and including last
    double noiseLevel = 0.0; // short hammer or mallet noise at the start
    double peak = 20000.0;   // the loudest sample
    std::vector<Partial> partials;

    /** Writes samples start..last of table. */
    void render(int16_t* table) const;

    /** A loop length near wanted that holds a whole number of the fundamental's periods. */
    static int tunedLoopLength(int wanted, double frequency, double sampleRate);
};

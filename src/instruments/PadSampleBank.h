#pragma once

#include "instruments/SampleBank.h"

#include <array>
#include <memory>
#include <vector>

class TactusAPI;

// A bank of spectral pad sounds: the caller fills the magnitude table (bin i stands for
// i * 44100 / 262144 Hz), and each added sound is that spectrum with random phases, turned into one
// periodic mono sound of 262144 samples by an inverse real FFT. Sounds may also be listed in rows
// (the resynthesiser keeps one row per harmonic number).
//
// Threading: built wholly on one thread (the message thread) and only read once complete; the rows
// may then be read from the audio thread. The phases come from the C library's rand(), which a script
// seeds through math.randomseed, so sounds made on one thread after a seed repeat.
class PadSampleBank : public SampleBank
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PadSampleBank>;

    static constexpr int tableSize = 131072;
    static constexpr int sampleLength = 262144;
    static constexpr int numRows = 20;
    // Notes the pad sounds are made for.
    static constexpr int firstNote = 40, lastNote = 87;

    PadSampleBank();
    ~PadSampleBank() override;

    float* getMagnitudes() { return magnitudes.data(); }
    const float* getMagnitudes() const { return magnitudes.data(); }

    // Appends a sound made from the current table for note (its root and only key).
    void addPadSound(int note);
    // The same; a row below numRows also lists the sound.
    void addPadSoundToRow(int note, int row);
    // Scales every sound by one gain so that the loudest sample of the bank is 1/sqrt(2); a bank
    // without sounds or with only silent ones is left as it is.
    void normalise();

    // Row r's sounds in the order added; empty outside 0..numRows-1.
    const std::vector<StereoSound*>& getRow(int row) const;

    // The pad instrument's bank: one sound per note firstNote..lastNote from the script's spectrum for
    // the note's frequency, each table scaled to a largest value of 1, then normalised. A script
    // without a sound generator gives silent sounds.
    static Ptr createFromScript(TactusAPI& script);

private:
    struct InverseTransform;

    StereoSound* makeSound(int note);

    std::vector<float> magnitudes;
    std::array<std::vector<StereoSound*>, numRows> rows;
    // Made with the first sound and kept for the next ones.
    std::unique_ptr<InverseTransform> transform;
};

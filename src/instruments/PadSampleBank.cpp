#include "instruments/PadSampleBank.h"

#include "dsp/InverseRealTransform.h"
#include "dsp/PitchHelpers.h"
#include "scripting/TactusAPI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Made at load, not on first use: a static made on first use goes at the process's end before the
// blocks that read it are stopped.
const std::vector<StereoSound*> noSounds;
} // namespace

// The 262144-point inverse real transform and its buffers: about 4.5 MB, made once per bank.
struct PadSampleBank::InverseTransform
{
    InverseTransform()
        : transform(sampleLength), bins((size_t)sampleLength / 2 + 1), samples((size_t)sampleLength)
    {
    }

    InverseRealTransform transform;
    std::vector<std::complex<float>> bins;
    std::vector<float> samples;

    JUCE_DECLARE_NON_COPYABLE(InverseTransform)
};

PadSampleBank::PadSampleBank() : magnitudes((size_t)tableSize, 0.0f) {}

PadSampleBank::~PadSampleBank() = default;

void PadSampleBank::addPadSound(int note)
{
    makeSound(note);
}

void PadSampleBank::addPadSoundToRow(int note, int row)
{
    StereoSound* sound = makeSound(note);
    if (row >= 0 && row < numRows)
        rows[(size_t)row].push_back(sound);
}

StereoSound* PadSampleBank::makeSound(int note)
{
    if (transform == nullptr)
        transform = std::make_unique<InverseTransform>();
    auto& bins = transform->bins;

    // Every bin below the middle gets its magnitude at a random phase of 15-bit resolution.
    constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < sampleLength / 2; ++i)
    {
        const int r = std::rand() & 32767;
        const float phase = (float)((double)r * (1.0 / 32768.0)) * (float)twoPi;
        const float m = magnitudes[(size_t)i];
        bins[(size_t)i] = {m * std::cos(phase), m * std::sin(phase)};
    }
    bins[(size_t)sampleLength / 2] = {0.0f, 0.0f};

    // Unscaled: normalise() sets the level for the whole bank.
    transform->transform.perform(bins.data(), transform->samples.data());

    StereoSound::Ptr sound = new StereoSound();
    sound->sampleRate = 44100.0;
    sound->rootKey = sound->lowKey = sound->highKey = note;
    sound->lowVelocity = 1;
    sound->highVelocity = 127;
    sound->setMonoSamples(transform->samples.data(), sampleLength);
    sounds.add(sound);
    return sound.get();
}

void PadSampleBank::normalise()
{
    float peak = 0.0f;
    for (auto* sound : sounds)
        peak = std::max(peak, sound->getPeak());
    if (!(peak > 0.0f))
        return;
    const float gain = 1.0f / (std::sqrt(2.0f) * peak);
    for (auto* sound : sounds)
        sound->applyGain(gain);
}

const std::vector<StereoSound*>& PadSampleBank::getRow(int row) const
{
    return row >= 0 && row < numRows ? rows[(size_t)row] : noSounds;
}

PadSampleBank::Ptr PadSampleBank::createFromScript(TactusAPI& script)
{
    Ptr bank = new PadSampleBank();
    float* table = bank->getMagnitudes();
    for (int note = firstNote; note <= lastNote; ++note)
    {
        std::fill(table, table + tableSize, 0.0f);
        script.generateSound(noteToFrequency(note), table);
        const float largest = *std::max_element(table, table + tableSize);
        if (largest > 0.0f)
            for (int i = 0; i < tableSize; ++i)
                table[i] /= largest;
        bank->addPadSound(note);
    }
    bank->normalise();
    return bank;
}

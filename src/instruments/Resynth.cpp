/*
 * Renders each note the recogniser tracks as up to eleven partials in channel 0, then copies
 * channel 0 to channel 1. Each note and harmonic keeps its phase and amplitude between blocks, and
 * every block ramps each amplitude linearly to its new target, so levels change without steps. A
 * partial is a sine when the pad bank is empty; otherwise it is the looped pad sound for that note
 * in the harmonic's row. The constructor loads the script and builds the bank once. Each block
 * first gives the script its frame, then draws the active notes and fades the lowest partials of
 * notes that stopped.
 */
#include "instruments/Resynth.h"

#include "dsp/PitchHelpers.h"
#include "recognition/NoteState.h"
#include "scripting/LuaAPI.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
// Scale of the script's spectra before they become pad sounds.
constexpr double spectrumScale = 200000.0;
// OnFrame always sees the start of time and a 6 ms frame, whatever the block.
constexpr float frameMs = 6.0f;
// Only the lowest partials of a stopped note fade out; the others stop at once.
constexpr int fadedHarmonics = 3;

// Six names, one per program; getProgramName returns an empty name for any index outside 0..5.
const char* const programNames[] = {"Deep bass", "Bass", "Brass", "Hammond", "Hammon", "Plunk"};
} // namespace

Resynth::Resynth(const juce::File& scriptFile) : Synth("Resynth", "Experiment in Resynthesis")
{
    for (int n = 0; n < 128; ++n)
        for (int k = 0; k < slots; ++k)
        {
            // Random start phases keep a note's partials from starting in step. The same value
            // serves as radians for a sine and as a sample position for a pad sound.
            phase[n][k] = (double)random.nextInt(44100);
            amplitude[n][k] = 0.0;
        }

    padBank = new PadSampleBank();

    juce::String error;
    script = std::make_unique<LuaAPI>(scriptFile, juce::File(), error);
    // A script that does not load plays sines; its error shows in the editor's console.
    if (error.isNotEmpty())
        script->pushMessage(error);
    // The frame time never advances here, so a delayed message would never become due.
    script->setDelayedMessagesDiscarded(true);

    buildPadBank();
}

Resynth::~Resynth() = default;

void Resynth::buildPadBank()
{
    float* table = padBank->getMagnitudes();
    // This makes up to 48 notes times 11 harmonics, which is 528 sounds of 262144 samples each. A
    // pair for which generateSound returns false gets no sound; when no pair gets one, the bank
    // stays empty and every partial plays as a sine.
    for (int n = PadSampleBank::firstNote; n <= PadSampleBank::lastNote; ++n)
        for (int j = 1; j <= maxHarmonic; ++j)
        {
            std::fill(table, table + PadSampleBank::tableSize, 0.0f);
            if (!script->generateSound(noteToFrequency(n), j, table))
                continue;
            // A bin of 200000 becomes magnitude 1 here; normalise then sets one level for the
            // whole bank.
            for (int i = 0; i < PadSampleBank::tableSize; ++i)
                table[i] = (float)((double)table[i] / spectrumScale);
            // Row j lists harmonic j's sounds, so row 0 stays empty and findSound looks a harmonic
            // up by its number.
            padBank->addPadSoundToRow(n, j);
        }
    padBank->normalise();
}

const juce::String Resynth::getProgramName(int index)
{
    return index >= 0 && index < numPrograms ? programNames[index] : "";
}

void Resynth::prepareToPlay(double sampleRate, int blockSize)
{
    setPlayConfigDetails(0, 2, sampleRate, blockSize);
}

double Resynth::playbackRate() const
{
    const double rate = getSampleRate();
    // Before prepareToPlay the rate reads 0; falling back to 44100 keeps the increments and read
    // rates finite.
    return rate > 0.0 ? rate : soundRate;
}

void Resynth::renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, NoteState* notes)
{
    buffer.clear();
    // With no note state there is nothing to follow, so the block stays silent.
    if (notes == nullptr)
        return;

    // What the script sends here only changes the notes; the rest is dropped.
    frameMidi.clear();
    // This runs before the notes are read, so whatever the script changes in them counts in this
    // same block.
    script->frame(0.0, *notes, frameMs, true, frameMidi);
    frameMidi.clear();

    // Cleared every block, so only notes found active below are kept from fading.
    std::fill(std::begin(sounding), std::end(sounding), false);
    const int numSamples = buffer.getNumSamples();
    float* out = buffer.getNumChannels() > 0 && numSamples > 0 ? buffer.getWritePointer(0) : nullptr;
    // A buffer with no channels or samples gets nothing, though the script has still had its
    // frame.
    if (out == nullptr)
        return;

    for (const auto& record : notes->notes)
    {
        const int n = record.note;
        // Inactive records and out-of-range note numbers are skipped; harmonic numbers outside
        // 1..11 are ignored below.
        if (!record.active || n < 0 || n > 127)
            continue;
        const double frequency = noteToFrequency(n);
        for (const auto& harmonic : record.harmonics)
            if (harmonic.number >= 1 && harmonic.number <= maxHarmonic)
                renderPartial(out, numSamples, n, harmonic.number, frequency, harmonic.amplitude);
        sounding[n] = true;
    }

    // For a note not sounding this block, harmonics 1 to 3 that are still above zero ramp to zero
    // over one block, then restart at zero with a fresh random phase. Higher harmonics are simply
    // not drawn again.
    for (int n = 0; n < 128; ++n)
    {
        if (sounding[n])
            continue;
        for (int k = 1; k <= fadedHarmonics; ++k)
            if (amplitude[n][k] > 0.0)
            {
                renderPartial(out, numSamples, n, k, noteToFrequency(n), 0.0);
                amplitude[n][k] = 0.0;
                phase[n][k] = (double)random.nextInt(44100);
            }
    }

    if (buffer.getNumChannels() > 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, numSamples);
}

void Resynth::renderPartial(float* out, int numSamples, int note, int harmonic, double frequency,
                            double target)
{
    // The empty check covers the whole bank: once any sound exists, a note and harmonic with no
    // sound of their own stay silent. A sine needs the harmonic's own frequency, while a pad sound
    // already holds that pitch, so it takes the fundamental.
    if (padBank->sounds.isEmpty())
        renderSine(out, numSamples, note, harmonic, harmonic * frequency, target);
    else if (const auto* sound = findSound(harmonic, note))
        renderSound(out, numSamples, note, harmonic, *sound, frequency, target);
}

const StereoSound* Resynth::findSound(int harmonic, int note) const
{
    // Each pad sound has a single key, so this finds the sound made for exactly this note.
    for (const auto* sound : padBank->getRow(harmonic))
        if (sound->lowKey <= note && note <= sound->highKey)
            return sound;
    return nullptr;
}

void Resynth::renderSine(float* out, int numSamples, int note, int harmonic, double frequency, double target)
{
    double p = phase[note][harmonic];
    // The stored phase grows across blocks; it is wrapped here once per block rather than once per
    // sample.
    if (p >= twoPi)
        p = std::fmod(p, twoPi);
    // Radians per sample: a 440 Hz partial at 48 kHz turns by 440 / 48000 × 2π ≈ 0.0576.
    const double increment = frequency / playbackRate() * twoPi;
    double a = amplitude[note][harmonic];
    // A linear ramp that reaches target at the block's end: going from 0.5 to 0 over 256 samples,
    // the step is about −0.00195.
    const double step = (target - a) / numSamples;

    // A rotating phasor in place of a sine per sample; it starts from the exact phase every block.
    double re = std::cos(p), im = std::sin(p);
    const double turnRe = std::cos(increment), turnIm = std::sin(increment);
    for (int i = 0; i < numSamples; ++i)
    {
        out[i] += (float)im * (float)a;
        a += step;
        const double nextRe = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = nextRe;
    }

    // Stored from the exact start phase, not from the rotated phasor, so the phasor's rounding
    // does not build up from block to block.
    phase[note][harmonic] = p + increment * numSamples;
    amplitude[note][harmonic] = a;
}

void Resynth::renderSound(float* out, int numSamples, int note, int harmonic, const StereoSound& sound,
                          double frequency, double target)
{
    const float* samples = sound.getChannelData(0);
    const int length = sound.getNumSamples();
    if (samples == nullptr || length <= 0)
        return;

    // The pad sounds hold 44.1 kHz audio; other device rates read them faster or slower.
    const double rate = frequency / noteToFrequency(sound.rootKey) * soundRate / playbackRate();
    double position = phase[note][harmonic];
    // A stored position outside the loop is folded back into 0..length before reading.
    if (!(position >= 0.0 && position < length))
        position = std::fmod(std::fabs(position), (double)length);
    double a = amplitude[note][harmonic];
    const double step = (target - a) / numSamples;

    for (int i = 0; i < numSamples; ++i)
    {
        // Reads the nearest sample; rounding the last position up gives length, which wraps to
        // index 0.
        int index = (int)(position + 0.5);
        if (index >= length)
            index -= length;
        out[i] += samples[index] * (float)a;
        position += rate;
        // One subtraction is enough to wrap as long as the rate stays below the loop length.
        if (position >= length)
            position -= length;
        a += step;
    }

    phase[note][harmonic] = position;
    amplitude[note][harmonic] = a;
}

/*
 * Builds the recogniser's fixed state and passes its settings between threads. The constructor
 * fills the per-note sensitivities, reserves the audio thread's buffers and builds the spectrum
 * processors of every mode. It then selects the current mode's set, which takeSpectrumProcessors
 * swaps on the audio thread whenever the mode setting changes. Setters only store atomics, which
 * takeSettings copies into plain members at the start of a block.
 */
#include "recognition/GuitarRecognitionProcessor4.h"

#include "core/Rounding.h"
#include "recognition/SupportedSampleRates.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double windowFactor48k = 1.08843537414966;

// Room for a frame's messages: a note-off, a wheel, a note-on, a bend and two controllers for each note
// followed, at up to ten bytes each.
constexpr size_t frameMidiBytes = RecognitionProcessor::maxChordNotes * 6 * 10;

// Notes below 40 get 0.7. From 40 the value rises by 0.3 over 47 notes and is capped at 1.0, so
// note 63 gets about 0.847 and notes 87 and above get 1.0.
float defaultNoteSensitivity(int n)
{
    if (n < 40)
        return 0.7f;
    const float s = ((float)(n - 40) / 47.0f) * 0.3f + 0.7f;
    return s < 1.0f ? s : 1.0f;
}

// Keeps the lowest note within 0..highestLowestNote, so the window of windowNotes notes that
// analyseFrame indexes as lowest + j ends at note 127 at most.
int clampLowestNote(int note)
{
    return note < 0 ? 0
                    : (note > GuitarRecognitionProcessor4::highestLowestNote
                           ? GuitarRecognitionProcessor4::highestLowestNote
                           : note);
}

void writeFloatLE(char* dst, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        dst[i] = (char)((bits >> (8 * i)) & 0xff);
}

// Each byte is widened through uint8_t first, so a byte above 127 in a signed char does not spread
// sign bits into the higher bytes.
float readFloatLE(const char* src)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= (uint32_t)(uint8_t)src[i] << (8 * i);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
} // namespace

GuitarRecognitionProcessor4::GuitarRecognitionProcessor4(int kind, int rate)
    : tuning(tuningFor(40)), instrumentKind(kind), sampleRate(rate)
{
    // Each default goes both to the audio thread's array and to its atomic setting, so the first
    // takeSettings reads back the same values.
    for (int n = 0; n < noteCount; ++n)
    {
        noteSensitivities[n] = defaultNoteSensitivity(n);
        noteSensitivitySettings[n].store(noteSensitivities[n]);
        noteHitLevels[n].store(0.0f);
    }
    analyser = std::make_unique<HarmonicAnalyser>(noteSensitivities);
    analyser->binWidth = 0.0;
    analyser->lowestNote = 40;

    for (float* spectrum : {M, S, L, W, D, G})
        std::fill(spectrum, spectrum + bins, 0.0f);

    onsetCandidates.reserve(FilterResult::maxNotes);
    liveTracks.reserve(maxChordNotes);
    frameChord.notes.ensureStorageAllocated(maxChordNotes);
    frameMidi.ensureSize(frameMidiBytes);

    // activeMode starts at -1, which differs from the initial mode 1, so this first take selects
    // the mode's processors whenever they were built.
    buildSpectrumProcessors();
    takeSpectrumProcessors();
}

GuitarRecognitionProcessor4::~GuitarRecognitionProcessor4() = default;

Tuning GuitarRecognitionProcessor4::tuningFor(int lowestNote)
{
    Tuning t;
    // Offsets from the lowest note, string by string. With 40 the open notes are 40, 45, 50, 55,
    // 59 and 64, plus a seventh entry of 69, though stringCount is 6.
    static const int offsets[7] = {0, 5, 10, 15, 19, 24, 29};
    t.stringCount = 6;
    for (int s = 0; s < 7; ++s)
        t.openNotes[s] = (uint8_t)(lowestNote + offsets[s]);
    t.capo = 0;
    t.transpose = 0;
    t.fixedVelocity = 0;
    return t;
}

//==============================================================================
// Spectrum processors

void GuitarRecognitionProcessor4::buildSpectrumProcessors()
{
    // A base rate of zero leaves every processor null, so mains[0] stays null and the take,
    // alignment and spectrum steps return early.
    const double baseRate = recognitionBaseRate(sampleRate);
    if (baseRate == 0.0)
        return;
    const double factor = baseRate == 44100.0 ? 1.0 : windowFactor48k;

    // Kind 20 doubles the scale and kind 30 halves it, and k rounds sampleRate / baseRate * q to
    // the nearest integer. With baseRate 44100, sampleRate 88200 and q of 1, k is 2: fftSize is
    // 16384, hopSize is 512 and a 2048 window becomes 4096 samples.
    const double q = instrumentKind == 20 ? 2.0 : (instrumentKind == 30 ? 0.5 : 1.0);
    const int k = (int)std::floor((double)sampleRate / baseRate * q + 0.5);
    const auto windowLength = [&](int length)
    {
        return factor == 1.0 ? length * k : (int)((double)k * factor * (double)length);
    };

    const int fftSize = 8192 * k;
    const int hopSize = 256 * k;
    // The main window's length and kind of each mode.
    static constexpr struct
    {
        int length, kind;
    } mainOfMode[mainCount] = {{2048, 1}, {2048, 8}, {2560, 2}, {2560, 5}, {3072, 5}};
    // The processors run one after another on the audio thread, so those of one transform length share
    // its working storage; each keeps only its own history.
    const auto workspace = std::make_shared<SpectrumWorkspace>((uint32_t)fftSize);
    for (int i = 0; i < mainCount; ++i)
        mains[i] = new GuitarSpectrumProcessor(windowLength(mainOfMode[i].length), fftSize, hopSize,
                                               mainOfMode[i].kind, workspace);
    secondary = new GuitarSpectrumProcessor(windowLength(2048), fftSize, hopSize, 9, workspace);
    // The long window transforms 16384 * k points, so it gets no shared workspace. Its length is
    // 8192 * k at the 44100 base; otherwise it is 2048 * 4 scaled by the factor and truncated.
    const int longLength = factor == 1.0 ? 8192 * k : (int)((double)k * factor * 2048.0 * 4.0);
    longWindow = new GuitarSpectrumProcessor(longLength, 16384 * k, hopSize, 15);
    secondarySet = mainIndexOf(spectrumModeSetting.load()) == 0;
}

int GuitarRecognitionProcessor4::mainIndexOf(int mode)
{
    return mode >= 1 && mode < mainCount ? mode : 0;
}

void GuitarRecognitionProcessor4::takeSpectrumProcessors()
{
    const int mode = spectrumModeSetting.load();
    // Compares the raw mode, so a change from 0 to 7 restarts the processors even though both play
    // as index 0. Outside mode 0 the secondary is left as it was: null until mode 0 has been taken
    // once, and afterwards still fed without a restart.
    if (mode == activeMode || mains[0] == nullptr)
        return;
    // A new mode starts its processors afresh, as it always has.
    activeMode = mode;
    const int index = mainIndexOf(mode);
    active.main = mains[index].get();
    active.main->restart();
    active.longWindow = longWindow.get();
    active.longWindow->restart();
    if (index == 0)
    {
        active.secondary = secondary.get();
        active.secondary->restart();
    }
    samplesSinceFrame = 0;
}

GuitarRecognitionProcessor4::SpectrumSet GuitarRecognitionProcessor4::getSpectrumProcessors() const
{
    // Reads the settings rather than the audio thread's active set, so it shows the mode set last
    // even before a block has taken it.
    return {mains[mainIndexOf(spectrumModeSetting.load())], secondarySet.load() ? secondary : nullptr,
            longWindow};
}

//==============================================================================
// Settings

void GuitarRecognitionProcessor4::takeSettings()
{
    sensitivity = sensitivitySetting.load(std::memory_order_relaxed);
    velocityGain = velocityGainSetting.load(std::memory_order_relaxed);
    polyphony = polyphonySetting.load(std::memory_order_relaxed);
    singleChannel = singleChannelSetting.load(std::memory_order_relaxed);
    tuning = tuningFor(lowestNoteSetting.load(std::memory_order_relaxed));
    for (int n = 0; n < noteCount; ++n)
        noteSensitivities[n] = noteSensitivitySettings[n].load(std::memory_order_relaxed);
}

float GuitarRecognitionProcessor4::getNoteLevel(int note)
{
    return note >= 0 && note < noteCount ? noteHitLevels[note].load(std::memory_order_relaxed) : 0.0f;
}

float GuitarRecognitionProcessor4::getLevel()
{
    return hitLevel.load(std::memory_order_relaxed);
}

void GuitarRecognitionProcessor4::setNoteSensitivity(int note, float value)
{
    if (note >= 0 && note < noteCount)
        noteSensitivitySettings[note].store(value);
}

float GuitarRecognitionProcessor4::getNoteSensitivity(int note) const
{
    return note >= 0 && note < noteCount ? noteSensitivitySettings[note].load() : 0.0f;
}

void GuitarRecognitionProcessor4::setSensitivity(float value)
{
    sensitivitySetting.store(value);
}

void GuitarRecognitionProcessor4::setVelocityGain(float value)
{
    velocityGainSetting.store(value);
}

Tuning GuitarRecognitionProcessor4::setLowestNote(int note)
{
    // Returns the tuning of the clamped note, so the caller sees what the audio thread will use:
    // 100 becomes 80, with open notes 80 to 109.
    const int lowest = clampLowestNote(note);
    lowestNoteSetting.store(lowest);
    return tuningFor(lowest);
}

Tuning GuitarRecognitionProcessor4::getTuning() const
{
    return tuningFor(lowestNoteSetting.load());
}

void GuitarRecognitionProcessor4::setPolyphony(int value)
{
    polyphonySetting.store(value);
}

void GuitarRecognitionProcessor4::setRecognitionOption(int value)
{
    recognitionOption.store(value);
}

void GuitarRecognitionProcessor4::setSingleChannel(bool value)
{
    singleChannelSetting.store(value);
}

void GuitarRecognitionProcessor4::setSpectrumMode(int mode)
{
    spectrumModeSetting.store(mode);
    // secondarySet is never cleared, which matches the secondary staying in use after the mode
    // leaves 0.
    if (mainIndexOf(mode) == 0)
        secondarySet = true;
}

bool GuitarRecognitionProcessor4::saveState(juce::MemoryBlock& state)
{
    // The block grows to at least 256 bytes with its contents kept. Only bytes 0 to 11 are
    // written, holding polyphony and mode as floats followed by the sensitivity.
    if (state.getSize() < 256)
        state.setSize(256, true);
    char* data = static_cast<char*>(state.getData());
    writeFloatLE(data, (float)polyphonySetting.load());
    writeFloatLE(data + 4, (float)spectrumModeSetting.load());
    writeFloatLE(data + 8, sensitivitySetting.load());
    return true;
}

void GuitarRecognitionProcessor4::restoreState(const juce::MemoryBlock& state)
{
    if (state.getSize() < 12)
        return;
    const char* data = static_cast<const char*>(state.getData());
    polyphonySetting.store(roundHalfUpHeld(readFloatLE(data)));
    const int mode = roundHalfUpHeld(readFloatLE(data + 4));
    sensitivitySetting.store(readFloatLE(data + 8));
    // The mode goes through setSpectrumMode, so restoring mode 0 also sets secondarySet.
    setSpectrumMode(mode);
}

bool GuitarRecognitionProcessor4::popNoteEvents(TabChord& chord)
{
    // Stamps the chord with the tuning taken at the start of the last block before the base class
    // fills the chord.
    chord.tuning = tuning;
    return RecognitionProcessor::popNoteEvents(chord);
}

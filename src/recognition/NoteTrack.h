#pragma once

#include "core/FixedCapacityVector.h"
#include "recognition/FilterResult.h"
#include "recognition/NoteRecord.h"

#include <vector>

// The last 16 values of one per-frame quantity; back(0) is the newest.
struct TrackRing
{
    static constexpr int size = 16;

    void push(float v)
    {
        writeIndex = (writeIndex + 1) % size;
        entries[writeIndex] = v;
    }

    float back(int k) const { return entries[((writeIndex - k) % size + size) % size]; }

    // Every entry v, write index back at 0.
    void reset(float v)
    {
        writeIndex = 0;
        for (int i = 0; i < size; ++i)
            push(v);
    }

    float entries[size] = {};
    int32_t writeIndex = 0;
};

struct NoteTrack;

// What one analysis frame hands to the tracks. All spectra hold 1024 bins; longSpectrum may be null.
struct TrackFrame
{
    const float* working = nullptr; // signed square root of the main magnitudes
    double binWidth = 0.0;
    const float* longSpectrum = nullptr; // log of the long window's magnitudes, plus 2
    double longBinWidth = 0.0;
    const float* peaks = nullptr; // working spectrum minus its running mean
    const FilterResult* mainResult = nullptr;
    const FilterResult* peakResult = nullptr;
    const std::vector<float>* candidatePitches = nullptr;
    float framePeriodMs = 5.8f;
    const std::vector<NoteTrack>* liveTracks = nullptr;
};

// Follows one sounding note from its onset until it is judged to have ended: its pitch, the energy of its
// harmonics and how strongly the filters still confirm it.
//
// Threading: a value type used only on the audio thread inside the recogniser's frame. It holds its lists
// inline, so building, updating and copying a track never allocate.
struct NoteTrack
{
    static constexpr int maxHarmonicBins = NoteRecord::maxHarmonics;

    // Makes this a new note at pitch and runs its first update (frames becomes 1).
    void start(float pitch, float strength, bool strongOnset, const TrackFrame& frame, float velocityGain);

    // One frame of tracking; the frame's long spectrum is used for the pitch when it is given.
    void update(const TrackFrame& frame);

    float measurePitch(const TrackFrame& frame);
    void placeHarmonicBins(double binWidth);
    void pushEnergies(const float* working, const float* peaks, const FilterResult& mainResult,
                      const FilterResult& peakResult);
    bool isSilent(float framePeriodMs) const;
    float energyRatio(int ms, float framePeriodMs) const;
    float peakEnergyRatio(float framePeriodMs) const;
    float brightness(const float* working) const;
    float loudness(const float* working) const;

    float trackingPitch() const { return trackingPitchRing.back(0); }
    float ageMs(float framePeriodMs) const { return (float)record.frames * framePeriodMs; }

    NoteRecord record;
    bool finished = false;
    bool decaying = false;
    bool strongOnset = false;
    float strength = 0.0f;
    FixedCapacityVector<float, (std::size_t)maxHarmonicBins> harmonicBins;
    TrackRing harmonicEnergyRing;
    TrackRing peakEnergyRing;
    TrackRing mainMatchRing;
    TrackRing peakMatchRing;
    TrackRing trackingPitchRing;
};

// Frames spanned by ms at a frame period: floor(ms / period + 0.5) in single precision.
int framesFor(float ms, float framePeriodMs);

// Harmonics 1.. of pitch located as peaks of spectrum; provisional amplitudes from the spectrum itself.
void measureNoteHarmonics(float pitch, const float* spectrum, double binWidth, NoteRecord::Harmonics& out);

// Peak positions (bins) of harmonics 1..11 of f0 (bins), found by climbing from each multiple; returns the
// count written into out (room for 11). A multiple past the last bin is taken at the last bin.
int locateHarmonicPeaks(const float* spectrum, float f0, float* out);

// Parabolic peak position around bin, plus 0.5.
float refinePeakPosition(const float* spectrum, int bin);

// Sum and maximum of the newest n entries (n clamped to the ring); 0 and -FLT_MAX for n <= 0.
float ringSum(const TrackRing& ring, int n);
float ringMax(const TrackRing& ring, int n);

// v -> sqrt(v) for v >= 0, -sqrt(-v) below; NaN stays.
void signedSquareRoot(float* values);

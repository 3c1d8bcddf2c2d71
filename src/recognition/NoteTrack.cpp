/*
 * Follows one detected note from frame to frame. start resets the record and the rings, then runs
 * a first update without the long spectrum. Each update measures the pitch from nearby candidates
 * and the note's own harmonics, lays harmonic bins at multiples of the tracking pitch, and pushes
 * energies and candidate match strengths into rings. Last, it latches finished and decaying from
 * ratios over those rings. The free functions find harmonic peaks in a 1024-bin spectrum by
 * climbing to local maxima and refining each on a parabola.
 */
#include "recognition/NoteTrack.h"

#include "core/Rounding.h"
#include "dsp/PitchHelpers.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr int spectrumBins = 1024;

int roundIndex(float x)
{
    // Halves round up: 2.5 gives 3 and -2.5 gives -2.
    return (int)std::floor(x + 0.5f);
}

// Strength with which a candidate list confirms a track at pitch r; an octave below counts half.
float matchStrength(const FilterResult& result, float r)
{
    float s = 0.0f;
    for (const PitchCandidate& c : result.candidates)
        if (std::fabs(c.pitch - r) <= 0.5f)
            s = c.strength;

    if (s == 0.0f && !result.candidates.empty())
        for (const PitchCandidate& c : result.candidates)
            if (std::fabs(c.pitch + 12.0f - r) <= 0.5f)
                s = 0.5f * c.strength;
    return s;
}

float ratioBack(const TrackRing& ring, int ms, float framePeriodMs, int frames)
{
    // E.g. 66 ms at a 10 ms period looks 7 frames back, cut to frames - 1 for a young track; a
    // one-frame track compares its newest entry with itself.
    int n = framesFor((float)ms, framePeriodMs);
    n = n < 1 ? 1 : (n > 15 ? 15 : n);
    if (n > frames - 1)
        n = frames - 1;
    if (n < 0)
        n = 0;

    const float newest = ring.back(0);
    const float older = ring.back(n);
    if (newest < 0.0f || older < 0.0f)
        return 0.0f;
    return newest / older;
}
} // namespace

int framesFor(float ms, float framePeriodMs)
{
    return (int)std::floor(ms / framePeriodMs + 0.5f);
}

void NoteTrack::start(float pitch, float newStrength, bool newStrongOnset, const TrackFrame& frame,
                      float velocityGain)
{
    record.start(1, roundIndex(pitch), 100, pitch);
    record.harmonics.clear();

    harmonicBins.clear();
    harmonicEnergyRing.reset(0.0f);
    peakEnergyRing.reset(0.0f);
    mainMatchRing.reset(0.0f);
    peakMatchRing.reset(0.0f);
    trackingPitchRing.reset(pitch);

    finished = false;
    decaying = false;
    // frames goes back to 0 so that the update below, whose updatePitch advances it, leaves the
    // track one frame old.
    record.frames = 0;
    record.stringIndex = -1;
    strongOnset = newStrongOnset;
    strength = newStrength;

    const int scaled = roundHalfUpHeld(newStrength * velocityGain * 160.0f);
    // A scaled strength that rounds to 80 gives velocity 90; 117 or more gives 127.
    record.velocity = scaled < 117 ? scaled + 10 : 127;

    TrackFrame first = frame;
    first.longSpectrum = nullptr;
    update(first);
}

void NoteTrack::update(const TrackFrame& frame)
{
    const float pitch = measurePitch(frame);
    record.updatePitch(pitch, frame.framePeriodMs);
    placeHarmonicBins(frame.binWidth);
    pushEnergies(frame.working, frame.peaks, *frame.mainResult, *frame.peakResult);

    const float age = ageMs(frame.framePeriodMs);
    if (!finished)
    {
        // Once set, finished and decaying stay set, and finished also forces decaying.
        finished = age > 50.0f && energyRatio(66, frame.framePeriodMs) < 0.5f;
        if (!finished)
            finished = isSilent(frame.framePeriodMs);
    }
    if (!decaying)
        decaying = finished || (age > 33.0f && peakEnergyRatio(frame.framePeriodMs) < 0.66f);
}

float NoteTrack::measurePitch(const TrackFrame& frame)
{
    const float r = trackingPitch();
    float d = -1.0f;
    float dist = FLT_MAX;
    for (float c : *frame.candidatePitches)
        if (std::fabs(c - r) < dist)
        {
            d = c;
            dist = std::fabs(c - r);
        }
    if (std::fabs(r - d) > 0.3f)
        d = r;
    trackingPitchRing.push(d);

    if (frame.longSpectrum != nullptr)
        measureNoteHarmonics(d, frame.longSpectrum, frame.longBinWidth, record.harmonics);
    else
        measureNoteHarmonics(d, frame.working, frame.binWidth, record.harmonics);

    const NoteRecord::Harmonics& own = record.harmonics;
    for (const NoteHarmonic& h : own)
    {
        // measureNoteHarmonics numbers the harmonics 1, 2, 3 and on, so only the first four are
        // tried.
        if (h.number == 5)
            break;

        bool shared = false;
        if (frame.liveTracks != nullptr)
            for (const NoteTrack& t : *frame.liveTracks)
            {
                if (t.finished || !t.record.active || t.record.note == record.note)
                    continue;
                for (const NoteHarmonic& other : t.record.harmonics)
                    if (std::fabs(other.frequency - h.frequency) < 12.0)
                    {
                        shared = true;
                        break;
                    }
                if (shared)
                    break;
            }

        if (!shared)
            return frequencyToNote((float)(h.frequency / h.number));
    }

    // A fundamental past the last bin leaves no harmonics: the tracking pitch stands.
    if (own.empty())
        return d;

    // When every low harmonic is shared, the pitch is the mean fundamental implied by the first
    // one or two harmonics.
    const int m = own.size() < 2 ? (int)own.size() : 2;
    float sum = 0.0f;
    for (int i = 0; i < m; ++i)
        sum += (float)(own[(size_t)i].frequency / (i + 1));
    return frequencyToNote(sum / (float)m);
}

void NoteTrack::placeHarmonicBins(double binWidth)
{
    harmonicBins.clear();
    const float f0 = (float)(noteToFrequency(trackingPitch()) / binWidth);
    if (!(f0 > 0.0f))
        return;
    float c = f0;
    // E.g. a fundamental at bin 100 gives bins 100, 200, ... 1000, as far as maxHarmonicBins
    // allows.
    while (c < 1023.0f && (int)harmonicBins.size() < maxHarmonicBins)
    {
        harmonicBins.push_back(c);
        c += f0;
    }
}

void NoteTrack::pushEnergies(const float* working, const float* peaks, const FilterResult& mainResult,
                             const FilterResult& peakResult)
{
    float e = 0.0f;
    float pe = 0.0f;
    for (float x : harmonicBins)
        e += working[roundIndex(x)];
    for (float x : harmonicBins)
        pe += peaks[roundIndex(x)];
    harmonicEnergyRing.push(e);
    peakEnergyRing.push(pe);

    const float r = trackingPitch();
    mainMatchRing.push(matchStrength(mainResult, r));
    peakMatchRing.push(matchStrength(peakResult, r));
}

bool NoteTrack::isSilent(float framePeriodMs) const
{
    int n = framesFor(30.0f, framePeriodMs);
    // The window is cut to the track's age. With n of 0 the sums are 0 and the maximum is
    // -FLT_MAX, so the track counts as silent.
    if (n > record.frames)
        n = record.frames;
    return ringSum(peakMatchRing, n) + ringSum(mainMatchRing, n) < 0.001f &&
           ringMax(peakEnergyRing, n) < 0.2f;
}

float NoteTrack::energyRatio(int ms, float framePeriodMs) const
{
    return ratioBack(harmonicEnergyRing, ms, framePeriodMs, record.frames);
}

float NoteTrack::peakEnergyRatio(float framePeriodMs) const
{
    return ratioBack(peakEnergyRing, 33, framePeriodMs, record.frames);
}

float NoteTrack::brightness(const float* working) const
{
    const int n = (int)harmonicBins.size();
    if (n == 0)
        return 0.0f;
    float sum = 0.0f;
    for (int k = 1; k <= n; ++k)
    {
        // Higher harmonics weigh more: with 4 bins the weights are 1/16, 1/4, 9/16 and 1.
        const float w = (float)k / (float)n;
        sum += w * w * working[roundIndex(harmonicBins[(size_t)(k - 1)])];
    }
    const float b = sum / 5.0f - 0.5f;
    return b > 0.0f ? b : 0.0f;
}

float NoteTrack::loudness(const float* working) const
{
    float sum = 0.0f;
    for (float x : harmonicBins)
        sum += working[roundIndex(x)] / 100.0f;
    return sum > 0.0f ? sum : 0.0f;
}

void measureNoteHarmonics(float pitch, const float* spectrum, double binWidth, NoteRecord::Harmonics& out)
{
    const float f0 = (float)(noteToFrequency(pitch) / binWidth);
    float positions[NoteTrack::maxHarmonicBins];
    const int count = locateHarmonicPeaks(spectrum, f0, positions);

    out.clear();
    for (int i = 0; i < count; ++i)
    {
        const float x = positions[i];
        int bin = roundIndex(x);
        // The bin read for the amplitude is clamped to 0..1023, whatever the refined position.
        bin = bin < 0 ? 0 : (bin > spectrumBins - 1 ? spectrumBins - 1 : bin);
        out.push_back({i + 1, (double)x * binWidth, spectrum[bin]});
    }
}

int locateHarmonicPeaks(const float* spectrum, float f0, float* out)
{
    if (!(f0 > 0.0f))
        return 0;

    int count = 0;
    for (int k = 1; k <= NoteTrack::maxHarmonicBins && (float)k * f0 < 1024.0f; ++k)
    {
        int i = roundIndex((float)k * f0);
        if (i > spectrumBins - 1)
            i = spectrumBins - 1;

        int lo = i;
        // The leftward climb never goes below bin 12 and does not start at or below it; the
        // rightward climb stops at the last bin.
        if (i > 12)
            while (lo > 12 && spectrum[lo - 1] > spectrum[lo])
                --lo;
        int hi = i;
        while (hi + 1 < spectrumBins && spectrum[hi + 1] > spectrum[hi])
            ++hi;

        // The higher of the two climbed ends wins, with ties going right, and the refined position
        // is moved down half a bin.
        const int peak = spectrum[lo] > spectrum[hi] ? lo : hi;
        out[count++] = refinePeakPosition(spectrum, peak) - 0.5f;
    }
    return count;
}

float refinePeakPosition(const float* spectrum, int i)
{
    if (i < 2 || i > 1022)
        return (float)i;

    const double y0 = spectrum[i - 1];
    const double y1 = spectrum[i];
    const double y2 = spectrum[i + 1];
    const auto q = [&](double a)
    {
        // q is the parabola through y0, y1 and y2 at a = 0, 1 and 2, so a = 1 lies on bin i.
        return y0 + (a / 2.0) * (a * (y0 - 2.0 * y1 + y2) - 3.0 * y0 + 4.0 * y1 - y2);
    };

    float best = -FLT_MAX;
    float a = 0.0f;
    // a steps by 0.005 from 0 while q keeps rising. i plus the last rising step, less half a bin,
    // is returned, and a parabola still rising at a = 2 gives i itself.
    for (;;)
    {
        const float v = (float)q(a);
        if (!(v > best))
            return (float)i + (a - 0.005f) - 0.5f;
        best = v;
        a += 0.005f;
        if (a >= 2.0f)
            return (float)i;
    }
}

float ringSum(const TrackRing& ring, int n)
{
    if (n > TrackRing::size)
        n = TrackRing::size;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
        sum += ring.back(k);
    return sum;
}

float ringMax(const TrackRing& ring, int n)
{
    if (n > TrackRing::size)
        n = TrackRing::size;
    float best = -FLT_MAX;
    for (int k = 0; k < n; ++k)
        if (ring.back(k) > best)
            best = ring.back(k);
    return best;
}

void signedSquareRoot(float* values)
{
    for (int i = 0; i < spectrumBins; ++i)
    {
        const float v = values[i];
        // The sign is kept while the magnitude is square-rooted; NaN fails both tests and is left
        // as it is.
        if (v >= 0.0f)
            values[i] = std::sqrt(v);
        else if (v < 0.0f)
            values[i] = -std::sqrt(-v);
    }
}

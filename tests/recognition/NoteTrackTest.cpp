/*
 * Tests NoteTrack, which follows one detected note from frame to frame, and the free spectrum
 * helpers it relies on. TrackFrameFixture builds a TrackFrame that points at spectra, filter
 * results and candidate pitches it owns, so a test can place harmonics, start a track, call update
 * repeatedly and read the NoteRecord the track keeps. Later tests drive single steps directly:
 * pitch measurement next to another track, the energy ratio over the harmonic energy ring,
 * harmonic bin placement, loudness and brightness, and peak refinement and search. The ring
 * statistics and the signed square root are tested last.
 */
#include "recognition/NoteTrack.h"
#include "dsp/PitchHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// One frame's inputs: a working spectrum with the harmonics of chosen pitches, a matching peak spectrum and
// filter results naming those pitches.
struct TrackFrameFixture
{
    // About 5.38 Hz per bin, the spacing of an 8192-point transform at 44.1 kHz; the fixture's
    // spectra hold 1024 bins.
    static constexpr double binWidth = 44100.0 / 8192.0;

    TrackFrameFixture()
    {
        // The frame stores raw pointers into this fixture's own members, so it stays valid only
        // while the fixture exists.
        frame.working = working.data();
        frame.binWidth = binWidth;
        frame.peaks = peaks.data();
        frame.mainResult = &mainResult;
        frame.peakResult = &peakResult;
        frame.candidatePitches = &candidatePitches;
        frame.framePeriodMs = 5.8f;
        frame.liveTracks = &liveTracks;
    }

    // A narrow peak at every harmonic of pitch, of the given height, in both spectra, and a candidate.
    void addNote(float pitch, float height, float candidateStrength)
    {
        const double f0 = noteToFrequency(pitch) / binWidth;
        // Stopping below bin 1022 keeps bin + 1 inside the 1024 values; at 5.38 Hz per bin, a high
        // pitch gets fewer than 11 harmonics.
        for (int k = 1; k <= 11 && k * f0 < 1022.0; ++k)
        {
            // Rounds the harmonic position to the nearest bin; the neighbours get half the height
            // for a small triangular peak in the working spectrum, while the peak spectrum gets
            // the single bin only.
            const int bin = (int)std::floor(k * f0 + 0.5);
            working[(size_t)bin] += height;
            working[(size_t)bin - 1] += 0.5f * height;
            working[(size_t)bin + 1] += 0.5f * height;
            peaks[(size_t)bin] += height;
        }
        PitchCandidate c;
        c.pitch = pitch;
        // The candidate's note is the pitch rounded to the nearest integer.
        c.note = (int)std::floor(pitch + 0.5f);
        c.strength = candidateStrength;
        mainResult.candidates.push_back(c);
        peakResult.candidates.push_back(c);
        candidatePitches.push_back(pitch);
    }

    void silence()
    {
        // Clears both spectra and all three candidate lists but keeps liveTracks.
        std::fill(working.begin(), working.end(), 0.0f);
        std::fill(peaks.begin(), peaks.end(), 0.0f);
        mainResult.clear();
        peakResult.clear();
        candidatePitches.clear();
    }

    std::vector<float> working = std::vector<float>(1024, 0.0f);
    std::vector<float> peaks = std::vector<float>(1024, 0.0f);
    FilterResult mainResult, peakResult;
    std::vector<float> candidatePitches;
    std::vector<NoteTrack> liveTracks;
    TrackFrame frame;
};

TEST(NoteTrack, StartMakesAOneFrameNoteWithoutAString)
{
    struct Case
    {
        const char* name;
        std::vector<float> candidates;
        float expectedTracking;
    };
    // Start pitch 40.3: a candidate within 0.3 replaces the tracking pitch, 40.61 at 0.31 away
    // does not, and 40.1 and 40.5, both 0.2 away, resolve to the one listed first.
    const Case cases[] = {
        {"no candidate keeps the start pitch", {}, 40.3f},
        {"a candidate 0.2 away snaps the pitch", {52.0f, 40.5f}, 40.5f},
        {"0.3 away still snaps", {40.0f}, 40.0f},
        {"0.31 away does not", {40.61f}, 40.3f},
        {"of two equally near the first wins", {40.1f, 40.5f}, 40.1f},
    };
    for (const Case& c : cases)
    {
        TrackFrameFixture f;
        f.addNote(40.3f, 4.0f, 2.0f);
        // Replaces the candidate addNote pushed, so only the case's list is searched.
        f.candidatePitches = c.candidates;
        NoteTrack t;
        // The frame holds this note's harmonics, so the track starts alive instead of finishing at
        // once as in the silent case.
        t.start(40.3f, 1.0f, true, f.frame, 0.5f);
        EXPECT_EQ(t.record.note, 40) << c.name;
        EXPECT_EQ(t.record.channel, 1) << c.name;
        EXPECT_EQ(t.record.stringIndex, -1) << c.name;
        EXPECT_EQ(t.record.frames, 1) << c.name;
        EXPECT_TRUE(t.strongOnset) << c.name;
        EXPECT_FLOAT_EQ(t.trackingPitch(), c.expectedTracking) << c.name;
        EXPECT_FALSE(t.finished) << c.name;
    }
}

TEST(NoteTrack, VelocityFollowsStrengthAndGain)
{
    struct Case
    {
        float strength, gain;
        int velocity;
    };
    // The rows with strength 1.4 differ only in gain: halving it from 0.5 to 0.25 lowers velocity
    // from 122 to 66. Both zero and NaN strength give the floor of 10.
    const Case cases[] = {
        {0.0f, 0.5f, 10},
        {1.4f, 0.5f, 122},
        {1.46875f, 0.5f, 127},
        {5.0f, 0.5f, 127},
        {1.4f, 0.25f, 66},
        // Values no integer holds: a NaN strength counts as silence, a huge one as the loudest.
        {std::nanf(""), 0.5f, 10},
        {1e30f, 1e30f, 127},
        {std::numeric_limits<float>::infinity(), 0.5f, 127}};
    for (const Case& c : cases)
    {
        TrackFrameFixture f;
        f.addNote(50.0f, 4.0f, 2.0f);
        NoteTrack t;
        t.start(50.0f, c.strength, false, f.frame, c.gain);
        EXPECT_EQ(t.record.velocity, c.velocity) << "strength " << c.strength << " gain " << c.gain;
    }
}

TEST(NoteTrack, SilentStartFinishesAtOnce)
{
    TrackFrameFixture f;
    NoteTrack t;
    // Nothing was added to the fixture, so the spectra hold no energy and the track finishes and
    // decays at once.
    t.start(50.0f, 1.0f, false, f.frame, 0.5f);
    EXPECT_TRUE(t.finished);
    EXPECT_TRUE(t.decaying);
}

TEST(NoteTrack, SustainedNoteLivesAndEndsWhenItsEnergyDrops)
{
    TrackFrameFixture f;
    f.addNote(52.0f, 4.0f, 2.0f);
    NoteTrack t;
    t.start(52.0f, 1.0f, false, f.frame, 0.5f);
    // Each update adds one frame to start's single frame, giving 31.
    for (int i = 0; i < 30; ++i)
        t.update(f.frame);
    EXPECT_FALSE(t.finished);
    EXPECT_EQ(t.record.frames, 31);
    EXPECT_NEAR(t.record.referencePitch, 52.0f, 0.4f) << "within the bin quantisation of the fixture";

    // The harmonics fall to a third but the filters still name the note: the drop test ends it.
    f.silence();
    // At a third of the height the filters still name the note, so only the energy drop can finish
    // the track; 20 frames bounds the loop if it never does.
    f.addNote(52.0f, 4.0f / 3.0f, 2.0f);
    int framesToEnd = 0;
    while (!t.finished && framesToEnd < 20)
    {
        t.update(f.frame);
        ++framesToEnd;
    }
    EXPECT_TRUE(t.finished);
    EXPECT_GE(framesToEnd, 1);
    EXPECT_TRUE(t.decaying);
}

TEST(NoteTrack, SharedFundamentalGivesWayToTheSecondHarmonic)
{
    TrackFrameFixture f;
    f.addNote(45.0f, 4.0f, 2.0f);
    NoteTrack t;
    t.start(45.0f, 1.0f, false, f.frame, 0.5f);
    // At least two harmonics are needed so that the second can stand in for the fundamental.
    ASSERT_GE(t.record.harmonics.size(), 2u);

    // Another sounding note whose second harmonic lies 10 Hz from this note's fundamental.
    NoteTrack other;
    other.record.note = 33;
    other.record.active = true;
    // This neighbour's second harmonic lies 10 Hz from the track's fundamental, so that
    // fundamental counts as shared.
    other.record.harmonics = {{1, 55.0, 1.0f}, {2, t.record.harmonics[0].frequency + 10.0, 1.0f}};
    f.liveTracks.push_back(other);

    const double second = t.record.harmonics[1].frequency;
    const float pitch = t.measurePitch(f.frame);
    // With the fundamental shared, the pitch comes from half the second harmonic's frequency, and
    // measuring leaves that harmonic's frequency unchanged.
    EXPECT_FLOAT_EQ(pitch, frequencyToNote((float)(t.record.harmonics[1].frequency / 2)));
    EXPECT_NEAR(t.record.harmonics[1].frequency, second, 1e-9);

    // A finished neighbour shares nothing.
    f.liveTracks[0].finished = true;
    // Once the neighbour is finished, the pitch comes from the fundamental directly.
    EXPECT_FLOAT_EQ(t.measurePitch(f.frame), frequencyToNote((float)t.record.harmonics[0].frequency));
}

TEST(NoteTrack, EnergyRatioLooksBackAtMostTheTrackHistory)
{
    NoteTrack t;
    // Pushing 1 to 16 after reset fills the whole 16-entry ring, with 16 newest.
    t.harmonicEnergyRing.reset(0.0f);
    for (int i = 1; i <= 16; ++i)
        t.harmonicEnergyRing.push((float)i);

    struct Case
    {
        const char* name;
        int frames, ms;
        float period;
        float expected;
    };
    // 66 ms at 5.8 ms per frame is 11.38, taken as 11 frames back, which lands on 5. A four-frame
    // track looks back at most 3, landing on 13, and the look-back never passes 15, the oldest
    // entry 1.
    const Case cases[] = {
        {"66 ms at 5.8 ms is 11 frames back", 40, 66, 5.8f, 16.0f / 5.0f},
        {"a four-frame track looks 3 back", 4, 66, 5.8f, 16.0f / 13.0f},
        {"the look-back stops at 15", 40, 200, 5.8f, 16.0f / 1.0f},
        {"a one-frame track compares with itself", 1, 66, 5.8f, 1.0f},
    };
    for (const Case& c : cases)
    {
        t.record.frames = c.frames;
        EXPECT_FLOAT_EQ(t.energyRatio(c.ms, c.period), c.expected) << c.name;
    }

    t.record.frames = 40;
    // The newest entry is now -1 over a positive older one, and the negative ratio comes out as 0.
    t.harmonicEnergyRing.push(-1.0f);
    EXPECT_EQ(t.energyRatio(66, 5.8f), 0.0f) << "a negative entry gives 0";
    t.harmonicEnergyRing.reset(0.0f);
    EXPECT_TRUE(std::isnan(t.energyRatio(66, 5.8f))) << "0 over 0 compares false everywhere";
    // 1 over the zeroed entry 11 frames back is infinite.
    t.harmonicEnergyRing.push(1.0f);
    EXPECT_TRUE(std::isinf(t.energyRatio(66, 5.8f)));
}

TEST(NoteTrack, HarmonicBinsAreMultiplesBelowTheLastBin)
{
    NoteTrack t;
    t.trackingPitchRing.reset(40.0f);
    t.placeHarmonicBins(TrackFrameFixture::binWidth);
    // Pitch 40 is low enough for all 11 multiples of its fundamental bin to fit.
    ASSERT_EQ(t.harmonicBins.size(), 11u);
    const float f0 = (float)(noteToFrequency(40.0) / TrackFrameFixture::binWidth);
    EXPECT_FLOAT_EQ(t.harmonicBins[0], f0);
    EXPECT_NEAR(t.harmonicBins[10], 11 * f0, 1e-3);

    t.trackingPitchRing.reset(100.0f); // 2637 Hz: only two multiples fit
    t.placeHarmonicBins(TrackFrameFixture::binWidth);
    // 2637 Hz over 5.38 Hz is about 490 bins; the second multiple, about 980, fits below 1023, but
    // the third, about 1470, does not.
    EXPECT_EQ(t.harmonicBins.size(), 2u);
    for (float x : t.harmonicBins)
        EXPECT_LT(x, 1023.0f);
}

TEST(NoteTrack, LoudnessAndBrightnessWeighTheHarmonicBins)
{
    std::vector<float> w(1024, 0.0f);
    NoteTrack t;
    t.harmonicBins = {10.2f, 20.4f};
    w[10] = 100.0f;
    w[20] = 50.0f;
    EXPECT_FLOAT_EQ(t.loudness(w.data()), 1.5f);
    // (1/2)^2 * 100 + 1 * 50 = 75; 75 / 5 - 0.5
    EXPECT_FLOAT_EQ(t.brightness(w.data()), 14.5f);

    // A large negative bin pushes both weighted sums below zero, and both results clamp to 0.
    w[10] = -500.0f;
    EXPECT_EQ(t.loudness(w.data()), 0.0f);
    EXPECT_EQ(t.brightness(w.data()), 0.0f);

    // With no harmonic bins there is nothing to weigh, and both give 0.
    t.harmonicBins.clear();
    EXPECT_EQ(t.loudness(w.data()), 0.0f);
    EXPECT_EQ(t.brightness(w.data()), 0.0f);
}

TEST(NoteTrackHelpers, RefinePeakPositionFindsTheParabolaTop)
{
    std::vector<float> s(1024, 0.0f);
    // A symmetric peak at bin 100 is reported at 100.5.
    s[100] = 1.0f;
    s[99] = 0.5f;
    s[101] = 0.5f;
    EXPECT_NEAR(refinePeakPosition(s.data(), 100), 100.5f, 0.006f);

    s[101] = 2.0f; // still rising at the right end
    s[102] = 3.0f;
    // When the right neighbour is higher, the starting bin comes back unrefined.
    EXPECT_EQ(refinePeakPosition(s.data(), 100), 100.0f);

    s[99] = 5.0f; // falling from the left end
    // With the left neighbour highest, the position moves half a bin down to 99.5.
    EXPECT_NEAR(refinePeakPosition(s.data(), 100), 99.5f, 1e-4);

    // Bins 1 and 1023 come back exactly as given.
    EXPECT_EQ(refinePeakPosition(s.data(), 1), 1.0f);
    EXPECT_EQ(refinePeakPosition(s.data(), 1023), 1023.0f);
}

TEST(NoteTrackHelpers, LocateHarmonicPeaksClimbsToTheNearestPeak)
{
    std::vector<float> s(1024, 0.0f);
    for (int k = 1; k <= 11; ++k)
    {
        const int peak = 50 * k + 2; // two bins above each multiple of 50
        s[(size_t)peak] = 2.0f;
        s[(size_t)peak - 1] = 1.0f;
        s[(size_t)peak - 2] = 0.5f;
        s[(size_t)peak + 1] = 1.0f;
    }
    float positions[11];
    // Each harmonic starts at 50 × k and climbs the rising slope to the peak two bins up; the
    // return value is the number of harmonics placed.
    ASSERT_EQ(locateHarmonicPeaks(s.data(), 50.0f, positions), 11);
    for (int k = 1; k <= 11; ++k)
        EXPECT_NEAR(positions[k - 1], 50 * k + 2, 0.01f) << "harmonic " << k;

    // Never climbs below bin 12: a spectrum rising towards 0 leaves the harmonic near where it fell.
    std::vector<float> falling(1024, 0.0f);
    for (int i = 0; i < 1024; ++i)
        falling[(size_t)i] = 1000.0f - (float)i;
    // 30 × 11 = 330 keeps all eleven multiples in range; the first would climb towards bin 0, but
    // the search stops at bin 12.
    ASSERT_EQ(locateHarmonicPeaks(falling.data(), 30.0f, positions), 11);
    EXPECT_NEAR(positions[0], 11.0f, 1e-4f) << "stopped at bin 12, on a slope falling from its left end";

    // Multiples past the last bin: only those below 1024 count, none reads past the end.
    EXPECT_EQ(locateHarmonicPeaks(s.data(), 511.9f, positions), 2);
    // 511.9 doubled is 1023.8, still below 1024, so the line above counts two; 1023.8 allows only
    // its first multiple.
    EXPECT_EQ(locateHarmonicPeaks(s.data(), 1023.8f, positions), 1);
}

TEST(NoteTrackHelpers, MeasureNoteHarmonicsNumbersThePeaks)
{
    std::vector<float> s(1024, 0.0f);
    const double bw = TrackFrameFixture::binWidth;
    // Note 45 is 110 Hz, so harmonic k lies within one bin of k × 110 Hz; each bin holds k, so the
    // amplitudes identify the harmonics.
    const double f0 = noteToFrequency(45.0) / bw;
    for (int k = 1; k <= 11; ++k)
        s[(size_t)std::floor(k * f0 + 0.5)] = (float)k;
    NoteRecord::Harmonics harmonics;
    measureNoteHarmonics(45.0f, s.data(), bw, harmonics);
    ASSERT_EQ(harmonics.size(), 11u);
    for (int k = 1; k <= 11; ++k)
    {
        EXPECT_EQ(harmonics[(size_t)k - 1].number, k);
        EXPECT_NEAR(harmonics[(size_t)k - 1].frequency, k * 110.0, bw);
        EXPECT_EQ(harmonics[(size_t)k - 1].amplitude, (float)k);
    }
}

TEST(NoteTrackHelpers, RingStatisticsAndSignedSquareRoot)
{
    TrackRing ring;
    // reset fills the whole ring with 1 and sets writeIndex to 0.
    ring.reset(1.0f);
    EXPECT_EQ(ring.writeIndex, 0);
    ring.push(5.0f);
    ring.push(-2.0f);
    // The last three entries are 5, -2 and one of the reset 1s, which sum to 4.
    EXPECT_EQ(ringSum(ring, 3), 4.0f);
    EXPECT_EQ(ringMax(ring, 3), 5.0f);
    EXPECT_EQ(ringSum(ring, 0), 0.0f);
    // A look-back of zero or less gives 0 for the sum and -FLT_MAX for the maximum.
    EXPECT_EQ(ringMax(ring, -1), -FLT_MAX);
    // The look-back is cut to the ring's 16 entries: 5 - 2 plus fourteen 1s is 17.
    EXPECT_EQ(ringSum(ring, 40), 17.0f) << "a look-back longer than the ring stays inside it";

    std::vector<float> v(1024, 0.0f);
    v[0] = 9.0f;
    v[1] = -16.0f;
    v[2] = NAN;
    // Each value becomes the square root of its magnitude with its sign kept: 9 gives 3, -16 gives
    // -4, and NaN stays NaN.
    signedSquareRoot(v.data());
    EXPECT_EQ(v[0], 3.0f);
    EXPECT_EQ(v[1], -4.0f);
    EXPECT_TRUE(std::isnan(v[2]));
}
} // namespace

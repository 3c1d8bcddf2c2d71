/*
 * Tests NoteRecord's pitch tracking. start() resets a note and fills its twenty-entry pitch ring
 * with the start pitch, sumRecentPitches sums the newest entries, and framesInWindow turns a
 * window in milliseconds into a frame count. Parameterised cases feed updatePitch pitch sequences
 * at a 5.805 ms period and check when the reference follows the pitch and when a bend is flagged.
 */
#include "recognition/NoteRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
TEST(NoteRecord, StartFillsTheRingAndResetsTheNote)
{
    NoteRecord record;
    record.bending = true;
    record.loudness = 0.7f;
    record.harmonics = {{1, 110.0, 1.0f}};
    record.ringIndex = 7;

    // Starting overwrites the earlier bending, loudness and harmonics and fills all twenty ring
    // entries with 57.25.
    record.start(2, 57, 90, 57.25f);

    EXPECT_EQ(record.frames, 1);
    EXPECT_TRUE(record.active);
    EXPECT_FALSE(record.bending);
    EXPECT_EQ(record.referencePitch, 57.25f);
    EXPECT_EQ(record.channel, 2);
    EXPECT_EQ(record.note, 57);
    EXPECT_EQ(record.velocity, 90);
    EXPECT_EQ(record.stringIndex, 0);
    EXPECT_EQ(record.loudness, 0.0f);
    EXPECT_TRUE(record.harmonics.empty());
    EXPECT_EQ(record.ringIndex, 7) << "twenty pushes bring the ring index back to where it was";
    EXPECT_EQ(record.sumRecentPitches(20), 20 * 57.25f);
}

TEST(NoteRecord, SumRecentPitchesTakesTheNewestEntries)
{
    NoteRecord record;
    record.start(1, 60, 100, 60.0f);
    record.pushPitch(61.0f);
    record.pushPitch(62.0f);

    // After start the ring holds twenty 60s, and then 61 and 62 are pushed. One entry gives 62,
    // two give 62 + 61 = 123, and a count of zero or less gives 0.
    const std::vector<std::pair<int, float>> cases = {
        {0, 0.0f},
        {-3, 0.0f},
        {1, 62.0f},
        {2, 123.0f},
        {3, 183.0f},
        {20, 18 * 60.0f + 123.0f},
        {25, 18 * 60.0f + 123.0f}, // longer than the ring: the whole ring
    };
    for (const auto& [count, sum] : cases)
        EXPECT_EQ(record.sumRecentPitches(count), sum) << "count " << count;
}

TEST(NoteRecord, FramesInWindow)
{
    struct Case
    {
        float ms, period;
        int frames;
    };
    // Counts are ms divided by period and rounded to the nearest frame: 50 / 5.805 ≈ 8.6 gives 9,
    // and 20 / 11.61 ≈ 1.7 gives 2. They are capped at 20, a zero period also gives 20, and a
    // negative or NaN period gives 0.
    const std::vector<Case> cases = {
        {50.0f, 5.805f, 9}, {20.0f, 5.805f, 3}, {50.0f, 11.61f, 4},
        {20.0f, 11.61f, 2}, {50.0f, 2.0f, 20},  {50.0f, 0.0f, 20},
        {50.0f, -5.0f, 0},  {20.0f, 200.0f, 0}, {50.0f, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesInWindow(c.ms, c.period), c.frames) << c.ms << " ms at " << c.period;
}

struct PitchCase
{
    const char* name;
    int note;
    std::vector<float> pitches;
    std::vector<bool> bendingAfter; // after each update
    float referenceAtEnd;
};

class NoteRecordUpdatePitch : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P(NoteRecordUpdatePitch, FollowsTheReferenceThenWatchesForABend)
{
    const auto& c = GetParam();
    const float period = 5.805f; // 50 ms = 9 frames, 20 ms = 3 frames
    NoteRecord record;
    // The reference starts at the note itself.
    record.start(1, c.note, 100, (float)c.note);

    for (size_t i = 0; i < c.pitches.size(); ++i)
    {
        record.updatePitch(c.pitches[i], period);
        EXPECT_EQ(record.bending, (bool)c.bendingAfter[i]) << "after update " << i + 1;
        // start() counts as frame 1, and each update adds one.
        EXPECT_EQ(record.frames, (int)i + 2);
    }
    EXPECT_FLOAT_EQ(record.referencePitch, c.referenceAtEnd);
}

// Appends count copies of value to first.
std::vector<float> repeated(std::vector<float> first, float value, int count)
{
    first.insert(first.end(), (size_t)count, value);
    return first;
}

// Builds falses false flags followed by trues true flags.
std::vector<bool> flags(int falses, int trues)
{
    std::vector<bool> result((size_t)falses, false);
    result.insert(result.end(), (size_t)trues, true);
    return result;
}

// A bend is flagged once the 3-frame mean exceeds the reference by 0.33: (46 + 46 + 47) / 3 ≈
// 46.33 crosses it, while 60.25 stays 0.25 away. Note 45 never flags even a three-semitone jump.
// The mixed reference 46 + 3/9 equals the mean of the nine newest ring entries, six 46s and three
// 47s.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteRecordUpdatePitch,
    ::testing::Values(
        // Steady for 50 ms, then a semitone up: the 20 ms mean leaves the reference at once; it stays set.
        PitchCase{"bend_after_fifty_ms", 46, repeated(repeated({}, 46.0f, 9), 47.0f, 1), flags(9, 1), 46.0f},
        PitchCase{"bend_stays_set", 46, repeated(repeated(repeated({}, 46.0f, 9), 47.0f, 1), 46.0f, 5),
                  flags(9, 6), 46.0f},
        PitchCase{"low_notes_never_bend", 45, repeated(repeated({}, 45.0f, 9), 48.0f, 6), flags(15, 0),
                  45.0f},
        // Within the first 50 ms the reference follows the pitch instead.
        PitchCase{"reference_follows_early_pitch", 46, repeated({}, 47.0f, 12), flags(12, 0), 47.0f},
        PitchCase{"reference_mixes_the_start_pitch", 46, repeated({}, 47.0f, 3), flags(3, 0),
                  46.0f + 3.0f / 9.0f},
        // A quarter-semitone drift stays within the 0.33 threshold.
        PitchCase{"small_drift_is_no_bend", 60, repeated(repeated({}, 60.0f, 9), 60.25f, 4), flags(13, 0),
                  60.0f}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace

/*
 * Checks the pitch conversions: note numbers to hertz with note 69 at 440 Hz and twelve notes per
 * octave, and hertz back to notes, with anything below 1 Hz giving 0. It also checks a bend in
 * -1..1 to a pitch-wheel value centred on 8192 and clamped to 1..16383, and back.
 */
#include "dsp/PitchHelpers.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PitchHelpers, NoteToFrequency)
{
    struct Case
    {
        double note;
        double hz;
        double tolerance;
    };
    // Note -3 is 72 notes, six octaves, below 69: 440 / 64 = 6.875; 1 Hz works out to 69 + 12 *
    // log2(1/440), about -36.38.
    const Case cases[] = {
        {69.0, 440.0, 1e-10},  {-3.0, 6.875, 1e-12}, {60.0, 261.6256, 1e-4},
        {40.0, 82.4069, 1e-4}, {81.0, 880.0, 1e-9},  {69.5, 452.8930, 1e-4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(noteToFrequency(c.note), c.hz, c.tolerance) << c.note;
}

TEST(PitchHelpers, FrequencyToNote)
{
    struct Case
    {
        float hz;
        float note;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},     {0.999f, 0.0f, 0.0f},   {-5.0f, 0.0f, 0.0f},      {1.0f, -36.3763f, 1e-4f},
        {440.0f, 69.0f, 1e-5f}, {6.875f, -3.0f, 1e-6f}, {82.4069f, 40.0f, 1e-4f}, {880.0f, 81.0f, 1e-5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(frequencyToNote(c.hz), c.note, c.tolerance) << c.hz;
}

TEST(PitchHelpers, BendToPitchWheel)
{
    struct Case
    {
        double bend;
        int wheel;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The wheel is 8192 + 8192 * bend, rounded to nearest: 1/12 gives 8874.67, so 8875, and
    // 0.99985 gives 16382.77, so 16383; bends past ±1, infinities and NaN clamp, NaN to the top.
    const Case cases[] = {
        {0.0, 8192},      {0.5, 12288},      {-0.5, 4096}, {1.0, 16383}, {-1.0, 1},
        {1.0 / 12, 8875}, {-1.0 / 12, 7509}, {2.0, 16383}, {-2.0, 1},    {0.9999, 16383},
        {-0.9999, 1},     {nan, 16383},      {inf, 16383}, {-inf, 1},    {0.99985, 16383},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bendToPitchWheel(c.bend), c.wheel) << c.bend;
}

TEST(PitchHelpers, PitchWheelToBend)
{
    struct Case
    {
        int wheel;
        double bend;
    };
    const Case cases[] = {
        {8192, 0.0}, {0, -1.0}, {16383, 0.99987793}, {1, -0.99987793}, {12288, 0.5}, {4096, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(pitchWheelToBend(c.wheel), c.bend, 1e-8) << c.wheel;
}

TEST(PitchHelpers, WheelRoundTripsThroughBend)
{
    // Wheel 0 is left out: its bend of -1 maps back to 1, not 0.
    for (int wheel = 1; wheel <= 16383; ++wheel)
        ASSERT_EQ(bendToPitchWheel(pitchWheelToBend(wheel)), wheel);
}

/*
 * Checks Tuning's construction from a list of open-string notes and its lookup from a note to a
 * string and fret. The list sets stringCount and the first open notes. Every later string, up to
 * maxStrings, sits five semitones above the one before it, and an empty list gives the default
 * tuning. The lookups search only the strings in use and add the capo to each open note. Both
 * constructors leave capo, transpose and fixedVelocity at zero.
 */
#include "recognition/Tuning.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct TuningFromListCase
{
    std::vector<int> list;
    int stringCount;
    std::vector<int> openNotes;
};

class TuningFromList : public ::testing::TestWithParam<TuningFromListCase>
{
};

TEST_P(TuningFromList, FillsMissingStringsAFourthAbove)
{
    const auto& c = GetParam();
    const Tuning tuning(c.list);

    EXPECT_EQ(tuning.stringCount, c.stringCount);
    for (int i = 0; i < Tuning::maxStrings; ++i)
        EXPECT_EQ(tuning.openNotes[i], c.openNotes[(size_t)i]) << "string " << i;
    EXPECT_EQ(tuning.capo, 0);
    EXPECT_EQ(tuning.transpose, 0);
    EXPECT_EQ(tuning.fixedVelocity, 0);
}

// Each filled string is five semitones above the one before it: after 50 come 55, 60, 65 and 70,
// and the default's 64 is followed by 69.
INSTANTIATE_TEST_SUITE_P(
    Lists, TuningFromList,
    ::testing::Values(TuningFromListCase{{40, 45, 50}, 3, {40, 45, 50, 55, 60, 65, 70}},
                      TuningFromListCase{{}, 6, {40, 45, 50, 55, 59, 64, 69}},
                      TuningFromListCase{{28}, 1, {28, 33, 38, 43, 48, 53, 58}},
                      TuningFromListCase{{38, 45, 50, 55, 59, 64}, 6, {38, 45, 50, 55, 59, 64, 69}},
                      // More strings than a tuning holds: only seven are kept, so no lookup reads past them.
                      TuningFromListCase{
                          {30, 35, 40, 45, 50, 55, 60, 65, 70}, 7, {30, 35, 40, 45, 50, 55, 60}}));

TEST(Tuning, EmptyListEqualsDefault)
{
    // Equality takes the capo into account as well as the notes, so changing only the capo breaks
    // it.
    EXPECT_EQ(Tuning(std::vector<int>{}), Tuning());
    Tuning changed;
    changed.capo = 2;
    EXPECT_NE(changed, Tuning());
}

struct NoteLookupCase
{
    int capo;
    int note;
    int string;
    int fret;
};

class TuningNoteLookup : public ::testing::TestWithParam<NoteLookupCase>
{
};

TEST_P(TuningNoteLookup, FindsHighestStringAtOrBelowTheNote)
{
    const auto& c = GetParam();
    Tuning tuning;
    tuning.capo = (uint8_t)c.capo;

    EXPECT_EQ(tuning.getStringForNote((uint8_t)c.note), c.string);
    EXPECT_EQ(tuning.getFretForNote((uint8_t)c.note), c.fret);
}

// The lookup takes the highest string whose open note plus capo is at or below the note, and the
// fret is the distance above that. So 58 lands on string 3 (open 55) at fret 3, because string 4's
// 59 is too high. Notes below the lowest string, such as 30, or 41 with capo 2, give string 0 at
// fret 0.
INSTANTIATE_TEST_SUITE_P(DefaultTuning, TuningNoteLookup,
                         ::testing::Values(NoteLookupCase{0, 52, 2, 2}, NoteLookupCase{0, 30, 0, 0},
                                           NoteLookupCase{0, 64, 5, 0}, NoteLookupCase{0, 40, 0, 0},
                                           NoteLookupCase{0, 44, 0, 4}, NoteLookupCase{0, 58, 3, 3},
                                           NoteLookupCase{0, 88, 5, 24}, NoteLookupCase{2, 41, 0, 0},
                                           NoteLookupCase{2, 42, 0, 0}, NoteLookupCase{2, 47, 1, 0},
                                           NoteLookupCase{2, 66, 5, 0}));

TEST(Tuning, StringCountLimitsTheStringsSearched)
{
    Tuning tuning({40, 45, 50});
    // With three strings, 64 stays on the string tuned to 50, 14 frets up.
    EXPECT_EQ(tuning.getStringForNote(64), 2); // strings 3 to 6 are not in use
    EXPECT_EQ(tuning.getFretForNote(64), 14);

    // A count above what a tuning holds (as a stored record could carry) searches only the held strings.
    tuning.stringCount = 200;
    // Only the seven held strings are searched, so 127 goes to the filled seventh string at 70.
    EXPECT_EQ(tuning.getStringForNote(127), 6);
    EXPECT_EQ(tuning.getFretForNote(127), 127 - 70);
}
} // namespace

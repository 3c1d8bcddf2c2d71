#include "engine/score/ChordIntervals.h"
#include "engine/score/KeyDetection.h"
#include "engine/score/RootAnnotator.h"
#include "engine/score/Track.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A chord in the default tuning holding the pitches (all on the lowest string, fret = pitch - 40).
TabChord chordOf(const std::vector<int>& pitches)
{
    TabChord chord;
    chord.kind = 0;
    for (int p : pitches)
    {
        auto* note = new TabNote();
        note->stringIndex = 0;
        note->fret = (uint8_t)(p - 40);
        note->velocity = 100;
        chord.notes.add(note);
    }
    return chord;
}

std::unique_ptr<TabChord> chordPtr(const std::vector<int>& pitches, int kind = 0, int time = 0)
{
    auto chord = std::make_unique<TabChord>(chordOf(pitches));
    chord->kind = kind;
    chord->time = time;
    return chord;
}
} // namespace

TEST(ChordNaming, NamesRootAndQualityOfFullNames)
{
    struct Case
    {
        std::vector<int> pitches;
        const char* name;
        int root;
        int code;
    };
    const Case cases[] = {
        {{48, 52, 55}, "C", 0, 0},
        {{48, 52, 55, 59}, "Cmaj7", 0, 2},
        {{48, 52, 55, 58, 62}, "C9", 0, 3},
        {{48, 52, 55, 58}, "C7", 0, 1},
        {{48, 52, 55, 57, 62}, "C6-9", 0, 5}, // ties with Am7; the lower root wins
        {{48, 52, 55, 62}, "Cadd9", 0, 6},
        {{48, 50, 55}, "Csus2", 0, 7}, // ties with Gsus4
        {{48, 53, 55}, "Csus4", 0, 8},
        {{57, 60, 64}, "Am", 9, 10},
        {{48, 52, 55, 57}, "Am7", 9, 11}, // C6 scores 3, Am7 4
        {{48, 51, 55, 62}, "Cm9", 0, 13},
        {{47, 50, 53}, "Ddim", 2, 13},    // B, D and F all qualify as dim; D is the lowest class
        {{47, 50, 53, 57}, "Dm6", 2, 12}, // ties with B7b5
        {{48, 51, 54, 58}, "C7b5", 0, 15},
        {{48, 52, 56}, "Caug", 0, 14},
        {{50, 48}, "C", 0, 0},  // no candidate: the lowest note's class alone
        {{57, 48}, "C", 0, 0},  // C and A: no fifth above either, no candidate
        {{60, 63}, "C", 0, 10}, // no candidate, minor third above the lowest note
        {{64, 60}, "C", 0, 0},  // no candidate, major third above the lowest note
    };

    for (const Case& c : cases)
    {
        TabChord chord = chordOf(c.pitches);
        chord.chordName = 99;
        chord.barByte = 99;
        EXPECT_EQ(RootAnnotator::nameChord(chord, true), juce::String(c.name)) << c.name;
        EXPECT_EQ(chord.chordName, c.root) << c.name;
        EXPECT_EQ(chord.barByte, c.code) << c.name;
    }
}

TEST(ChordNaming, ShortNamesStopAfterTheThird)
{
    struct Case
    {
        std::vector<int> pitches;
        const char* name;
        int root;
        int code;
    };
    const Case cases[] = {
        {{48, 52, 55}, "C", 0, 0},
        {{48, 52, 55, 62}, "C", 0, 0},   // the ninth is not named; G with its fifth D only ties
        {{48, 52, 55, 59}, "Em", 4, 10}, // a minor triad inside outscores the major one
        {{57, 60, 64, 67}, "Am", 9, 10},
        {{48, 55}, "C", 0, 0},
        {{47, 50, 53}, "B", 11, 10}, // no fifth anywhere: the lowest note with its minor third
        {{48, 52, 56}, "C", 0, 0},
    };

    for (const Case& c : cases)
    {
        TabChord chord = chordOf(c.pitches);
        EXPECT_EQ(RootAnnotator::nameChord(chord, false), juce::String(c.name)) << c.name;
        EXPECT_EQ(chord.chordName, c.root) << c.name;
        EXPECT_EQ(chord.barByte, c.code) << c.name;
    }
}

TEST(ChordNaming, UsesTheChordsTuningAndCapo)
{
    // Open strings D A D G B E with capo 2: string 0 fret 0 sounds 40, string 1 fret 2 sounds 49 and
    // string 2 fret 2 sounds 54.
    TabChord chord;
    chord.tuning = Tuning({38, 45, 50, 55, 59, 64});
    chord.tuning.capo = 2;
    for (auto [s, f] : {std::pair<int, int>{0, 0}, {1, 2}, {2, 2}})
    {
        auto* note = new TabNote();
        note->stringIndex = (uint8_t)s;
        note->fret = (uint8_t)f;
        chord.notes.add(note);
    }
    // E, C# and F#: F# has its fifth C# and no third, second or fourth, so it is named alone; C# and E
    // have no fifth and too few of the diminished intervals.
    EXPECT_EQ(RootAnnotator::nameChord(chord, true), juce::String("F#"));
    EXPECT_EQ(chord.chordName, 6);
}

TEST(ChordNaming, PitchClassNamesAndIntervalTests)
{
    const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(pitchClassName(i), juce::String(names[i]));
    EXPECT_EQ(pitchClassName(-1), juce::String("?"));
    EXPECT_EQ(pitchClassName(12), juce::String("?"));

    const TabChord c7 = chordOf({48, 52, 55, 58});
    EXPECT_TRUE(containsPitch(c7, 52, true));
    EXPECT_FALSE(containsPitch(c7, 64, true));
    EXPECT_TRUE(containsPitch(c7, 64, false));
    EXPECT_TRUE(hasMajorThird(c7, 0));
    EXPECT_FALSE(hasMinorThird(c7, 0));
    EXPECT_TRUE(hasFifth(c7, 0));
    EXPECT_TRUE(hasMinorSeventh(c7, 0));
    EXPECT_FALSE(hasSecond(c7, 0));
    EXPECT_FALSE(hasFourth(c7, 0));
    EXPECT_TRUE(hasMinorThird(c7, 4));   // G above E
    EXPECT_TRUE(hasInterval(c7, 10, 2)); // C above A#
}

TEST(ChordNaming, VoteRootWeighsTheFirstNote)
{
    struct Case
    {
        std::vector<int> pitches;
        int root;
        int quality;
    };
    const Case cases[] = {
        {{48, 52, 55}, 0, 0},     // C major from its root
        {{55, 60, 64}, 0, 0},     // second inversion: the fourth above G hands the vote to C
        {{57, 60, 64}, 9, 1},     // A minor
        {{52, 55, 59, 62}, 4, 1}, // E G B D: E minor
        {{53}, 53, 0},            // a single note answers its whole pitch
    };

    for (const Case& c : cases)
    {
        TabChord chord = chordOf(c.pitches);
        EXPECT_EQ(voteRoot(chord), c.root);
        EXPECT_EQ(chord.chordName, c.root);
        EXPECT_EQ(chord.barByte, c.quality);
    }

    TabChord empty;
    empty.chordName = 7;
    EXPECT_EQ(voteRoot(empty), 0);
    EXPECT_EQ(empty.chordName, 7);

    TabChord crowded = chordOf({40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52});
    crowded.chordName = 7;
    EXPECT_EQ(voteRoot(crowded), 0);
    EXPECT_EQ(crowded.chordName, 7);
}

TEST(KeyDetection, ScoresOfAMajorTriadAndTheChosenKey)
{
    Track track;
    track.addChord(chordPtr({}, Track::barChord, 0));
    track.addChord(chordPtr({48}, 0, 10));
    track.addChord(chordPtr({52}, 0, 20));
    track.addChord(chordPtr({55}, 0, 30));
    track.addChord(chordPtr({}, Track::barChord, 40));

    const auto histogram = Track::pitchClassHistogram(track);
    EXPECT_EQ(histogram, (std::array<int, 12>{1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}));

    const auto scores = majorKeyScores(histogram);
    EXPECT_NEAR(scores[0], 2.133, 1e-9);
    EXPECT_NEAR(scores[5], 1.603, 1e-9);
    EXPECT_NEAR(scores[7], 1.574, 1e-9);
    for (int t = 1; t < 12; ++t)
        EXPECT_LT(scores[(size_t)t], scores[0]) << t;

    EXPECT_TRUE(Track::detectKey(track));
    EXPECT_EQ(track.getChord(0)->key, 0);
    EXPECT_EQ(track.getChord(4)->key, 0);
    EXPECT_EQ(track.getChord(1)->key, 255) << "only bar chords take the key";
}

TEST(KeyDetection, PicksTheTonicOfAScaleAndZeroWithoutNotes)
{
    Track gMajor;
    gMajor.addChord(chordPtr({}, Track::barChord, 0));
    int time = 1;
    for (int p : {55, 57, 59, 60, 62, 64, 66, 67, 67, 62})
        gMajor.addChord(chordPtr({p}, 0, time++));
    EXPECT_TRUE(Track::detectKey(gMajor));
    EXPECT_EQ(gMajor.getChord(0)->key, 7);

    Track silent;
    silent.addChord(chordPtr({}, Track::barChord, 0));
    silent.addChord(chordPtr({}, 0, 5));
    EXPECT_TRUE(Track::detectKey(silent));
    EXPECT_EQ(silent.getChord(0)->key, 0);
}

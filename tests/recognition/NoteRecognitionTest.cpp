/*
 * Runs synthetic single-note and chord spectra through both passes and checks which notes are
 * named. Single notes span MIDI 40 to 84 in three timbres, each with its own inharmonicity and
 * harmonic amplitudes, over a faint floor. Chords are triads of equal loudness, and a last test
 * caps both passes at one note.
 */
#include "HarmonicPassFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct Timbre
{
    const char* name;
    double inharmonicity;
    std::vector<float> amplitudes; // harmonics 1..12
};

// Each timbre stresses a different octave or fifth confusion: a weak fundamental below louder
// second and third harmonics, or loud odd harmonics.
const Timbre timbres[] = {
    {"falling 1/k", 0.0001, {40, 20, 13.3f, 10, 8, 6.7f, 5.7f, 5, 4.4f, 4, 3.6f, 3.3f}},
    {"weak fundamental, stiff string", 0.0004, {12, 30, 24, 18, 14, 10, 8, 6, 5, 4, 3, 2}},
    {"strong odd harmonics", 0.0, {30, 8, 25, 6, 18, 4, 12, 3, 8, 2, 5, 1}},
};

TEST(NoteRecognition, SingleNotesAreNamedWithoutOctaveOrFifthErrors)
{
    HarmonicPasses passes;
    for (const Timbre& timbre : timbres)
        for (int note = 40; note <= 84; ++note)
        {
            HarmonicSpectrum s;
            // With an amplitude list given, the first-harmonic argument of 0 is never used.
            s.note(note, 0.0f, 12, timbre.inharmonicity, timbre.amplitudes).floor(0.01f);
            SCOPED_TRACE(std::string(timbre.name) + ", note " + std::to_string(note));

            // The LogPeak pass must name exactly the played note and nothing else.
            EXPECT_EQ(std::vector<int>{note}, HarmonicPasses::notesOf(passes.logPeak(s)));

            // The confirming pass has no interval test and a low bar: it may add further notes
            // that share the played note's harmonics, but the played note comes first.
            const std::vector<int> confirmed = HarmonicPasses::notesOf(passes.peak(s));
            ASSERT_FALSE(confirmed.empty());
            EXPECT_EQ(note, confirmed.front());
        }
}

TEST(NoteRecognition, ChordsAreNamedNoteByNote)
{
    const std::vector<std::vector<int>> chords = {{48, 52, 55}, {45, 52, 57}, {40, 47, 52}, {55, 59, 62},
                                                  {60, 64, 67}, {50, 57, 62}, {43, 47, 50}};
    HarmonicPasses passes;
    for (const auto& chord : chords)
    {
        HarmonicSpectrum s;
        for (int note : chord)
            s.note(note, 40.0f, 12, 0.0001);
        s.floor(0.01f);

        std::vector<int> found = HarmonicPasses::notesOf(passes.logPeak(s));
        // Sorted because the result order is not tied to pitch, while each chord is listed from
        // low to high.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(chord, found) << "chord from " << chord[0];
    }
}

TEST(NoteRecognition, MonophonicPassesNameOneNote)
{
    HarmonicPasses passes;
    HarmonicSpectrum s;
    s.note(48, 40.0f).note(52, 40.0f).note(55, 40.0f).floor(0.01f);
    // A maxNotes of 1 limits each pass to a single candidate even with three notes sounding.
    EXPECT_EQ(1u, passes.logPeak(s, 1).candidates.size());
    EXPECT_EQ(1u, passes.peak(s, 1).candidates.size());
}
} // namespace

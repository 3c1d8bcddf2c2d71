/*
 * Tests HarmonicAnalyser's combination search over candidates built by hand. SearchFixture fills
 * the analyser's candidate list from names and per-region amplitudes, ranks it, then runs
 * searchCombination, which fills a combination record and a selection. The selection maps back to
 * names through each candidate's note field, used here as an index. The cases check which notes
 * are chosen for their gain over the chord so far, the bars set by threshold and maxNotes, the cut
 * to twelve ranked candidates, and the record and strength functions.
 */
#include "recognition/HarmonicAnalyser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Candidates made by hand: a name and the amplitude each takes from its peak regions. They are
// ranked strongest first (stably) as the salience step ranks them.
struct SearchFixture
{
    struct Spec
    {
        std::string name;
        std::vector<std::pair<int, float>> hits; // label, amplitude, in harmonic order
    };

    // Strength is the sum of a candidate's amplitudes, so {{1, 4}, {2, 2}} has strength 6.
    // rankCandidates runs last because it orders the finished list.
    SearchFixture(const std::vector<Spec>& specs, int maxNotes, float threshold)
    {
        analyser->maxNotes = maxNotes;
        analyser->threshold = threshold;
        analyser->candidates.clear();
        for (const Spec& spec : specs)
        {
            HarmonicCandidate& c = analyser->candidates.append();
            for (float& a : c.peakAmplitude)
                a = 0.0f;
            c.strength = 0.0f;
            c.hitCount = 0;
            c.noteCount = 1;
            // An index into names, not a pitch, so search can report chosen candidates by name.
            c.note = int(names.size());
            for (const auto& [label, amplitude] : spec.hits)
            {
                c.hitPeaks[c.hitCount++] = label;
                c.peakAmplitude[label] = amplitude;
                c.strength += amplitude;
            }
            names.push_back(spec.name);
        }
        analyser->rankCandidates();
    }

    std::vector<std::string> search()
    {
        CandidateSelection chosen;
        analyser->searchCombination(*combination, chosen);
        std::vector<std::string> out;
        for (HarmonicCandidate* c : chosen)
            out.push_back(names[size_t(c->note)]);
        return out;
    }

    // Declared before analyser so the array exists when the analyser is constructed from it, since
    // members initialise in declaration order.
    float weights[128] = {};
    std::unique_ptr<HarmonicAnalyser> analyser = std::make_unique<HarmonicAnalyser>(weights);
    std::unique_ptr<HarmonicCandidate> combination = std::make_unique<HarmonicCandidate>();
    std::vector<std::string> names;
};

using Names = std::vector<std::string>;

TEST(CombinationSearch, ChoosesNotesByTheirGainOverTheChord)
{
    struct Case
    {
        const char* name;
        std::vector<SearchFixture::Spec> candidates;
        int maxNotes;
        float threshold;
        Names expected;
    };
    // In these cases the pair's bar is the strongest times one plus threshold: 10 * 1.2 = 12, so
    // B's 3 makes 13 and is kept, but 1.9 makes 11.9 and is not. With threshold 0.5 the pair needs
    // 10 * 1.5 = 15, and a third needs 1.25 times the pair: 15.1 * 1.25 = 18.875, passed by 18.9
    // but not by 18.8. The octave's regions are all weaker than the low note's, so it adds
    // nothing.
    const Case cases[] = {
        {"nothing to choose", {}, 5, 0.2f, {}},
        {"a lone candidate", {{"A", {{1, 4}}}}, 5, 0.2f, {"A"}},
        {"disjoint pair above the bar (13 > 12)", {{"A", {{1, 10}}}, {"B", {{2, 3}}}}, 5, 0.2f, {"A", "B"}},
        {"disjoint pair below the bar (11.9 < 12)", {{"A", {{1, 10}}}, {"B", {{2, 1.9f}}}}, 5, 0.2f, {"A"}},
        {"octave above inside the lower note's regions",
         {{"low", {{1, 5}, {2, 5}, {3, 5}}}, {"octave", {{2, 4}, {3, 4}}}},
         5,
         0.0f,
         {"low"}},
        {"onset bar: the pair needs 1.5 times the strongest",
         {{"A", {{1, 10}}}, {"B", {{2, 4.9f}}}},
         3,
         0.5f,
         {"A"}},
        {"onset bar: a third needs 1.25 times the pair",
         {{"A", {{1, 10}}}, {"B", {{2, 5.1f}}}, {"C", {{3, 3.7f}}}},
         3,
         0.5f,
         {"A", "B"}},
        {"onset bar: a third above 1.25 times the pair",
         {{"A", {{1, 10}}}, {"B", {{2, 5.1f}}}, {"C", {{3, 3.8f}}}},
         3,
         0.5f,
         {"A", "B", "C"}},
        {"threshold 0 admits any gain up to maxNotes",
         {{"A", {{1, 6}}},
          {"B", {{2, 5}}},
          {"C", {{3, 4}}},
          {"D", {{4, 3}}},
          {"E", {{5, 2}}},
          {"F", {{6, 1}}}},
         5,
         0.0f,
         {"A", "B", "C", "D", "E"}},
        {"maxNotes 1 takes the strongest alone", {{"A", {{1, 10}}}, {"B", {{2, 9}}}}, 1, 0.0f, {"A"}},
        {"maxNotes 2 stops at the pair",
         {{"A", {{1, 10}}}, {"B", {{2, 9}}}, {"C", {{3, 8}}}},
         2,
         0.0f,
         {"A", "B"}},
        {"the runner-up pair with its third beats the best pair with its third",
         {{"A", {{1, 10}}}, {"B", {{1, 3}, {2, 6}}}, {"E", {{2, 5}, {4, 2}}}, {"C", {{3, 4}, {4, 1.5f}}}},
         5,
         0.2f,
         {"A", "B", "C"}},
        {"no third note: levels four and five add none either",
         {{"A", {{1, 10}}}, {"B", {{2, 10}}}, {"C", {{3, 5}}}},
         5,
         0.6f,
         {"A", "B"}},
    };
    for (const Case& c : cases)
    {
        // A fresh fixture per case, so no candidates or record carry over.
        SearchFixture f(c.candidates, c.maxNotes, c.threshold);
        EXPECT_EQ(c.expected, f.search()) << c.name;
    }
}

TEST(CombinationSearch, OnlyTheFirstTwelveRankedCandidatesTakePart)
{
    // Twelve candidates share one region; a thirteenth, the weakest, would add a region of its
    // own but is cut with the ranked list.
    std::vector<SearchFixture::Spec> specs;
    for (int i = 0; i < 12; ++i)
        specs.push_back({"shared" + std::to_string(i), {{1, 10.0f - 0.1f * float(i)}}});
    specs.push_back({"own region", {{2, 5.0f}}});
    SearchFixture f(specs, 5, 0.0f);
    // The shared candidates add nothing over shared0 in region 1, and the own region, worth 5,
    // never takes part.
    EXPECT_EQ(Names{"shared0"}, f.search());
    EXPECT_EQ(12u, f.analyser->rankedCandidates.size());
}

TEST(CombinationSearch, CombinationRecords)
{
    // A and B overlap in region 2, where B's 3 beats A's 2, so the chord's strength is A's 10 plus
    // that 3 plus B's region 3 of 4, giving 17.
    SearchFixture f({{"A", {{1, 10}, {2, 2}}}, {"B", {{2, 3}, {3, 4}}}, {"C", {{5, 1}}}}, 5, 0.2f);
    f.search();
    const HarmonicCandidate& chord = *f.combination;
    EXPECT_EQ(2, chord.noteCount);
    EXPECT_EQ(10.0f + 3.0f + 4.0f, chord.strength);
    EXPECT_EQ(3.0f, chord.peakAmplitude[2]);
    EXPECT_EQ(0, chord.hitCount);
    EXPECT_EQ(0, chord.harmonicCount);
    EXPECT_EQ(0.0f, chord.fundamental);

    // A lone choice keeps the candidate's own strength and hit count, and an empty search still
    // leaves a record of one note with strength 0.
    SearchFixture lone({{"A", {{1, 10}, {2, 2}}}}, 5, 0.2f);
    lone.search();
    EXPECT_EQ(1, lone.combination->noteCount);
    EXPECT_EQ(12.0f, lone.combination->strength);
    EXPECT_EQ(2, lone.combination->hitCount);

    SearchFixture none({}, 5, 0.2f);
    none.search();
    EXPECT_EQ(0.0f, none.combination->strength);
    EXPECT_EQ(1, none.combination->noteCount);
}

TEST(CombinationSearch, CombinedStrengthCountsOnlyTheGain)
{
    SearchFixture f({{"base", {{1, 4}, {2, 2}}}, {"other", {{1, 3}, {2, 5}, {3, 1}, {3, 1}}}}, 5, 0.0f);
    const HarmonicCandidate& a = f.analyser->candidates[0];
    const HarmonicCandidate& b = f.analyser->candidates[1];
    // Region 1: 3 < 4 adds nothing; region 2: 5 - 2; region 3 (hit twice): 1 + 1.
    EXPECT_EQ(6.0f + 3.0f + 2.0f, HarmonicAnalyser::combinedStrength(a, b));

    auto merged = std::make_unique<HarmonicCandidate>();
    // The merge keeps the larger amplitude per region and counts region 3 once, giving 4 + 5 + 1 =
    // 10, while combinedStrength above counted both hits on it.
    HarmonicAnalyser::merge(*merged, a, b);
    EXPECT_EQ(4.0f, merged->peakAmplitude[1]);
    EXPECT_EQ(5.0f, merged->peakAmplitude[2]);
    EXPECT_EQ(1.0f, merged->peakAmplitude[3]);
    EXPECT_EQ(10.0f, merged->strength);
    EXPECT_EQ(2, merged->noteCount);
}
} // namespace

/*
 * Chooses up to maxNotes (at most five) ranked harmonic candidates whose combined peak amplitudes
 * explain the spectrum best. The candidates are ranked strongest first. searchTwoNotes finds the
 * best pair and a runner-up pair. searchThreeNotes tries a third note on both pairs, and the four-
 * and five-note stages each add one more note to the result. Each added note must raise the
 * strength by a threshold factor that shrinks at each stage. merge builds a combined candidate,
 * while combinedStrength scores a combination without building it.
 */
#include "recognition/HarmonicAnalyser.h"

HarmonicCandidate* HarmonicAnalyser::takeStrongest()
{
    // Trimming here discards the weaker candidates for every later stage as well, which bounds the
    // pair loop to about rankedLimit squared halves.
    if (rankedCandidates.size() > size_t(rankedLimit))
        rankedCandidates.resize(size_t(rankedLimit));
    return rankedCandidates.empty() ? nullptr : rankedCandidates.front();
}

void HarmonicAnalyser::merge(HarmonicCandidate& out, const HarmonicCandidate& a, const HarmonicCandidate& b)
{
    // out may be a itself: every entry is read before it is written.
    out.noteCount = a.noteCount + b.noteCount;
    // A merged candidate has no single pitch, so these fields are zeroed. Merged candidates are
    // only passed to combinedStrength as a, whose hitCount is never read.
    out.fundamental = 0.0f;
    out.pitch = 0.0f;
    out.note = 0;
    out.hitCount = 0;
    out.harmonicCount = 0;
    out.pitchClassNote = 0;
    float strength = 0.0f;
    for (int s = 0; s < labels; ++s)
    {
        const float x = a.peakAmplitude[s];
        const float y = b.peakAmplitude[s];
        // Keeps the larger amplitude per label: 0.3 and 0.5 give 0.5.
        out.peakAmplitude[s] = y > x ? y : x;
        strength += out.peakAmplitude[s];
    }
    out.strength = strength;
}

float HarmonicAnalyser::combinedStrength(const HarmonicCandidate& a, const HarmonicCandidate& b)
{
    float strength = a.strength;
    // Only b's hit peaks count. Where a has 0 at a hit, b's amplitude is added whole; otherwise
    // only the excess is added. For example, a.strength 2.0, a hit with 0.4 against b's 0.6, and a
    // hit with 0 against b's 0.3 give 2.0 + 0.2 + 0.3 = 2.5.
    for (int i = 0; i < b.hitCount; ++i)
    {
        const int s = b.hitPeaks[i];
        const float x = b.peakAmplitude[s];
        const float y = a.peakAmplitude[s];
        if (y == 0.0f)
            strength += x;
        else if (x > y)
            strength += x - y;
    }
    return strength;
}

void HarmonicAnalyser::searchTwoNotes(CandidateSelection& chosen, CandidateSelection& runnerUp)
{
    HarmonicCandidate* best = takeStrongest();
    if (best == nullptr)
        return;
    if (maxNotes == 1)
    {
        chosen.push_back(best);
        return;
    }

    // A pair must beat the best single note by the factor threshold + 1; threshold 0.2 and
    // strength 5.0 give a bar of 6.0.
    float bar = (threshold + 1.0f) * best->strength;
    float second = 0.0f;
    HarmonicCandidate* bestPair[2] = {nullptr, nullptr};
    HarmonicCandidate* runnerUpPair[2] = {nullptr, nullptr};
    const size_t count = rankedCandidates.size();
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j)
        {
            HarmonicCandidate* a = rankedCandidates[i];
            HarmonicCandidate* b = rankedCandidates[j];
            if (a->strength + b->strength < bar)
                break; // the list is sorted: no later b reaches the bar
            const float s = combinedStrength(*a, *b);
            if (s > bar)
            {
                runnerUpPair[0] = bestPair[0];
                runnerUpPair[1] = bestPair[1];
                // The displaced pair becomes the runner-up. On the first find it is null, but
                // second still takes the initial bar, so a later runner-up must also clear that
                // bar.
                second = bar;
                bar = s;
                bestPair[0] = a;
                bestPair[1] = b;
            }
            else if (s > second)
            {
                runnerUpPair[0] = a;
                runnerUpPair[1] = b;
                second = s;
            }
        }

    // When no pair cleared the bar, the strongest single note stands alone.
    if (bestPair[0] == nullptr)
    {
        chosen.push_back(best);
        return;
    }
    chosen.push_back(bestPair[0]);
    chosen.push_back(bestPair[1]);
    if (runnerUpPair[0] != nullptr)
    {
        runnerUp.push_back(runnerUpPair[0]);
        runnerUp.push_back(runnerUpPair[1]);
    }
}

namespace
{
// The ranked candidate that raises base's strength above bar the most; bar is raised to its
// combined strength. Stops at the first candidate too weak to reach the bar on its own.
HarmonicCandidate* bestFurtherNote(const std::vector<HarmonicCandidate*>& ranked,
                                   const HarmonicCandidate& base, float& bar)
{
    const float need = bar - base.strength;
    HarmonicCandidate* further = nullptr;
    for (HarmonicCandidate* c : ranked)
    {
        if (c->strength < need)
            break;
        const float s = HarmonicAnalyser::combinedStrength(base, *c);
        if (s > bar)
        {
            further = c;
            bar = s;
        }
    }
    return further;
}
} // namespace

void HarmonicAnalyser::searchThreeNotes(HarmonicCandidate& result, CandidateSelection& chosen)
{
    CandidateSelection pair, runnerUp;
    searchTwoNotes(pair, runnerUp);

    if (pair.size() == 1)
    {
        chosen.push_back(pair[0]);
        result = *pair[0];
        return;
    }
    if (pair.empty())
    {
        // With nothing ranked, chosen stays empty and result is built by makeCandidate from zeros.
        makeCandidate(result, 0.0f, 0, 0.0f, 0.0f, 0);
        return;
    }

    // base aliases result, so the merged pair is already the answer if no third note is found.
    HarmonicCandidate& base = result;
    merge(base, *pair[0], *pair[1]);
    if (maxNotes < 3)
    {
        chosen.push_back(pair[0]);
        chosen.push_back(pair[1]);
        return;
    }

    // A third note needs threshold / 2 more; threshold 0.2 and base 6.0 give 6.6.
    float bar1 = (threshold * 0.5f + 1.0f) * base.strength;
    HarmonicCandidate* third1 = bestFurtherNote(rankedCandidates, base, bar1);

    if (runnerUp.size() == 2)
    {
        // The runner-up pair is merged into a separate member candidate, because result already
        // holds the best pair.
        HarmonicCandidate& base2 = *runnerUpCombination;
        merge(base2, *runnerUp[0], *runnerUp[1]);
        float bar2 = (threshold * 0.5f + 1.0f) * base2.strength;
        HarmonicCandidate* third2 = bestFurtherNote(rankedCandidates, base2, bar2);
        // bar1 ends either at the best pair's three-note strength or at its untouched initial bar,
        // so the runner-up pair wins only by beating that value.
        if (bar2 > bar1 && third2 != nullptr)
        {
            chosen.clear();
            chosen.push_back(runnerUp[0]);
            chosen.push_back(runnerUp[1]);
            chosen.push_back(third2);
            merge(result, base2, *third2);
            return;
        }
    }

    chosen.clear();
    chosen.push_back(pair[0]);
    chosen.push_back(pair[1]);
    // Without a third note, result stays the merged pair with its summed note count.
    if (third1 != nullptr)
    {
        chosen.push_back(third1);
        merge(result, base, *third1);
    }
}

void HarmonicAnalyser::searchFourNotes(HarmonicCandidate& result, CandidateSelection& chosen)
{
    searchThreeNotes(result, chosen);
    // A further note is only sought on a result of exactly three notes, so a search that found
    // fewer stops here.
    if (maxNotes < 4 || result.noteCount != 3)
        return;
    float bar = (threshold / 3.0f + 1.0f) * result.strength;
    if (HarmonicCandidate* fourth = bestFurtherNote(rankedCandidates, result, bar))
    {
        chosen.push_back(fourth);
        // Passing result as both out and a works because merge reads every entry before writing
        // it.
        merge(result, result, *fourth);
    }
}

void HarmonicAnalyser::searchCombination(HarmonicCandidate& result, CandidateSelection& chosen)
{
    searchFourNotes(result, chosen);
    if (maxNotes < 5 || result.noteCount != 4)
        return;
    // The fifth note uses the same threshold / 3 step as the fourth.
    float bar = (threshold / 3.0f + 1.0f) * result.strength;
    if (HarmonicCandidate* fifth = bestFurtherNote(rankedCandidates, result, bar))
    {
        chosen.push_back(fifth);
        merge(result, result, *fifth);
    }
}

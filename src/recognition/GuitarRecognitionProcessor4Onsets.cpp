/*
 * Picks onset note candidates for a frame and admits new note tracks. selectOnsetCandidates keeps
 * a main-filter candidate only if all of these hold: its salience rose over about 20 ms, its onset
 * mark is recent, its strengths pass thresholds scaled by the residual level, and the peak filter
 * confirms it. addNoteTrack appends a track, or on a strong onset replaces a decaying track that
 * collides with it. Both of its paths publish a hit level through relaxed atomic stores.
 */
#include "recognition/GuitarRecognitionProcessor4.h"
#include "recognition/StringAssigner.h"

#include <cmath>

void GuitarRecognitionProcessor4::selectOnsetCandidates(const FilterResult& peakResult,
                                                        const FilterResult& mainResult, const float* W,
                                                        std::vector<PitchCandidate>& out)
{
    // The salience history is compared across this many frames, the count framesFor gives for 20
    // ms.
    const int lag = framesFor(20.0f, framePeriodMs);
    const float rl = maxResidualLevel(mainResult);
    // A frame whose residual level is under 0.45 yields no onset candidates at all.
    if (rl < 0.45f)
        return;

    const int lowest = tuning.openNotes[0];
    for (const PitchCandidate& e : mainResult.candidates)
    {
        // Notes outside the 48-note window have no history row and cannot show a rise.
        const int row = e.note - lowest;
        if (row < 0 || row >= PitchHistorySet::rowCount || e.note >= noteCount)
            continue;
        const float now = noteSalienceHistory.back(row, 0);
        const float before = noteSalienceHistory.back(row, lag);
        // A rise is required: with now at 1.0, before must be under 0.9. The negated form also
        // rejects NaN.
        if (!(before < 0.9f * now))
            continue;

        if (!(onsetMarks[e.note].msSinceOnset < 16.0f))
            continue;

        // Both tests scale by rl squared. With rl 1.0 the onset strength must exceed 5 and the
        // candidate strength 3; with rl 2.0 the limits become 1.25 and 0.75.
        if (!(rl * onsetMarks[e.note].strength * rl > 5.0f) || !(e.strength * rl * rl > 3.0f))
            continue;
        bool confirmed = false;
        // The note must also appear among the peak filter's candidates, with rl squared times that
        // entry's strength above 1.
        for (const PitchCandidate& p : peakResult.candidates)
            if (p.note == e.note && rl * p.strength * rl > 1.0f)
                confirmed = true;
        if (!confirmed)
            continue;

        out.push_back(e);
        PitchCandidate& chosen = out.back();
        chosen.level = meanAtHarmonicBins(e, W);
        // The onset is strong only when the note is the strongest of its pitch class and its
        // strong onset mark is under 16 ms old.
        chosen.strongOnset = e.pitchClassNote == e.note && strongOnsetMarks[e.note].msSinceOnset < 16.0f;
    }
}

bool GuitarRecognitionProcessor4::addNoteTrack(const NoteTrack& t)
{
    // A finished track is never added.
    if (t.finished)
        return false;

    const float pitch = t.trackingPitch();
    NoteTrack* colliding = nullptr;
    // The first unfinished live track within 0.75 of the pitch, or with the same note, is the
    // collision.
    for (NoteTrack& q : liveTracks)
        if (!q.finished && (std::fabs(q.trackingPitch() - pitch) < 0.75f || q.record.note == t.record.note))
        {
            colliding = &q;
            break;
        }

    if (colliding != nullptr)
    {
        // A collision can only be resolved by replacing the old track on a strong onset. Otherwise
        // the new track is dropped.
        if (!t.strongOnset)
            return false;
        // Any live track, finished or not, near the pitch and younger than 100 ms blocks the
        // replacement.
        for (const NoteTrack& p : liveTracks)
            if (std::fabs(p.trackingPitch() - pitch) < 0.75f && p.ageMs(framePeriodMs) < 100.0f)
                return false;
        if (!colliding->decaying)
            return false;
        if (!(colliding->energyRatio(20, framePeriodMs) > 1.2f))
            return false;

        // The replacement keeps the old track's string, so strings are not reassigned on this
        // path.
        const int stringIndex = colliding->record.stringIndex;
        *colliding = t;
        colliding->record.stringIndex = stringIndex;
        setHitLevel(colliding->record.note, colliding->strength / 5.0f);
        return true;
    }

    // In monophonic mode every existing track is marked finished, not removed, before the new one
    // is appended.
    if (polyphony == 1)
        for (NoteTrack& q : liveTracks)
            q.finished = true;
    liveTracks.push_back(t);
    setHitLevel(t.record.note, t.strength / 5.0f);
    assignStrings();
    return true;
}

void GuitarRecognitionProcessor4::assignStrings()
{
    ::assignStrings(liveTracks);
}

void GuitarRecognitionProcessor4::setHitLevel(int note, float level)
{
    // hitLevel holds the latest hit of any note. The per-note slot is written only for notes 0 to
    // noteCount-1.
    hitLevel.store(level, std::memory_order_relaxed);
    if (note >= 0 && note < noteCount)
        noteHitLevels[note].store(level, std::memory_order_relaxed);
}

/*
 * Tests for SongFollowing. matchPlayedChords takes played chords one at a time from a callback and
 * matches each against a Track at the play time. Played notes that sound but go unmatched are
 * recorded in playedOnsets under that time. deliverPassedChords hands each chord on once the
 * position passes it, followTrack runs both steps, and clearPlayMarks removes match marks after a
 * position.
 */
#include "SongModelFixtures.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/SongFollowing.h"

#include <gtest/gtest.h>

#include <deque>

using namespace songtest;

namespace
{
// Feeds played chords in order: the callback from taker copies out the front chord and pops it,
// and returns false once the queue is empty, which ends the matching loop.
struct PlayedQueue
{
    std::deque<TabChord> chords;

    std::function<bool(TabChord&)> taker()
    {
        // The lambda captures this, so the queue must outlive every call of the returned callback.
        return [this](TabChord& out)
        {
            if (chords.empty())
                return false;
            out = chords.front();
            chords.pop_front();
            return true;
        };
    }
};
} // namespace

TEST(SongFollowing, PlayedChordsAreMatchedAtThePlayTime)
{
    Track track;
    // The track holds pitches 43 (string 0, fret 3) and 47 (string 1, fret 2), which are the same
    // pitches chordOfPitches builds below.
    track.addChord(notes(1000, {{0, 3}, {1, 2}}));
    AbsoluteMatcher matcher;
    MatchLists lists;
    TabChord latest;

    PlayedQueue queue;
    auto played = chordOfPitches({43, 47});
    played.time = 5; // replaced by the play time
    queue.chords.push_back(played);

    // The play time is 1100, 100 after the chord's time, and both notes still match.
    SongFollowing::matchPlayedChords(track, matcher, lists, latest, 1100, queue.taker());
    EXPECT_TRUE(queue.chords.empty());
    EXPECT_TRUE(isMatched(*track.getChord(0)->notes[0]));
    EXPECT_TRUE(isMatched(*track.getChord(0)->notes[1]));
    EXPECT_TRUE(track.playedOnsets.empty()) << "every played note was explained";
}

TEST(SongFollowing, UnmatchedSoundingNotesAreOnsets)
{
    struct Case
    {
        const char* name;
        std::vector<int> pitches;
        std::vector<int> velocities;
        bool onset;
    };
    // In the second case the unmatched 60 has velocity 0, so it is taken as a note-off and gives
    // no onset. In each case 43 matches the track note at 40 + 3.
    const Case cases[] = {
        {"a note the track does not hold", {43, 60}, {100, 100}, true},
        {"a note-off is no onset", {43, 60}, {100, 0}, false},
        {"nothing near in the track", {60}, {100}, true},
    };

    for (const auto& c : cases)
    {
        Track track;
        track.addChord(notes(1000, {{0, 3}}));
        AbsoluteMatcher matcher;
        MatchLists lists;
        TabChord latest;

        TabChord played;
        for (size_t i = 0; i < c.pitches.size(); ++i)
            played.notes.add(new TabNote(note(0, c.pitches[i] - 40, c.velocities[i])));
        PlayedQueue queue;
        queue.chords.push_back(played);

        SongFollowing::matchPlayedChords(track, matcher, lists, latest, 1000, queue.taker());
        EXPECT_EQ(track.playedOnsets.count(1000), c.onset ? 1u : 0u) << c.name;
    }
}

TEST(SongFollowing, EveryPlayedChordIsMatchedBeforeTheMatcherSteps)
{
    Track track;
    track.addChord(notes(1000, {{0, 0}, {1, 2}, {2, 2}}));

    // Wraps the real matcher so the test can see each played chord as matched and count the steps.
    struct RecordingMatcher : AbsoluteMatcher
    {
        std::vector<TabChord> seen;
        int match(Track& t, TabChord& played, TabChord& latest, MatchLists& lists) override
        {
            const int result = AbsoluteMatcher::match(t, played, latest, lists);
            seen.push_back(played);
            return result;
        }
        int steps = 0;
        void step(Track& t, int time, MatchLists& lists) override
        {
            ++steps;
            AbsoluteMatcher::step(t, time, lists);
        }
    } matcher;

    MatchLists lists;
    TabChord latest;
    PlayedQueue queue;
    // These pitches are the ones the track chord holds on strings 0 to 2, though here they are
    // placed on one string.
    TabChord played; // 40, 47, 52 on string 0
    for (int fret : {0, 7, 12})
        played.notes.add(new TabNote(note(0, fret)));
    queue.chords.push_back(played);
    queue.chords.push_back(chordOfPitches({70}));

    SongFollowing::matchPlayedChords(track, matcher, lists, latest, 1000, queue.taker());
    // The matcher steps only after the taker returns false, so both chords are matched first.
    EXPECT_EQ(matcher.steps, 1) << "one matcher step after the queue is empty";
    ASSERT_EQ(matcher.seen.size(), 2u);
    EXPECT_EQ(matcher.seen[0].time, 1000);
    EXPECT_EQ(matcher.seen[1].time, 1000);
    EXPECT_EQ(lists.matchedChords.size(), 1u);
    // Onsets are keyed by the play time, not by a chord's own time.
    EXPECT_EQ(track.playedOnsets, (std::set<int>{1000})) << "70 is not in the track";
}

TEST(SongFollowing, DeliversEachChordOnceWhenItsTimeHasCome)
{
    Track track;
    for (int time : {0, 100, 200, 300})
        track.addChord(notes(time));

    std::vector<int> delivered;
    const auto deliver = [&delivered](const TabChord& c)
    {
        delivered.push_back(c.time);
    };
    // Each call delivers the chords with last < time <= position and then sets last to the
    // position. Starting at the minimum lets the chord at 0 through on the first call.
    int last = std::numeric_limits<int>::min();

    SongFollowing::deliverPassedChords(track, last, 100, deliver);
    EXPECT_EQ(delivered, (std::vector<int>{0, 100}));
    SongFollowing::deliverPassedChords(track, last, 150, deliver);
    EXPECT_EQ(delivered.size(), 2u);
    SongFollowing::deliverPassedChords(track, last, 1000, deliver);
    EXPECT_EQ(delivered, (std::vector<int>{0, 100, 200, 300}));
    EXPECT_EQ(last, 1000);

    // After a jump back, chords are delivered again from the new position on.
    SongFollowing::deliverPassedChords(track, last, 50, deliver);
    // The call at 50 delivers nothing but moves last back to 50, so this call delivers 100 and 200
    // again.
    SongFollowing::deliverPassedChords(track, last, 250, deliver);
    EXPECT_EQ(delivered, (std::vector<int>{0, 100, 200, 300, 100, 200}));
}

TEST(SongFollowing, FollowTrackRoundsThePlayPosition)
{
    Track track;
    track.addChord(notes(1000, {{0, 3}}));
    AbsoluteMatcher matcher;
    MatchLists lists;
    TabChord latest;
    PlayedQueue queue;
    queue.chords.push_back(chordOfPitches({60}));
    int last = 0;
    std::vector<int> delivered;

    // The position 999.5 is rounded to 1000, so the onset is keyed at 1000 and the chord at 1000
    // is delivered, since 0 < 1000 <= 1000.
    SongFollowing::followTrack(track, matcher, lists, latest, 999.5, queue.taker(), last,
                               [&delivered](const TabChord& c) { delivered.push_back(c.time); });
    EXPECT_EQ(track.playedOnsets, (std::set<int>{1000}));
    EXPECT_EQ(delivered, (std::vector<int>{1000}));
}

TEST(SongFollowing, ClearPlayMarksAfterAPosition)
{
    Track track;
    for (int time : {0, 100, 200})
    {
        track.addChord(notes(time, {{0, 1}, {1, 1}}));
        for (auto* n : track.getChord(track.getNumChords() - 1)->notes)
            markMatched(*n);
    }

    // Only chords after 100 lose their marks; the chord at 100 keeps them.
    SongFollowing::clearPlayMarks(track, 100);
    EXPECT_TRUE(isEmptyOrMarked(*track.getChord(1)));
    EXPECT_FALSE(isMatched(*track.getChord(2)->notes[0]));
    EXPECT_FALSE(isMatched(*track.getChord(2)->notes[1]));

    // The lowest int64_t position clears marks on every chord, the one at 0 included.
    SongFollowing::clearPlayMarks(track, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(isMatched(*track.getChord(0)->notes[0]));
}

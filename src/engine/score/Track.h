#pragma once

#include "engine/score/SongSampleBank.h"
#include "recognition/TabChord.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

class Song;

// One part of a song: a time-ordered list of tablature chords under a tuning. Chords of kind 1 start a
// bar (their time is the bar's start), kind 0 chords hold notes, kind 2 chords extend ties; a non-bar
// chord's value is its position within its bar (0 at the bar's start, 1 at the next bar).
//
// Threading: the score model is built and used on one thread (the message thread); nothing here locks.
class Track : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Track>;

    enum ChordKind
    {
        noteChord = 0,
        barChord = 1,
        tieChord = 2,
        positionChord = 3,
    };

    // Bar times saved by a pin, per track and chord index, to be written back by its undo.
    using SavedTimes = std::map<Track*, std::map<int, int>>;

    // For each MIDI note, the velocities it is played at and the longest sounding length at each.
    using NoteUsage = std::map<int, std::map<int, int>>;

    class PinCommand;

    Track();
    ~Track() override;

    int getNumChords() const { return (int)chords.size(); }
    TabChord* getChord(int index) const;

    // Inserts the chord after every chord whose time is at or before its time.
    void addChord(std::unique_ptr<TabChord> chord);

    // Adds the chords as if each were added in turn with addChord, in one pass.
    void addChords(std::vector<std::unique_ptr<TabChord>> newChords);

    // The first chord in [start, end] at or after the time whose kind is selected (bars: kind 1,
    // notes: kind 0, ties: kind 2); -1 when there is none.
    int findChordFrom(int time, int start, int end, bool bars, bool notes, bool ties) const;

    // Index of the bar chord in force at the time, -1 before the first bar.
    int findMeasureAt(int time) const;

    // Length in milliseconds of the bar that holds the chord.
    int getMeasureLength(int index) const;

    // Places every non-bar chord at its relative position within its bar.
    void updateTimesFromMeasures();

    // Whether the bars that hold chords i and j have the same notes chord by chord (trailing chords
    // without notes aside).
    bool measuresEqual(int i, int j) const;

    // Rebuilds the position chords: one kind-3 chord per run of chords sharing a hand-position index,
    // holding every distinct (string, fret) of the run.
    void buildPositionChords();
    int getNumPositionChords() const { return (int)positionChords.size(); }
    const TabChord* getPositionChord(int index) const;

    void collectNoteUsage(NoteUsage& usage) const;

    // Brings the bar index back in step after chord or bar times were changed directly.
    void rebuildBarIndex();

    // Score following: the track's chords of kinds 0 to 2 whose time lies in [from, to], in order.
    void collectChordsInRange(int from, int to, std::vector<TabChord*>& list) const;

    // Turns played onsets that no chord explains into an onset chord; see ScoreMatcher.
    bool matchOnset(TabChord& onset, int time);

    // Bar pinning: moves the bar with the same number as the bar chord at index in every track of the song.
    bool setBarTimeInAllTracks(int index, int time, SavedTimes& saved);
    bool setBarTimeInAllTracks(int index, float time, SavedTimes& saved);

    // The index of the n-th bar chord (from 0), or -1; the ordinal of the bar chord at an index, or -1.
    int findBarChord(int n) const;
    int barOrdinalOf(int index) const;

    // How long a note at chord index sounds, following its ties.
    static int getChordDuration(const TabNote& note, const Track& track, int index);

    // Bars that repeat: chord index of a bar to the set of chord indexes of the bars equal to it.
    static void findRepeatedBars(const Track& track, std::map<int, std::set<int>>& result);

    // Annotation and key detection, defined with the annotators.
    bool annotate();
    static std::array<int, 12> pitchClassHistogram(const Track& track);
    static bool detectKey(Track& track);

    Song* song = nullptr; // the owning song, set when the song takes the track
    juce::String name;
    std::array<int16_t, 9> settings{{0, 0, 25, 127, 64, 0, 0, 0, 0}};
    std::array<bool, 2> flags{{false, false}};
    std::map<int, std::map<int, uint8_t>> chordMarks; // chord time -> mark kind 0 ... 5 -> value
    juce::String secondText;
    Tuning tuning;
    std::set<int> playedOnsets; // onsets heard from the player, in milliseconds
    int lastMatchedOnset = 0;
    SongSampleBank::Ptr sampleBank;

private:
    std::vector<std::unique_ptr<TabChord>> chords;
    std::vector<std::unique_ptr<TabChord>> positionChords;
    std::map<int, int> barIndex; // bar start time -> chord index of the bar

    int findChordInRange(int time, int start, int end, bool bars, bool notes, bool ties) const;
    int barStartAtOrBefore(int index) const;
    void setChordTime(int index, int time);

    JUCE_DECLARE_NON_COPYABLE(Track)
};

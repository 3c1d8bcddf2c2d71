#pragma once

#include "engine/score/Song.h"

#include <initializer_list>
#include <memory>

// Small builders for tablature chords, tracks and songs in tests.
namespace songtest
{
inline TabNote note(int stringIndex, int fret, int velocity = 100)
{
    TabNote n;
    n.stringIndex = (uint8_t)stringIndex;
    n.fret = (uint8_t)fret;
    n.velocity = (uint8_t)velocity;
    return n;
}

struct Place
{
    int stringIndex;
    int fret;
};

inline std::unique_ptr<TabChord> chord(int kind, int time, std::initializer_list<Place> places = {},
                                       float value = 0.0f)
{
    auto c = std::make_unique<TabChord>();
    c->kind = kind;
    c->time = time;
    c->value = value;
    for (const auto& p : places)
        c->notes.add(new TabNote(note(p.stringIndex, p.fret)));
    return c;
}

inline std::unique_ptr<TabChord> bar(int time)
{
    return chord(Track::barChord, time);
}

inline std::unique_ptr<TabChord> notes(int time, std::initializer_list<Place> places = {}, float value = 0.0f)
{
    return chord(Track::noteChord, time, places, value);
}

// A chord of the default tuning whose notes sound the given MIDI pitches, each on the highest string whose
// open note is at or below it (string 0 for lower pitches).
inline TabChord chordOfPitches(std::initializer_list<int> pitches)
{
    TabChord c;
    for (int pitch : pitches)
    {
        int stringIndex = 0;
        for (int s = 5; s >= 0; --s)
        {
            if (c.tuning.openNotes[s] <= pitch)
            {
                stringIndex = s;
                break;
            }
        }
        c.notes.add(new TabNote(note(stringIndex, pitch - c.tuning.openNotes[stringIndex])));
    }
    return c;
}

// A track of bars at the given times, each followed by one note chord at the bar's middle.
inline Track::Ptr trackWithBars(std::initializer_list<int> barTimes)
{
    Track::Ptr track = new Track();
    std::vector<int> times(barTimes);
    for (size_t i = 0; i < times.size(); ++i)
    {
        track->addChord(bar(times[i]));
        const int next = i + 1 < times.size() ? times[i + 1] : times[i] + 2000;
        track->addChord(notes((times[i] + next) / 2, {{0, 3}}, 0.5f));
    }
    return track;
}

inline std::vector<int> barTimesOf(const Track& track)
{
    std::vector<int> times;
    for (int i = 0; i < track.getNumChords(); ++i)
        if (track.getChord(i)->kind == Track::barChord)
            times.push_back(track.getChord(i)->time);
    return times;
}

inline std::vector<int> chordTimesOf(const Track& track)
{
    std::vector<int> times;
    for (int i = 0; i < track.getNumChords(); ++i)
        times.push_back(track.getChord(i)->time);
    return times;
}
} // namespace songtest

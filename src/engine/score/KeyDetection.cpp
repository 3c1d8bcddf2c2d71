// The key of a track: its pitch-class histogram matched against the major-key profile.

#include "engine/score/KeyDetection.h"

#include "engine/score/ChordNotes.h"
#include "engine/score/Track.h"

#include <cmath>

namespace
{
// Weight of each interval above the tonic in a major key.
constexpr double majorKeyProfile[12] = {0.748, 0.060, 0.488, 0.082, 0.670, 0.460,
                                        0.096, 0.715, 0.104, 0.366, 0.057, 0.400};
} // namespace

std::array<double, 12> majorKeyScores(const std::array<int, 12>& histogram)
{
    std::array<double, 12> scores{};
    // For tonic t, the profile weight of interval k scores pitch class (t + k) % 12, and the
    // square root damps frequent ones. A histogram holding only 4 Cs gives tonic 0 a score of 2 ×
    // 0.748 = 1.496 and tonic 5 a score of 2 × 0.715 = 1.43.
    for (int tonic = 0; tonic < 12; ++tonic)
        for (int k = 0; k < 12; ++k)
            scores[(size_t)tonic] +=
                std::sqrt((double)histogram[(size_t)((tonic + k) % 12)]) * majorKeyProfile[k];
    return scores;
}

std::array<int, 12> Track::pitchClassHistogram(const Track& track)
{
    std::array<int, 12> histogram{};
    for (int i = 0; i < track.getNumChords(); ++i)
    {
        const TabChord& chord = *track.getChord(i);
        // Every note counts once, pitched under its own chord's tuning.
        for (const auto* note : chord.notes)
            ++histogram[(size_t)(pitchOfNote(chord.tuning, *note) % 12)];
    }
    return histogram;
}

bool Track::detectKey(Track& track)
{
    const std::array<double, 12> scores = majorKeyScores(pitchClassHistogram(track));

    // Strictly greater keeps the lowest of equal tonics, so a track without notes, all scores 0,
    // gets key 0.
    int key = 0;
    for (int tonic = 1; tonic < 12; ++tonic)
        if (scores[(size_t)tonic] > scores[(size_t)key])
            key = tonic;

    for (int i = 0; i < track.getNumChords(); ++i)
    {
        TabChord& chord = *track.getChord(i);
        // Only bar chords receive the key.
        if (chord.kind == barChord)
            chord.key = (uint8_t)key;
    }
    return true;
}

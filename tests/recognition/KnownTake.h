#pragma once

#include "recognition/GuitarAudioFixture.h"

#include <cmath>
#include <string>
#include <vector>

// A guitar take whose notes are known, how well a run found them, and whether two runs found the same
// notes. Every way in (the recogniser, the player, the plug-in, the tool) is held to the same take.
namespace known_take
{
struct KnownNote
{
    double start, end; // seconds
    int note;
};

// Plucks, a dyad, two strums and a quick run, on Karplus-Strong strings each damped before the next.
inline std::vector<KnownNote> notes()
{
    std::vector<KnownNote> take{{0.2, 0.9, 45}, {1.0, 1.6, 52}, {1.8, 2.6, 48}, {1.8, 2.6, 55}};
    const int major[] = {40, 47, 52, 56, 59, 64};
    for (int s = 0; s < 6; ++s)
        take.push_back({2.8 + 0.018 * s, 3.9, major[s]});
    const int minor[] = {45, 52, 57, 60, 64};
    for (int s = 0; s < 5; ++s)
        take.push_back({4.1 + 0.015 * s, 5.2, minor[s]});
    const int run[] = {57, 59, 60};
    for (int i = 0; i < 3; ++i)
        take.push_back({5.4 + 0.3 * i, 5.65 + 0.3 * i, run[i]});
    return take;
}

constexpr double seconds = 6.6;

inline std::vector<float> render(double rate)
{
    std::vector<float> audio((size_t)(rate * seconds), 0.0f);
    unsigned seed = 1;
    for (const KnownNote& n : notes())
        guitar_audio::addKarplusStrong(audio, rate, n.start, n.note, 0.15, n.end, seed++);
    return audio;
}

struct TimedNote
{
    double seconds;
    int note;
    bool on;
};

inline std::vector<TimedNote> timedNotes(const std::vector<RecognisedMessage>& messages)
{
    std::vector<TimedNote> out;
    for (const RecognisedMessage& m : messages)
        if (m.message.isNoteOnOrOff())
            out.push_back({m.timeMs / 1000.0, m.message.getNoteNumber(), m.message.isNoteOn()});
    return out;
}

struct Accuracy
{
    double recall, precision;
};

// A note found counts when a known note of its pitch began at most 50 ms after or 150 ms before it,
// and no earlier find took that note.
inline Accuracy accuracyOf(const std::vector<TimedNote>& found)
{
    const auto truth = notes();
    std::vector<bool> taken(truth.size(), false);
    int ons = 0, hits = 0;
    for (const TimedNote& f : found)
    {
        if (!f.on)
            continue;
        ++ons;
        for (size_t i = 0; i < truth.size(); ++i)
            if (!taken[i] && truth[i].note == f.note && f.seconds > truth[i].start - 0.05 &&
                f.seconds < truth[i].start + 0.15)
            {
                taken[i] = true;
                ++hits;
                break;
            }
    }
    return {(double)hits / (double)truth.size(), ons > 0 ? (double)hits / ons : 0.0};
}

inline std::string describe(const TimedNote& n)
{
    return std::string(n.on ? "on " : "off ") + std::to_string(n.note) + " at " + std::to_string(n.seconds);
}

// Empty when found holds the notes of reference in the same order, each less than tolerance seconds
// away; otherwise the first difference.
inline std::string differenceOf(const std::vector<TimedNote>& reference, const std::vector<TimedNote>& found,
                                double tolerance)
{
    for (size_t i = 0; i < reference.size() || i < found.size(); ++i)
    {
        if (i >= found.size())
            return "missing " + describe(reference[i]);
        if (i >= reference.size())
            return "extra " + describe(found[i]);
        const TimedNote &a = reference[i], &b = found[i];
        if (a.note != b.note || a.on != b.on || std::fabs(a.seconds - b.seconds) >= tolerance)
            return "expected " + describe(a) + ", found " + describe(b);
    }
    return {};
}
} // namespace known_take

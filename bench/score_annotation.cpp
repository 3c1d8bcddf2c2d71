// Cost of annotating a track: hand positions and fingers by best-first search, and chord names.
#include "engine/score/FingerAnnotator.h"
#include "engine/score/GlobalGripAnnotator.h"
#include "engine/score/RootAnnotator.h"
#include "engine/score/SongModelFixtures.h"
#include "engine/score/Track.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// A strummed track: four-chord progressions in open and barre positions, with rests between bars.
void fillTrack(Track& track, int chordCount)
{
    // One fret per string for each shape, where -1 leaves that string unplayed.
    static const int shapes[][6] = {
        {-1, 3, 2, 0, 1, 0},  // C
        {3, 2, 0, 0, 0, 3},   // G
        {-1, 0, 2, 2, 1, 0},  // Am
        {1, 3, 3, 2, 1, 1},   // F
        {5, 7, 7, 5, 5, 5},   // Am at the fifth fret
        {-1, -1, 0, 2, 3, 2}, // D
    };
    // The fixed seed makes every run build the same sequence of shapes.
    std::mt19937 random(42);
    for (int i = 0; i < chordCount; ++i)
    {
        auto chord = songtest::notes(i * 250);
        // Every ninth chord (i = 8, 17, 26, …) gets no notes and stands as the rest between bars.
        // Chords start 250 apart.
        if (i % 9 != 8)
        {
            const int* shape = shapes[random() % 6];
            for (int s = 0; s < 6; ++s)
                if (shape[s] >= 0)
                    chord->notes.add(new TabNote(songtest::note(s, shape[s], 90)));
        }
        track.addChord(std::move(chord));
    }
}

// A melody of single notes that mostly stays within one hand position: the widest search.
void fillMelody(Track& track, int noteCount)
{
    std::mt19937 random(7);
    for (int i = 0; i < noteCount; ++i)
    {
        auto chord = songtest::notes(i * 125);
        const int stringIndex = (int)(random() % 6);
        // Frets 5 to 8 for notes 0 to 63, then 12 to 15 for notes 64 to 127, and so on
        // alternating. For example, i = 70 gives 70 / 64 % 2 = 1, which adds 7.
        const int fret = (int)(5 + random() % 4 + (i / 64 % 2) * 7);
        chord->notes.add(new TabNote(songtest::note(stringIndex, fret, 90)));
        track.addChord(std::move(chord));
    }
}

void BM_GripPositionsMelody(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Only the track's construction is paused. The annotator's construction and annotate run
        // inside the timed part.
        state.PauseTiming();
        Track track;
        fillMelody(track, (int)state.range(0));
        state.ResumeTiming();
        GlobalGripAnnotator grips;
        benchmark::DoNotOptimize(grips.annotate(track, false));
    }
}
BENCHMARK(BM_GripPositionsMelody)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_GripPositions(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Track track;
        fillTrack(track, (int)state.range(0));
        state.ResumeTiming();
        GlobalGripAnnotator grips;
        benchmark::DoNotOptimize(grips.annotate(track, false));
    }
}
BENCHMARK(BM_GripPositions)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_Fingers(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Track track;
        fillTrack(track, (int)state.range(0));
        // The grip pass runs while timing is paused, so only the finger pass is measured, on a
        // track that already has its positions.
        GlobalGripAnnotator grips;
        grips.annotate(track, false);
        state.ResumeTiming();
        FingerAnnotator fingers;
        benchmark::DoNotOptimize(fingers.annotate(track, false));
    }
}
BENCHMARK(BM_Fingers)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_NameChord(benchmark::State& state)
{
    TabChord chord;
    // Strings 1 to 5 at frets 3, 2, 0, 1, 0 match the C row of fillTrack's shapes with string 0
    // left out.
    for (auto [s, f] : {std::pair<int, int>{1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}})
    {
        auto* note = new TabNote();
        note->stringIndex = (uint8_t)s;
        note->fret = (uint8_t)f;
        chord.notes.add(note);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RootAnnotator::nameChord(chord, true));
}
BENCHMARK(BM_NameChord);
} // namespace

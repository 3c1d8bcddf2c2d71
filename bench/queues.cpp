// Cost of moving items through the lock-free queue and of rendering a frame's MIDI, the per-block work
// that the audio thread does besides the spectral analysis.
#include "core/LockFreeQueue.h"
#include "recognition/NoteState.h"
#include "recognition/TabChord.h"

#include <benchmark/benchmark.h>

namespace
{
TabChord chordOf(int numNotes)
{
    TabChord chord;
    for (int i = 0; i < numNotes; ++i)
    {
        auto* note = chord.notes.add(new TabNote());
        note->fret = (uint8_t)i;
        note->kind = 4;
    }
    return chord;
}

void pushAndPopChord(benchmark::State& state)
{
    // Each iteration pushes one chord and pops it straight back, so the queue holds at most one
    // item and the 100-slot capacity is never reached. Arg(0) copies an empty chord, while Arg(6)
    // copies a chord of six notes.
    LockFreeQueue<TabChord, 100> queue;
    const TabChord chord = chordOf((int)state.range(0));
    TabChord out;
    for (auto _ : state)
    {
        queue.push(chord);
        queue.pop(out);
        benchmark::DoNotOptimize(out.notes.size());
    }
}
BENCHMARK(pushAndPopChord)->Arg(0)->Arg(6);

void forcePushIntoFullQueue(benchmark::State& state)
{
    LockFreeQueue<TabChord, 100> queue;
    const TabChord chord = chordOf(6);
    // Pushes until push returns false, so every timed forcePush below meets a full queue.
    while (queue.push(chord))
    {
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.forcePush(chord));
}
BENCHMARK(forcePushIntoFullQueue);

void renderSixNotes(benchmark::State& state)
{
    NoteState frame;
    for (int i = 0; i < 6; ++i)
        frame.addNote(1, 40 + 5 * i, 100);
    juce::MidiBuffer out;
    // Reserves 4096 bytes before timing starts.
    out.ensureSize(4096);
    const bool singleChannel = state.range(0) != 0;
    for (auto _ : state)
    {
        // Sets each note's frames to 2 or 3 while keeping its lowest bit (5 becomes 3, 4 becomes
        // 2), so every iteration renders from the same bounded counts.
        for (auto& record : frame.notes)
            record.frames = 2 + (record.frames & 1);
        out.clear();
        if (singleChannel)
            frame.renderMidiSingleChannel(out, 9);
        else
            frame.renderMidiPerChannel(out, 9);
        benchmark::DoNotOptimize(out.getNumEvents());
    }
}
// Arg(1) times renderMidiSingleChannel and Arg(0) times renderMidiPerChannel, both on the same
// frame.
BENCHMARK(renderSixNotes)->Arg(1)->Arg(0);
} // namespace

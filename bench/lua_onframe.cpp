// Cost of a Notewright script's OnFrame on the audio thread: seven sounding notes, no harmonics, a
// script that reads every field of every note and returns nothing. The goal is a median under 100 us
// per call. "Processor block" runs the same script through the whole Notewright processor block (the
// base pipeline, the tracker and OnFrame) with seven held notes and no new MIDI.

#include "recognition/NoteState.h"
#include "scripting/LuaAPI.h"
#include "scripting/LuaMidiProcessor.h"
#include "scripting/ScriptFolder.h"

#include <benchmark/benchmark.h>

namespace
{
const char* const frameScript = R"(
Depth = 0.5
function OnFrame(notes)
  local sum = 0
  for i, n in ipairs(notes) do
    sum = sum + n.channel + n.pitch + n.bend * Depth + n.velocity + n.frames + n.duration
          + n.loudness + n.brightness
    if n.harmonics ~= nil then sum = sum + #n.harmonics end
  end
  total = sum
end
)";

void onFrameSevenNotes(benchmark::State& state)
{
    ScriptFolder folder;
    juce::String error;
    LuaAPI api(folder.write("Frame.lua", frameScript), folder.get(), error);
    NoteState notes;
    for (int i = 0; i < 7; ++i)
        notes.addNote(1, 40 + 5 * i, 100);

    juce::MidiBuffer out;
    out.ensureSize(1024);
    double time = 0.0;
    for (auto _ : state)
    {
        time += 5.8;
        api.frame(time, notes, 5.8f, false, out);
        out.clear();
    }
    if (error.isNotEmpty())
        state.SkipWithError(error.toRawUTF8());
}
BENCHMARK(onFrameSevenNotes)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void processorBlockSevenNotes(benchmark::State& state)
{
    ScriptFolder folder;
    juce::String error;
    auto processor = LuaMidiProcessor::create(folder.write("Frame.lua", frameScript), folder.get(), error);

    juce::MidiBuffer in, out;
    for (int i = 0; i < 7; ++i)
        in.addEvent(juce::MidiMessage::noteOn(1, 40 + 5 * i, (juce::uint8)100), 0);
    processor->processMidi(in, out, 5.8f);
    in.clear();
    out.ensureSize(1024);

    for (auto _ : state)
    {
        out.clear();
        processor->processMidi(in, out, 5.8f);
    }
}
BENCHMARK(processorBlockSevenNotes)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
} // namespace

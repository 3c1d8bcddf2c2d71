// A saved Notewright processor state as the host hands it back: the script it names is run again, the saved
// widget values are set, and the processor then handles a few blocks of MIDI. The scripts lie in a fixed
// folder so that the paths inside saved inputs stay valid from run to run.

#include "../FuzzTarget.h"
#include "scripting/LuaMidiProcessor.h"

namespace
{
// The folder has a fixed name, not one per process, so script paths stored inside saved seeds and
// corpus files still point at these scripts on later runs. Both scripts are written again the
// first time this runs in a process.
const juce::File& scriptsFolder()
{
    static const juce::File folder = []
    {
        const auto f =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tonverra-fuzz-lua");
        f.createDirectory();
        // Declares a knob, text, list and file widget. OnNote shifts each note by Depth, downwards
        // when Mode is 2, and the remaining handlers print what they are given.
        f.getChildFile("widgets.lua")
            .replaceWithText("function OnStart()\n"
                             "  Knob('Depth', 0, 0, 24, 1)\n"
                             "  Knob('Rate')\n"
                             "  Text(1, 'Heading')\n"
                             "  List('Mode', 2, 'up', 'down')\n"
                             "  File('Source', 1)\n"
                             "end\n"
                             "function OnFileLoaded(name, lines) Print(name, #lines) end\n"
                             "function OnNote(c, n, v)\n"
                             "  local shift = math.floor(Depth or 0)\n"
                             "  if Mode == 2 then shift = -shift end\n"
                             "  Note(c, n + shift, v)\n"
                             "end\n"
                             "function OnFrame(list) Print(#list, Rate, Source) end\n");
        // A script with no widgets that passes notes through unchanged.
        f.getChildFile("plain.lua").replaceWithText("function OnNote(c, n, v) Note(c, n, v) end\n");
        return f;
    }();
    return folder;
}
} // namespace

// The input is a saved state that names a script inside scriptsFolder. A state that
// restoreFromState refuses returns null and is dropped without a fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::String error;
    auto processor = LuaMidiProcessor::restoreFromState(fuzzBlock(data, size), scriptsFolder(), error);
    if (processor == nullptr)
        return 0;

    juce::MidiBuffer in, out;
    // Four blocks with note-ons 40, 52, 64 and 76, each followed by a pitch-wheel message at
    // offset 10 and a sustain-pedal controller (64) at offset 20, so the script's handlers see
    // more than notes.
    for (int block = 0; block < 4; ++block)
    {
        in.clear();
        out.clear();
        in.addEvent(juce::MidiMessage::noteOn(1, 40 + block * 12, (juce::uint8)100), 0);
        in.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 10);
        in.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 20);
        processor->processMidi(in, out, 5.8f);
    }
    juce::String line;
    // Empties the queue of messages the script printed, so reading that queued text is exercised
    // too.
    while (processor->popMessage(line))
    {
    }
    return 0;
}

// One seed per script. Only widgets.lua has Depth and Source, so only its seed carries the value 7
// and the full path of plain.lua; plain.lua is saved with no widget values. A script that fails to
// run points to a broken harness, not to a found fault.
std::vector<juce::MemoryBlock> fuzzSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    for (const auto* name : {"widgets.lua", "plain.lua"})
    {
        juce::String error;
        auto processor = LuaMidiProcessor::create(scriptsFolder().getChildFile(name), scriptsFolder(), error);
        if (processor == nullptr)
            fuzzFault("a fuzzing script could not be run");
        juce::StringArray names;
        processor->getParameterNames(names);
        if (const int depth = names.indexOf("Depth"); depth >= 0)
            processor->setParameterValue(depth, 7.0);
        if (const int source = names.indexOf("Source"); source >= 0)
            processor->setParameterText(source, scriptsFolder().getChildFile("plain.lua").getFullPathName());
        juce::MemoryBlock state;
        processor->getState(state);
        seeds.push_back(state);
    }
    return seeds;
}

#pragma once

// What every fuzz target under tools/fuzz/<name>/ provides. A target defines LLVMFuzzerTestOneInput and,
// where our own writers can make valid inputs, fuzzSeeds(); FuzzMain.cpp supplies the rest.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The input as a block; an empty input gives an empty block without handing the framework a null copy.
inline juce::MemoryBlock fuzzBlock(const uint8_t* data, size_t size)
{
    return size > 0 ? juce::MemoryBlock(data, size) : juce::MemoryBlock();
}

// The input as text, decoded as the program decodes a file it loads (through a stream, into a buffer with
// room after the end: the framework's decoder reads one byte past a lone byte-order mark).
inline juce::String fuzzFileText(const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream(data, size, false);
    return stream.readEntireStreamAsString();
}

// Valid inputs that start the corpus beside the files in the target's corpus/ folder. A target without
// any leaves this out: the default returns none.
std::vector<juce::MemoryBlock> fuzzSeeds();

// A folder of this process below the temporary folder, created on first use and removed at exit, for targets
// whose input reaches the parser through a file.
const juce::File& fuzzScratchFolder();

// Lets go of what a target keeps for the whole run, so that none of its threads still runs while the
// process ends; the replay tool calls it after the last input. A target without any leaves this out.
void fuzzFinish();

// Ends the run as a found fault: for properties a target checks beyond what the sanitizers see.
[[noreturn]] void fuzzFault(const char* what);

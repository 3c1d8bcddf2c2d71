/*
 * Helpers shared by the plug-in tests. They load a library either raw, through VSTModule and
 * VSTEffect, or through the VST format as a framework instance, and they inspect the process
 * through Linux's /proc and the output of nm. openEffect hands the loaded module back through its
 * reference argument, so the caller holds the module for as long as it uses the effect. The buffer
 * and MIDI helpers turn blocks into plain values that tests can compare.
 */
#include "PluginTestSupport.h"
#include "support/TestPaths.h"

#include "hosting/vst2/VSTPluginFormat.h"

#include <fstream>
#include <thread>

std::unique_ptr<VSTEffect> openEffect(const juce::File& library, VSTModule::Ptr& module)
{
    juce::String error;
    // The module is written to the caller's reference even when the open below fails, so a
    // non-null module can come back with a null effect.
    module = VSTModule::load(library, error);
    if (module == nullptr)
        return nullptr;
    // The error text is dropped; the caller only sees null.
    return VSTEffect::open(module, 0, error);
}

std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::File& library, double sampleRate,
                                                          int blockSize)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, library.getFullPathName());
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    // Only the first description found is instantiated, so a library that describes several types
    // gives its first.
    return format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
}

int countThreads()
{
    // ThreadSanitizer starts a thread of its own along with the process's first other thread; one
    // started and ended here brings it in before anything is counted.
    static const bool sanitizerThreadStarted = []
    {
        std::thread([] {}).join();
        return true;
    }();
    juce::ignoreUnused(sanitizerThreadStarted);
    // Each thread of the process has a directory under /proc/self/task, so counting those
    // directories counts threads; this works on Linux only.
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}

bool isMapped(const juce::File& library)
{
    // Each line of /proc/self/maps names the file behind a mapping, so a substring match on the
    // full path finds the library while any part of it is still mapped.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library.getFullPathName().toStdString()) != std::string::npos)
            return true;
    return false;
}

std::set<std::string> exportedSymbols(const juce::File& library)
{
    juce::ChildProcess nm;
    std::set<std::string> names;
    // If nm cannot start, the set comes back empty, just as for a library that exports nothing.
    if (!nm.start(juce::StringArray{TN_NM, "-D", "--defined-only", library.getFullPathName()}))
        return names;
    for (const auto& line : juce::StringArray::fromLines(nm.readAllProcessOutput()))
    {
        // Defined dynamic symbols print as address, type letter and name, so a line of three or
        // more tokens gives its last token as the name; shorter lines are skipped.
        const auto fields = juce::StringArray::fromTokens(line, " ", "");
        if (fields.size() >= 3)
            names.insert(fields[fields.size() - 1].toStdString());
    }
    return names;
}

juce::AudioBuffer<float> constantBlock(int samples, float value)
{
    // The block is always stereo, and both channels hold the same value.
    juce::AudioBuffer<float> buffer(2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}

std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    // Events keep the buffer's order, each paired with its sample position.
    for (const auto metadata : midi)
        events.emplace_back(metadata.samplePosition, metadata.getMessage());
    return events;
}

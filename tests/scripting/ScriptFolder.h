#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

#include <unistd.h>

// A temporary scripts folder that is deleted with the fixture.
class ScriptFolder
{
public:
    ScriptFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tn-scripts-" + juce::String((int)getpid()), ""))
    {
        folder.createDirectory();
    }
    ~ScriptFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

    juce::File write(const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = folder.getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, "\n");
        return file;
    }

private:
    juce::File folder;
};

// Every line waiting in the console queue of a script (or of its processor), oldest first.
template <typename Script> std::vector<std::string> drain(Script& script)
{
    std::vector<std::string> lines;
    juce::String line;
    while (script.popMessage(line))
        lines.push_back(line.toStdString());
    return lines;
}

// The bytes of every event of a buffer, in buffer order, as "90 3c 64" texts.
inline std::vector<std::string> midiBytes(const juce::MidiBuffer& buffer)
{
    std::vector<std::string> result;
    for (const auto event : buffer)
        result.push_back(juce::String::toHexString(event.data, event.numBytes).toStdString());
    return result;
}

inline std::vector<int> samplePositions(const juce::MidiBuffer& buffer)
{
    std::vector<int> result;
    for (const auto event : buffer)
        result.push_back(event.samplePosition);
    return result;
}

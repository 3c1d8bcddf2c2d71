#pragma once

#include <juce_core/juce_core.h>

// A Notewright slot's saved state as a project or host state stores it: the script's full path in the
// processor's state block, as the framework's base-64 memory-block text.
inline juce::String notewrightStateNaming(const juce::String& fullPath)
{
    juce::MemoryOutputStream out;
    out.writeString("filename");
    out.writeString(fullPath);
    return out.getMemoryBlock().toBase64Encoding();
}

// A script that shows it ran by writing the word "ran" into the marker file as it loads.
inline juce::String scriptWritingTo(const juce::File& marker)
{
    return "local f = io.open([[" + marker.getFullPathName() + "]], 'w') f:write('ran') f:close()";
}

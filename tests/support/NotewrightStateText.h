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

// The same with one numeric value, as a script with that control saves it.
inline juce::String notewrightStateNaming(const juce::String& fullPath, const juce::String& control,
                                          double value)
{
    juce::MemoryOutputStream out;
    out.writeString("filename");
    out.writeString(fullPath);
    out.writeString("parameters");
    out.writeString(control);
    out.writeDouble(value);
    return out.getMemoryBlock().toBase64Encoding();
}

// A Notewright with a list "root" that fails as it starts, as when a shared helper has a slip, and the
// same script mended.
inline juce::String rootScript(bool failing)
{
    return juce::String("function OnStart()\n  List('root', 0, 'C', 'C#', 'D', 'D#', 'E', 'F')\n") +
           (failing ? "  error('a slip in a shared helper')\n" : "") + "end\n";
}

/*
 * Gives plug-in tests a temporary home, optionally with a settings file that accepts the plug-in
 * agreement, and reads its VST log back as lines that tests count by exact match.
 */
#pragma once

#include "app/ControllerTestSupport.h"

// A temporary home whose settings file has the plug-in's agreement accepted (or not).
struct PluginHome
{
    explicit PluginHome(bool agreementAccepted = true)
    {
        home.quorvane().createDirectory();
        // When not accepted, no settings file is written at all.
        if (agreementAccepted)
            home.settingsFile().replaceWithText(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n</PROPERTIES>\n");
    }

    juce::StringArray log() const
    {
        juce::StringArray lines;
        lines.addLines(home.logFile("VST").loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    int countLogLines(const juce::String& line) const
    {
        int count = 0;
        // Whole-line equality, so a line with extra text is not counted.
        for (const auto& l : log())
            count += l == line ? 1 : 0;
        return count;
    }

    TemporaryHome home;
};

#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The plug-in's settings live in a home of the benchmark's own, with the agreement accepted, for as long
// as this lives.
class BenchHome
{
public:
    BenchHome()
    {
        home.getChildFile(".config/Quorvane").createDirectory();
        home.getChildFile(".config/Quorvane/Tonverra.settings")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"eula-plugin\" val=\"1.0.0\"/>\n</PROPERTIES>\n");
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~BenchHome()
    {
        setenv("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

private:
    const juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("tonverra-bench-home-", "", false);
    const juce::String previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
};

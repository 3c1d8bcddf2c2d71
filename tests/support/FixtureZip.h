#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <initializer_list>
#include <utility>

// A small zip archive of (name, text) entries made in memory, for resource archives over fixtures.
struct FixtureZip
{
    juce::MemoryBlock data;

    explicit FixtureZip(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        // A zip entry's date starts in 1980: an older time (the default 1970) makes no valid date.
        const juce::Time entryTime(2024, 0, 1, 0, 0);
        juce::ZipFile::Builder builder;
        for (auto& [name, text] : entries)
            builder.addEntry(new juce::MemoryInputStream(text, std::strlen(text), true), 9, name, entryTime);
        juce::MemoryOutputStream out(data, false);
        builder.writeToStream(out, nullptr);
    }
};

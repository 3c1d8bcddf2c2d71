#pragma once

#include "app/ControllerTestSupport.h"
#include "ui/toolkit/ToolkitFixture.h"

#include <gmock/gmock.h>

// A running controller in a temporary home, with the program's look and feel as the default, for the
// script editor modes.
class EditorTest : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        fixture.start();
    }

    TonverraInterface& controller() { return *fixture.controller; }
    juce::File userFolder(const juce::String& name) { return fixture.home.quorvane().getChildFile(name); }

    static juce::File write(const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, "\n");
        return file;
    }

    static juce::StringArray relativeFiles(const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*"))
            names.add(f.getRelativePathFrom(folder));
        names.sort(false);
        return names;
    }

    ControllerFixture fixture;
};

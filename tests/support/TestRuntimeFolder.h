#pragma once

#include "support/UniqueTemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// The user's runtime folder (XDG_RUNTIME_DIR) is one of the test's own while the object lives, so that what
// the program keeps there (the fallback folder, a note for the next start) goes with the test.
class TestRuntimeFolder
{
public:
    TestRuntimeFolder()
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            previous = old;
        setenv("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TestRuntimeFolder()
    {
        if (previous.has_value())
            setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        folder.deleteRecursively();
    }

    // Made whole at once: tests run side by side, and a name merely not taken yet could be two tests' own.
    const juce::File folder = makeUniqueTemporaryFolder("tonverra-runtime-");

private:
    std::optional<std::string> previous;
};

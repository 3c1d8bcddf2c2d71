#pragma once

#include "hosting/vst2/VSTPluginFormat.h"
#include "support/OutsideLibrariesKept.h"

#include <dlfcn.h>

// Debian's packaged VST plug-ins (LSP, DPF, ZynAddSubFX), which the tests of how long names read and how
// outside editors behave are run over.
const juce::File debiansPluginFolder("/usr/lib/vst");

// The plug-ins of a file, described. The library stays loaded to the end of the test program: what its entry
// point leaves behind (ZynAddSubFX's objects) is named after it in a leak check's report, which can then be
// told apart from a leak of ours.
inline juce::OwnedArray<juce::PluginDescription> describeKeepingLoaded(const juce::String& file)
{
    dlopen(file.toRawUTF8(), RTLD_NOW | RTLD_NODELETE);
    juce::OwnedArray<juce::PluginDescription> found;
    VSTPluginFormat().findAllTypesForFile(found, file);
    return found;
}

// Every plug-in under the folder, described and kept loaded.
inline juce::Array<juce::PluginDescription> describeEveryPluginIn(const juce::File& folder)
{
    juce::Array<juce::PluginDescription> described;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*.so"))
        for (auto* d : describeKeepingLoaded(file.getFullPathName()))
            described.add(*d);
    return described;
}

#pragma once

#include "core/LoadedLibraries.h"
#include "hosting/vst2/Vst2Abi.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// One VST 2 plug-in library loaded into the process, with its entry point. Effects opened from
// it hold a shared reference, so the library stays loaded until the last of them is closed.
//
// Threading: loaded and unloaded on the message thread (or a scanning thread); never on the
// audio thread.
class VSTModule
{
public:
    using Ptr = std::shared_ptr<VSTModule>;

    /** Loads the library and finds "VSTPluginMain" or "main"; null with error set on failure: for a
        library that does not load, the loader's own reason (a library it needs that is missing, say). */
    static Ptr load(const juce::File& file, juce::String& error);

    /** True when file is a shared library that loads but exports neither entry point: a library that
        is not a plug-in, such as the common code a set of plug-ins shares. */
    static bool isLibraryWithoutEntry(const juce::File& file);

    ~VSTModule();

    /** From now on no plug-in library is unloaded, for the rest of the process: at the program's end, once
        everything is saved, a thread a plug-in left running must not find its code gone. */
    static void keepLibrariesLoaded();

    VstPluginMainProc getEntry() const { return entry; }
    const juce::File& getFile() const { return file; }
    /** The library's folder as a zero-terminated text the plug-in may keep a pointer to. */
    const char* getFolderPath() const { return folder.c_str(); }
    /** The plug-in may have loaded libraries of its own since before: they count as its code. */
    void noteLibrariesLoadedSince(const LoadedLibraries& before) const;
    /** The mark of the calls into the plug-in, which the threads it starts in them carry (see ThreadLineage).
     */
    int getMark() const { return mark; }
    /** The library's slot in PluginLibraryCode (-1 when none was free): the program's calls into it are
        that slot's (see PluginCallInProgress), and the name it is hosted under goes there. */
    int getCodeSlot() const { return codeSlot; }

private:
    VSTModule(void* handle, VstPluginMainProc entry, const juce::File& file, int mark, int codeSlot);

    void* handle;
    VstPluginMainProc entry;
    juce::File file;
    std::string folder;
    int mark;
    int codeSlot; // in PluginLibraryCode, for the crash report

    JUCE_DECLARE_NON_COPYABLE(VSTModule)
};

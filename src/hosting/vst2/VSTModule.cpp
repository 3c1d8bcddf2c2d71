#include "hosting/vst2/VSTModule.h"

#include "core/ThreadLineage.h"
#include "core/Utf8.h"
#include "hosting/vst2/PluginCallInProgress.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>

VSTModule::Ptr VSTModule::load(const juce::File& file, juce::String& error)
{
    if (!file.existsAsFile())
    {
        error = "File does not exist";
        return nullptr;
    }

    // What the library brings with it (the libraries it needs) is its code too, and so are the threads its
    // constructors start; a crash in its load (a constructor's) is its own.
    const auto before = LoadedLibraries::now();
    const int mark = ThreadLineage::next();
    const int slot = PluginLibraryCode::reserve(file, mark);
    void* handle = nullptr;
    {
        const ThreadLineage::Scope marked(mark);
        const PluginCallInProgress::Scope call(slot);
        // RTLD_LOCAL keeps each plug-in's symbols to itself, so two plug-ins built from the same
        // framework do not bind to each other's copies.
        handle = dlopen(file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle == nullptr)
    {
        PluginLibraryCode::remove(slot);
        // The loader names the library it speaks of; about the file itself, that is only what is
        // already known.
        const char* reason = dlerror();
        const auto own = file.getFullPathName() + ": ";
        const auto text = reason != nullptr ? stringOfUncheckedUtf8(reason, std::strlen(reason))
                                            : juce::String("the library could not be loaded");
        error = text.startsWith(own) ? text.substring(own.length()) : text;
        return nullptr;
    }

    void* symbol = dlsym(handle, "VSTPluginMain");
    if (symbol == nullptr)
        symbol = dlsym(handle, "main");

    if (symbol == nullptr)
    {
        PluginLibraryCode::remove(slot);
        dlclose(handle);
        error = "The library has no VST entry point";
        return nullptr;
    }

    PluginLibraryCode::add(slot, symbol, file, before);
    return Ptr(new VSTModule(handle, reinterpret_cast<VstPluginMainProc>(symbol), file, mark, slot));
}

bool VSTModule::isLibraryWithoutEntry(const juce::File& file)
{
    void* handle = dlopen(file.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    const bool withoutEntry = dlsym(handle, "VSTPluginMain") == nullptr && dlsym(handle, "main") == nullptr;
    dlclose(handle);
    return withoutEntry;
}

VSTModule::VSTModule(void* h, VstPluginMainProc e, const juce::File& f, int m, int slot)
    : handle(h), entry(e), file(f), folder(f.getParentDirectory().getFullPathName().toStdString()), mark(m),
      codeSlot(slot)
{
}

void VSTModule::noteLibrariesLoadedSince(const LoadedLibraries& before) const
{
    PluginLibraryCode::addLoadedSince(codeSlot, before);
}

namespace
{
std::atomic<bool> keepingLoaded{false};
} // namespace

void VSTModule::keepLibrariesLoaded()
{
    keepingLoaded = true;
}

VSTModule::~VSTModule()
{
    if (keepingLoaded.load())
        return; // the code stays, and so does its note for the crash report
    PluginLibraryCode::remove(codeSlot);
    dlclose(handle);
}

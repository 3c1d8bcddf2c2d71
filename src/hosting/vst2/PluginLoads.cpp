#include "hosting/vst2/PluginLoads.h"

#include "core/LoadedLibraries.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <dlfcn.h>
#include <execinfo.h>

void* PluginLoads::open(const char* file, int mode, Load load)
{
    // A look-up of the program itself, or of a library already loaded, brings nothing (and the noting of
    // a plug-in's libraries makes such look-ups itself).
    if (file == nullptr || (mode & RTLD_NOLOAD) != 0)
        return load(file, mode);
    void* frames[64];
    const int count = backtrace(frames, 64);
    const int caller = PluginLibraryCode::findNoted(frames, count);
    if (caller < 0)
        return load(file, mode);
    const auto before = LoadedLibraries::now();
    void* handle = load(file, mode);
    if (handle != nullptr)
        PluginLibraryCode::addLoadedSince(caller, before);
    return handle;
}

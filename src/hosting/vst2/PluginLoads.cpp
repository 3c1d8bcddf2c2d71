#include "hosting/vst2/PluginLoads.h"

#include "core/CallerRunPath.h"
#include "core/LoadedLibraries.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>
#include <string>

void* PluginLoads::open(const char* file, int mode, Load load, const void* caller)
{
    // The C library would look for a bare name in the caller's run path; the call now comes from here.
    if (file != nullptr && (mode & RTLD_NOLOAD) == 0 && std::strchr(file, '/') == nullptr)
    {
        void* loaded = load(file, mode | RTLD_NOLOAD);
        if (loaded != nullptr)
            dlclose(loaded);
        else if (const std::string found = CallerRunPath::find(file, caller); !found.empty())
            return open(found.c_str(), mode, load, caller);
    }
    // A look-up of the program itself, or of a library already loaded, brings nothing (and the noting of
    // a plug-in's libraries makes such look-ups itself).
    if (file == nullptr || (mode & RTLD_NOLOAD) != 0)
        return load(file, mode);
    void* frames[64];
    const int count = backtrace(frames, 64);
    const int plugin = PluginLibraryCode::findNoted(frames, count);
    if (plugin < 0)
        return load(file, mode);
    const auto before = LoadedLibraries::now();
    void* handle = load(file, mode);
    if (handle != nullptr)
        PluginLibraryCode::addLoadedSince(plugin, before);
    return handle;
}

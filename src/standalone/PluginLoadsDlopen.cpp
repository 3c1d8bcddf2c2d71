// The program's own dlopen, in front of the C library's: the program exports it, so that the loader binds
// every library's call to it, a hosted plug-in's included (see PluginLoads). Built into the program itself,
// where the loader looks first.
#include "hosting/vst2/PluginLoads.h"

#include <dlfcn.h>

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode)
{
    static const auto load = reinterpret_cast<PluginLoads::Load>(dlsym(RTLD_NEXT, "dlopen"));
    return PluginLoads::open(file, mode, load, __builtin_return_address(0));
}

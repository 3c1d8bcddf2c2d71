#include "plugin/OwnLibrary.h"

#include <dlfcn.h>

void OwnLibrary::keepLoaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnLibrary::keepLoaded), &info) == 0 || info.dli_fname == nullptr)
        return;
    // Marks the library, already loaded, as never to be unloaded; the reference this takes is never given
    // back.
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

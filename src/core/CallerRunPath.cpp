#include "core/CallerRunPath.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Where the loader would look for a bare name asked for by the library holding code, in its order (its run
// path's $ORIGIN expanded); empty when code lies in no library.
std::vector<std::string> searchFolders(const void* code)
{
    Dl_info info;
    link_map* library = nullptr;
    if (code == nullptr || dladdr1(code, &info, reinterpret_cast<void**>(&library), RTLD_DL_LINKMAP) == 0 ||
        library == nullptr)
        return {};
    Dl_serinfo size;
    if (dlinfo(library, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo))
        return {};
    std::vector<unsigned char> storage(size.dls_size);
    auto* paths = reinterpret_cast<Dl_serinfo*>(storage.data());
    *paths = size;
    if (dlinfo(library, RTLD_DI_SERINFO, paths) != 0)
        return {};
    std::vector<std::string> folders;
    for (unsigned i = 0; i < paths->dls_cnt; ++i)
        folders.emplace_back(paths->dls_serpath[i].dls_name);
    return folders;
}
} // namespace

std::string CallerRunPath::find(const char* name, const void* caller)
{
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr)
        return {};
    std::vector<std::string> folders = searchFolders(caller);
    // The system's folders end every list (the C library's own has no run path): whoever calls, the loader
    // looks there after its cache, so they are left to it.
    const std::vector<std::string> system = searchFolders(reinterpret_cast<const void*>(&::access));
    while (!folders.empty() && std::find(system.begin(), system.end(), folders.back()) != system.end())
        folders.pop_back();
    for (const std::string& folder : folders)
    {
        const std::string file = folder + "/" + name;
        if (::access(file.c_str(), F_OK) == 0)
            return file;
    }
    return {};
}

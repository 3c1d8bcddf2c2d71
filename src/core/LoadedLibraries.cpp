/*
 * A snapshot keeps each loaded object's program-header address, sorted, with the loader's load
 * count. codeLoadedSince first compares that count with the current one. Only when they differ
 * does it take a fresh snapshot and look up the code of each object missing from the old one.
 */
#include "core/LoadedLibraries.h"

#include <algorithm>
#include <link.h>

LoadedLibraries LoadedLibraries::now()
{
    LoadedLibraries snapshot;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data)
        {
            auto& s = *static_cast<LoadedLibraries*>(data);
            s.objects.push_back(object->dlpi_phdr);
            // Every record carries the same count, so the last one written stands.
            s.loads = object->dlpi_adds;
            return 0;
        },
        &snapshot);
    // Sorted so that codeLoadedSince can use binary_search.
    std::sort(snapshot.objects.begin(), snapshot.objects.end());
    return snapshot;
}

unsigned long long LoadedLibraries::loadsSoFar()
{
    unsigned long long loads = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data)
        {
            *static_cast<unsigned long long*>(data) = object->dlpi_adds;
            return 1; // the count is the same in every object's record
        },
        &loads);
    return loads;
}

std::vector<LibraryCode> LoadedLibraries::codeLoadedSince() const
{
    std::vector<LibraryCode> found;
    // An unchanged count means nothing was loaded since, so the list is not walked a second time.
    if (loadsSoFar() == loads)
        return found;
    for (const auto* object : now().objects)
        if (!std::binary_search(objects.begin(), objects.end(), object))
        {
            // The program headers themselves lie in the object's first loaded segment.
            const auto code = LibraryCode::containing(object);
            if (!code.isEmpty())
                found.push_back(code);
        }
    return found;
}

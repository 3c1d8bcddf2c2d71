/*
 * Walks the loader's list of loaded objects to find the one with a loadable segment holding the
 * address, then keeps the bounds of that object's executable segments. The walk stops at the first
 * object found. After that, contains and containsAnyOf test only those stored bounds and call
 * nothing in the loader.
 */
#include "core/LibraryCode.h"

#include <link.h>

namespace
{
// Any PT_LOAD segment counts here, data too, so an address in a library's data still finds that
// library's code.
bool holds(const dl_phdr_info& object, uintptr_t address)
{
    for (int i = 0; i < object.dlpi_phnum; ++i)
    {
        const auto& segment = object.dlpi_phdr[i];
        const auto begin = object.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && address >= begin && address < begin + segment.p_memsz)
            return true;
    }
    return false;
}
} // namespace

LibraryCode LibraryCode::containing(const void* address)
{
    struct Walk
    {
        uintptr_t address;
        LibraryCode* code;
    };
    LibraryCode code;
    Walk walk{(uintptr_t)address, &code};
    // A null address gives the empty value without walking the list.
    if (address == nullptr)
        return code;
    dl_iterate_phdr(
        [](dl_phdr_info* object, size_t, void* data)
        {
            auto& w = *static_cast<Walk*>(data);
            // Returning 0 goes on to the next object.
            if (!holds(*object, w.address))
                return 0;
            // Only the executable segments: a return address or a faulting instruction lies there.
            for (int i = 0; i < object->dlpi_phnum && w.code->count < maxRanges; ++i)
            {
                const auto& segment = object->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                    continue;
                const auto begin = object->dlpi_addr + segment.p_vaddr;
                // For example, dlpi_addr 0x7f0000000000, p_vaddr 0x1000 and p_memsz 0x2000 give
                // the range [0x7f0000001000, 0x7f0000003000).
                w.code->ranges[w.code->count++] = {begin, begin + segment.p_memsz};
            }
            // Returning 1 ends the walk at the first object that holds the address.
            return 1;
        },
        &walk);
    return code;
}

bool LibraryCode::contains(const void* address) const
{
    const auto at = (uintptr_t)address;
    for (int i = 0; i < count; ++i)
        if (at >= ranges[i].begin && at < ranges[i].end)
            return true;
    return false;
}

bool LibraryCode::containsAnyOf(void* const* addresses, int numAddresses) const
{
    for (int i = 0; i < numAddresses; ++i)
        if (contains(addresses[i]))
            return true;
    return false;
}

#pragma once

#include <cstdint>

// The address ranges of one loaded library's code, found while the library is loaded, so that a signal
// handler can tell whether an address lies in it: the loader's own look-up (dladdr) is not
// async-signal-safe. The ranges are plain values; they say nothing once the library is unloaded.
//
// Threading: made on any thread outside a signal handler; asked anywhere, a signal handler included.
class LibraryCode
{
public:
    /** The code of the loaded library (or the program) that holds address; empty when none does. */
    static LibraryCode containing(const void* address);

    bool isEmpty() const { return count == 0; }
    bool contains(const void* address) const;
    /** Whether any of the addresses, such as a thread's return addresses, lies in this code. */
    bool containsAnyOf(void* const* addresses, int numAddresses) const;
    /** Where the code begins (null when empty): an address inside it. */
    const void* start() const { return count > 0 ? (const void*)ranges[0].begin : nullptr; }
    /** Whether both are the code of the same library, loaded at the same place. */
    bool sameAs(const LibraryCode& other) const
    {
        return count > 0 && count == other.count && ranges[0].begin == other.ranges[0].begin;
    }

private:
    struct Range
    {
        uintptr_t begin = 0, end = 0;
    };
    static constexpr int maxRanges = 8;
    Range ranges[maxRanges];
    int count = 0;
};

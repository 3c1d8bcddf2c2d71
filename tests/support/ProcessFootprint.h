#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

// What the process holds now, as the C library's allocator and the kernel count it: the heap in use, the
// resident memory, the mapped address space and the number of mappings. The allocator first returns what
// it can, so that freed memory does not count as resident.
struct ProcessFootprint
{
    double heapKb = 0, residentKb = 0, mappedKb = 0;
    int mappings = 0;

    static ProcessFootprint now()
    {
        malloc_trim(0);
        ProcessFootprint f;
        const auto heap = mallinfo2();
        f.heapKb = double(heap.uordblks + heap.hblkhd) / 1024.0;
        f.residentKb = statusKb("VmRSS:");
        f.mappedKb = statusKb("VmSize:");
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            ++f.mappings;
        return f;
    }

private:
    static double statusKb(const std::string& field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::stod(line.substr(field.size()));
        return 0;
    }
};

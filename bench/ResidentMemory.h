#pragma once

#include <fstream>
#include <string>

// The process's resident memory in MB, as the kernel counts it now.
inline double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

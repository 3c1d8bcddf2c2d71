#include "core/MemoryCeiling.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace
{
constexpr auto unbounded = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b)
{
    return a > unbounded - b ? unbounded : a + b;
}

std::uint64_t softLimitOf(int resource)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return unbounded;
    return limit.rlim_cur;
}

// A number of bytes the file holds; unbounded where it holds "max" or nothing readable.
std::uint64_t bytesIn(const std::string& path)
{
    std::ifstream file(path);
    std::string word;
    if (!(file >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
        return unbounded;
    try
    {
        return std::stoull(word);
    }
    catch (const std::exception&)
    {
        return unbounded;
    }
}

// The memory limit of the process's control group and of each group above it (a container's is often
// one of those), in the unified hierarchy; in the older one, the memory controller's own.
std::uint64_t controlGroupLimit()
{
    std::uint64_t least = unbounded;
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line))
    {
        if (line.rfind("0::", 0) == 0)
        {
            for (auto path = line.substr(3); !path.empty(); path = path.substr(0, path.find_last_of('/')))
                least = std::min(least, bytesIn("/sys/fs/cgroup" + path + "/memory.max"));
        }
        else if (line.find(":memory:") != std::string::npos)
        {
            const auto path = line.substr(line.find(":memory:") + 8);
            least = std::min(least, bytesIn("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
            least = std::min(least, bytesIn("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
        }
    }
    return least;
}
} // namespace

std::uint64_t MemoryCeiling::ofProcess()
{
    std::uint64_t machine = unbounded, swap = 0;
    struct sysinfo info
    {
    };
    if (sysinfo(&info) == 0)
    {
        swap = (std::uint64_t)info.totalswap * info.mem_unit;
        machine = saturatingSum((std::uint64_t)info.totalram * info.mem_unit, swap);
    }
    // A group's limit holds its memory; its swap may come on top, up to what the machine has.
    return std::min({machine, softLimitOf(RLIMIT_AS), softLimitOf(RLIMIT_DATA),
                     saturatingSum(controlGroupLimit(), swap)});
}

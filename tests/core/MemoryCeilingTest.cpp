#include "core/MemoryCeiling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace
{
// A figure of a kernel's list ("MemTotal:  24682112 kB"), in bytes; 0 where it is missing.
std::uint64_t kibibytesOf(const char* file, const std::string& name)
{
    std::ifstream lines(file);
    std::string word;
    while (lines >> word)
        if (word == name + ":")
        {
            std::uint64_t value = 0;
            lines >> value;
            return value * 1024;
        }
    return 0;
}

// Never less than the process has already, never more than the machine's memory and swap; a limit the
// process is given lowers it, and lifted it leaves it as it was.
TEST(MemoryCeiling, LiesBetweenWhatTheProcessHasAndWhatTheMachineHasAndFollowsALimit)
{
    const auto ceiling = MemoryCeiling::ofProcess();
    EXPECT_GE(ceiling, kibibytesOf("/proc/self/status", "VmRSS"));
    EXPECT_LE(ceiling, kibibytesOf("/proc/meminfo", "MemTotal") + kibibytesOf("/proc/meminfo", "SwapTotal"));

    rlimit data{};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &data), 0);
    // Room above what the process's data takes now, so that nothing else here runs short meanwhile.
    const rlimit lowered{kibibytesOf("/proc/self/status", "VmData") + (std::uint64_t(1) << 30),
                         data.rlim_max};
    if (lowered.rlim_cur >= ceiling || lowered.rlim_cur > data.rlim_max)
        GTEST_SKIP() << "the process's data already takes nearly all the memory it can have";
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &lowered), 0);
    const auto limited = MemoryCeiling::ofProcess();
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &data), 0);
    EXPECT_EQ(limited, lowered.rlim_cur);
    EXPECT_EQ(MemoryCeiling::ofProcess(), ceiling);
}
} // namespace

#include "core/FrameworkLogger.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <string>

// What goes through the framework's logger reaches the log file named to it: the lines written before any
// log file was named first, then each line as it comes, and nothing once the file is let go.
TEST(FrameworkLogger, LinesReachTheLogFileFromBeforeItWasNamedUntilItIsLetGo)
{
    juce::TemporaryFile file(".txt");
    FrameworkLogger::install();
    juce::Logger::writeToLog("X error ignored: BadAtom, met before the log opened");

    {
        juce::FileLogger log(file.getFile(), "the log");
        FrameworkLogger::addLogFile(log);
        juce::Logger::writeToLog("An editor size was refused");
        FrameworkLogger::removeLogFile(log);
        juce::Logger::writeToLog("after the log was let go");
    }

    juce::StringArray lines;
    lines.addLines(file.getFile().loadFileAsString());
    const int early = lines.indexOf("X error ignored: BadAtom, met before the log opened");
    const int later = lines.indexOf("An editor size was refused");
    EXPECT_GE(early, 0) << lines.joinIntoString("\n");
    EXPECT_GT(later, early) << lines.joinIntoString("\n");
    EXPECT_FALSE(lines.contains("after the log was let go"));
}

// A host may unload the plug-in and load it again many times in one process: the logger it leaves behind
// holds none of the heap once its log file is let go, however many lines it kept before the file was
// named. Counted in a process of its own, where the logger is first used by this test.
TEST(FrameworkLoggerDeathTest, HoldsNoHeapOnceItsLogFileIsLetGo)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    const auto heapInUse = []
    {
        return (long long)mallinfo2().uordblks;
    };
    const auto nameAndLetGo = [](const juce::File& file)
    {
        juce::FileLogger log(file, "the log");
        FrameworkLogger::addLogFile(log);
        juce::Logger::writeToLog("An editor size was refused");
        FrameworkLogger::removeLogFile(log);
    };
    const auto countHeldHeap = [&]
    {
        juce::TemporaryFile file(".txt");
        // What the framework and the C library make once, for any log file: not the logger's.
        juce::FileLogger(file.getFile(), "warming up").logMessage("a line");
        std::cerr << juce::String("a line") << std::endl;
        const auto before = heapInUse();
        FrameworkLogger::install();
        for (int line = 0; line < 50; ++line)
            juce::Logger::writeToLog("X error ignored, met before the log opened " + juce::String(line));
        nameAndLetGo(file.getFile());
        nameAndLetGo(file.getFile());
        const auto held = heapInUse() - before;
        std::cerr << "held " << held << " bytes" << std::endl;
        file.getFile().deleteFile();
        std::_Exit(held == 0 ? 0 : 1);
    };
    // The child starts afresh, with no per-thread cache of freed blocks, which the count would take as held.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);
    EXPECT_EXIT(countHeldHeap(), testing::ExitedWithCode(0), "held 0 bytes");
    unsetenv("GLIBC_TUNABLES");
    GTEST_FLAG_SET(death_test_style, style);
}

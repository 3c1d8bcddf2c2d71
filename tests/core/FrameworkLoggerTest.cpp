#include "core/FrameworkLogger.h"

#include <gtest/gtest.h>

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

#pragma once

#include "support/TestPaths.h"
#include "HostingTestSupport.h"
#include "core/ProductInfo.h"
#include "platform/ProbeChildProcess.h"
#include "hosting/ScanControl.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <vector>

// The program that answers the probe command lines in the validation tests: the standalone program.
inline juce::String probeProgram()
{
    return TN_PROBE_EXECUTABLE;
}

// The product the probe program reports, set in this process too so both sides agree.
inline void useTonverraProduct()
{
    setProductInfo(10, "1.0.0", "Standalone");
}

// The ids of this process's child processes, running or not yet reaped, but for the framework's desktop
// queries: it gives its gsettings child 200 ms and then leaves it running or unreaped for good, which a
// busy machine outlasts.
inline std::vector<int> childProcessIds()
{
    std::vector<int> children;
    for (const auto& entry : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile("stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing bracket.
        const auto fields =
            juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false).trim(), " ", "");
        const auto name =
            stat.fromFirstOccurrenceOf("(", false, false).upToLastOccurrenceOf(")", false, false);
        if (fields.size() > 1 && fields[1].getIntValue() == (int)getpid() && name != "gsettings")
            children.push_back(entry.getFileName().getIntValue());
    }
    return children;
}

inline bool processExists(int pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

// Cancels once the flag is set, or once the given time has passed since construction.
struct TestScanControl : ScanControl
{
    explicit TestScanControl(int cancelAfterMs = -1) : limit(cancelAfterMs) {}
    bool shouldCancel() override
    {
        ++asked;
        return cancel.load() ||
               (limit >= 0 && juce::Time::getMillisecondCounter() - started >= (juce::uint32)limit);
    }

    std::atomic<bool> cancel{false};
    std::atomic<int> asked{0};
    const int limit;
    const juce::uint32 started = juce::Time::getMillisecondCounter();
};

// A folder of its own under the temporary folder, removed with the object.
struct ScratchFolder
{
    ScratchFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tonverra-validation-" + juce::String((int)getpid()) + "-", "",
                                              false))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File copyFixture(const char* fixture, const juce::String& as) const
    {
        const auto target = folder.getChildFile(as);
        target.getParentDirectory().createDirectory();
        juce::File(fixturePlugin(fixture)).copyFileTo(target);
        return target;
    }

    // An executable shell script.
    juce::File script(const juce::String& name, const juce::String& body) const
    {
        const auto file = folder.getChildFile(name);
        file.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission(true);
        return file;
    }

    juce::File folder;
};

// Runs the probe program with arguments; answers everything it wrote and whether it died on a signal.
struct ProbeRun
{
    juce::String output;
    bool signalled = false;
};

inline ProbeRun runProbe(const juce::StringArray& arguments)
{
    ProbeChildProcess child;
    ProbeRun run;
    if (!child.start(probeProgram(), arguments))
        return run;
    juce::MemoryBlock output;
    child.readAllOutput(output, 60000, 65536);
    run.output = output.toString();
    run.signalled = child.endedBySignal();
    return run;
}

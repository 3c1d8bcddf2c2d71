// The desktop's file choosers replaced, for as long as this lives, by stand-ins in a folder of the test's
// own, the only folder on PATH: no test starts a dialog of the user's desktop, and each stand-in waits for
// the test, a minute at most.
#pragma once

#include "support/TestPaths.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>

class StandInDialogs
{
public:
    StandInDialogs()
    {
        folder.createDirectory();
        setenv("PATH", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv("KDE_FULL_SESSION");
    }
    ~StandInDialogs()
    {
        release();
        setenv("PATH", previousPath.toRawUTF8(), 1);
        if (previousKde.isNotEmpty())
            setenv("KDE_FULL_SESSION", previousKde.toRawUTF8(), 1);
        folder.deleteRecursively();
    }
    StandInDialogs(const StandInDialogs&) = delete;
    StandInDialogs& operator=(const StandInDialogs&) = delete;

    /** The stand-in program (tests/platform/fixtures/StandInDialog.cpp) under that name ("zenity"). */
    void install(const juce::String& name) const
    {
        juce::File(TN_STAND_IN_DIALOG).createSymbolicLink(folder.getChildFile(name), true);
    }
    /** A shell script under that name in place of the stand-in program; it may use only the shell's own
        commands, as nothing else is on PATH. */
    void installScript(const juce::String& name, const juce::String& body) const
    {
        const auto script = folder.getChildFile(name);
        script.deleteFile();
        script.replaceWithText("#!/bin/sh\n" + body + "\n", false, false, "\n");
        script.setExecutePermission(true);
    }
    void remove(const juce::String& name) const { folder.getChildFile(name).deleteFile(); }

    /** What the stand-in prints once released; without it, it ends as a cancelled dialog does. */
    void answerWith(const juce::String& printed) const
    {
        folder.getChildFile("answer").replaceWithText(printed, false, false, "\n");
    }
    /** The stand-in shows a window of its own. */
    void showWindow() const { folder.getChildFile("window").create(); }
    /** Lets the stand-in answer and end. */
    void release() const { folder.getChildFile("go").create(); }
    /** Makes ready for the next dialog: not released, not started. */
    void reset() const
    {
        for (const char* name : {"go", "started", "arguments", "window-id"})
            folder.getChildFile(name).deleteFile();
    }

    bool hasStarted() const { return folder.getChildFile("started").existsAsFile(); }
    pid_t processId() const { return (pid_t)folder.getChildFile("started").loadFileAsString().getIntValue(); }
    /** The arguments the stand-in was started with. */
    juce::StringArray arguments() const
    {
        juce::StringArray lines;
        folder.getChildFile("arguments").readLines(lines);
        lines.removeEmptyStrings(false);
        return lines;
    }
    /** Its window, once shown; 0 before. */
    unsigned long windowId() const
    {
        return (unsigned long)folder.getChildFile("window-id").loadFileAsString().getLargeIntValue();
    }
    /** Whether the process that started is still there (not yet reaped counts as there). */
    bool isRunning() const { return hasStarted() && kill(processId(), 0) == 0; }

    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getNonexistentChildFile(
                "tonverra-dialogs-" + juce::String::toHexString(juce::Random().nextInt64()), "", false);

private:
    const juce::String previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    const juce::String previousKde =
        std::getenv("KDE_FULL_SESSION") != nullptr ? std::getenv("KDE_FULL_SESSION") : "";
};

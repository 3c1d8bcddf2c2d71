#pragma once

#include "platform/ProbeChildProcess.h"
#include "hosting/ScanControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Validates plug-in files out of process: every file is opened by a child (the standalone program
// in its probe mode), so that a plug-in that crashes or hangs ends only the child. The child answers
// with its last output byte and, on success, a result file holding the plug-ins it found; a child that
// found none may say why in that file instead.
//
// Threading: findPluginTypesFor runs on the scan's worker thread and blocks it while the child runs;
// the scanner's own thread ("Scanner") reads the child's output into resultByte, which the worker
// reads once that thread has ended (or, after a time-out, once the child has been ended by force).
class TNCustomScanner : public juce::KnownPluginList::CustomScanner, private juce::Thread
{
public:
    /** A candidate program answers its version at once; one that has not ended with its answer after
        this much time of its own (its waits for a processor not counted) is ended and refused. */
    static constexpr int versionAnswerLimitMs = 30000;

    /** The version probe: true when executable is a standalone program of this version and word size.
        A cancel of control ends the program at once, with false. When false, whyNot (when given) says how
        the program failed: it is no file, could not be started, gave no answer in time, or printed
        something else (what, and how it ended). */
    static bool isValidHelperExecutable(const juce::String& executable, ScanControl* control = nullptr,
                                        int answerLimitMs = versionAnswerLimitMs,
                                        juce::String* whyNot = nullptr);

    /** A child that has not ended after timeoutMs of its own time (its waits for a processor not counted)
        is ended; a negative timeoutMs waits without a limit. Either way a cancel of control ends it. */
    TNCustomScanner(const juce::String& helperExecutable, ScanControl* control, int timeoutMs);
    ~TNCustomScanner() override;

    bool findPluginTypesFor(juce::AudioPluginFormat& format,
                            juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier) override;

    /** The last byte the child of the latest file wrote; '0' when it wrote none or was ended by force. */
    char getResultByte() const { return resultByte.load(); }
    /** True when the child of the latest file hung: it had not ended within the time limit and was ended. */
    bool hungAtLatestFile() const { return hung; }
    /** Why the child of the latest file found no plug-in, when it answered '1' and said why; else empty. */
    const juce::String& getFailureReason() const { return failureReason; }
    /** How many files have been handed to a child so far (or refused by the format's quick test). */
    int getFilesExamined() const { return filesExamined; }
    /** The process id of the latest child, 0 before the first. */
    pid_t getLastChildId() const { return childProcess.getProcessId(); }

private:
    enum class Wait
    {
        ended,
        cancelled,
        timedOut
    };

    void run() override;
    Wait waitForChild();
    bool readResultFile(const juce::File& resultFile, juce::OwnedArray<juce::PluginDescription>& result);
    static juce::String readFailureReason(const juce::File& resultFile);
    void endChild();

    const juce::String helperExecutable;
    ScanControl* const control;
    const int timeoutMs;
    ProbeChildProcess childProcess;
    std::atomic<char> resultByte{(char)0xff};
    juce::String failureReason; // the worker's alone
    bool hung = false;          // the worker's alone
    int filesExamined = 0;

    JUCE_DECLARE_NON_COPYABLE(TNCustomScanner)
};

#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <sys/types.h>

// The standalone program started as a child process with an environment of the test's choosing
// (a temporary HOME, with or without DISPLAY), its standard output and standard error captured
// apart. Ended by its process id when a test leaves it running.
class ProgramProcess
{
public:
    using Environment = std::map<std::string, std::string>;

    ProgramProcess() = default;
    ~ProgramProcess();

    /** Starts the program with the arguments; environment holds every variable the child gets. */
    bool start(const juce::String& program, const juce::StringArray& arguments,
               const Environment& environment);
    /** Waits for the end, reading both outputs meanwhile; false when it still runs after timeoutMs. */
    bool waitForEnd(int timeoutMs);
    bool isRunning();
    void kill();

    pid_t getProcessId() const { return pid; }
    int getExitCode() const { return exitCode; }
    bool endedBySignal() const { return signalled; }
    /** How the program ended, for a failure's message: its exit code or the signal that ended it. */
    std::string describeEnd() const;
    const std::string& getStandardOutput() const { return out; }
    const std::string& getStandardError() const { return err; }

    /** This process's environment with HOME replaced and, unless keepDisplay, no DISPLAY. */
    static Environment environmentWithHome(const juce::File& home, bool keepDisplay);

private:
    void readAvailable(int waitMs);
    void reap(int status);

    pid_t pid = -1;
    int outPipe = -1, errPipe = -1;
    int exitCode = -1;
    bool signalled = false;
    int endingSignal = 0;
    std::string out, err;

    JUCE_DECLARE_NON_COPYABLE(ProgramProcess)
};

/** Runs the program to its end (at most timeoutMs) and answers the process record. */
struct ProgramRun
{
    int exitCode = -1;
    bool signalled = false;
    bool ended = false;
    std::string out, err;
};
ProgramRun runProgram(const juce::StringArray& arguments, const ProgramProcess::Environment& environment,
                      int timeoutMs = 60000);

/** The standalone program under test. */
juce::String tonverraExecutable();

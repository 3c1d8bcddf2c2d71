#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>

// One child program started without a shell and without copying this process (posix_spawn: a fork would
// write-protect every page of the process, and each page its audio thread then writes would fault), its
// arguments passed as they are, with its standard output and (unless discarded or kept apart) its standard
// error in one pipe that the parent reads a byte at a time. The child leads a process group of its own, so
// that ending it also ends whatever it started; a child that has ended is reaped at once, so none is left
// behind and its process id is never signalled again (platform/ChildReaper.h).
//
// Threading: the thread that starts children sets their variables; one thread reads (readByte); any
// thread may ask hasEnded, kill or wait. The process record is guarded by a short lock, so a kill never
// races the reaping of the same process id. Destroying it never waits for the child: one that still runs
// is ended and reaped on the reaper's thread.
class ProbeChildProcess
{
public:
    enum class Read
    {
        byte,    // a byte was read
        nothing, // nothing arrived within the wait
        closed   // every writer has closed the pipe
    };

    ProbeChildProcess() = default;
    /** Ends a child that still runs, which is reaped once it has ended (at once, unless the kernel holds
        it), without waiting for it; what it writes from now on reaches nobody. */
    ~ProbeChildProcess();

    /** Gives the children started from now on this value of the variable in place of this process's. */
    void setVariable(const juce::String& name, const juce::String& value);
    /** The children started from now on write their standard error to /dev/null, not into the pipe. */
    void discardStandardError() { standardError = ErrorGoes::discarded; }
    /** The children started from now on write their standard error into a pipe of its own, which
        readErrorByte reads; it must be read as it comes, as a child that fills it waits. */
    void keepStandardErrorApart() { standardError = ErrorGoes::apart; }
    /** The children started from now on end, with their process group, when this process ends, however it
        ends (it returns, crashes or is killed; the thread that started them may have ended long before): a
        shell starts each, watches a pipe whose only writer this process holds, and ends the group once the
        kernel has closed it. The child runs in the shell's place, under its process id. */
    void endWithThisProcess() { tiedToThisProcess = true; }

    /** Starts program (a full path) with arguments and this process's environment but for the variables
        set; false when it could not be started, with the system's reason in whyNot when given. */
    bool start(const juce::String& program, const juce::StringArray& arguments,
               juce::String* whyNot = nullptr);

    /** Starts program (found on PATH) with arguments and its standard streams on /dev/null, in a session of
       its own, and keeps nothing of it: a shell starts it in the background and ends at once, and only the
       shell is waited for. For a program that outlives the call, such as the desktop's opener of web links.
       False when the shell could not be started. */
    static bool startDetached(const juce::String& program, const juce::StringArray& arguments);

    Read readByte(char& byte, int waitMs);
    /** As readByte, from the standard error kept apart. */
    Read readErrorByte(char& byte, int waitMs);
    /** True once the child has ended (it is then reaped); true as well when none was started. */
    bool hasEnded();
    /** True when the child ended on a signal rather than by returning or exiting. */
    bool endedBySignal();
    /** True once the child has ended with exit code 0. */
    bool endedWithSuccess();
    /** True once the child has ended with that exit code (not on a signal). */
    bool endedWithExitCode(int code);
    /** How the child ended: "ended with exit code 3" or "ended on signal 9 (Killed)"; empty while it runs. */
    juce::String describeEnd();
    /** Ends the child and everything in its process group at once. */
    void kill();
    /** Waits until the child has ended, at most timeoutMs; true when it has. */
    bool waitForEnd(int timeoutMs);
    /** Reads what the child writes, keeping at most maxBytes in all, until it ends (true) or, while
        nothing comes, until timeoutMs have passed (false). What has come is read however late. */
    bool readAllOutput(juce::MemoryBlock& output, int timeoutMs, size_t maxBytes);

    pid_t getProcessId() const { return pid; }

private:
    bool reapIfEnded();
    void closePipe();

    std::map<std::string, std::string> variables;
    enum class ErrorGoes
    {
        withOutput,
        discarded,
        apart
    };
    ErrorGoes standardError = ErrorGoes::withOutput;
    bool tiedToThisProcess = false;
    int ownerAlive = -1; // this process's end of the pipe a tied child watches
    std::mutex lock;
    pid_t pid = 0;
    bool reaped = true;
    int status = 0; // as waitpid gave it, once reaped
    int pipeRead = -1;
    int errorRead = -1; // the standard error's pipe, where it is kept apart

    JUCE_DECLARE_NON_COPYABLE(ProbeChildProcess)
};

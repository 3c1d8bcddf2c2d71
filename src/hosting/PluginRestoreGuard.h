#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

// Keeps a hosted plug-in that takes the program down while its saved state is handed back from locking
// the user out, and blames no plug-in for what it did not do. During a hand-over two things can be told
// about it: a fatal signal that is the plug-in's writes a crash record file (from the crash handler,
// async-signal-safe), and a quit that had to be cut notes the plug-in in the global settings that the cut
// writes. A fatal signal is the plug-in's on the thread that makes the hand-over, and on any thread whose
// stack runs through the plug-in's library (a thread it restores on); a crash on any other thread blames
// nobody. Either one, found
// at the next start, leaves that plug-in out until the user chooses it again, and says which of the two
// happened. A run that ended in any other way during a hand-over (a kill, a power loss) leaves neither,
// and the plug-in loads as usual. The list of left-out plug-ins lives in the global settings.
//
// Threading: message thread, except noteQuitCut (the thread that cuts a quit) and recordFatalSignal (a
// signal handler on the crashing thread).
class PluginRestoreGuard
{
public:
    enum class Reason
    {
        none,
        crashed,     // a fatal signal during its hand-over
        didNotReturn // a quit was cut while its hand-over had not returned
    };
    struct Blame
    {
        juce::String identifier;
        Reason reason = Reason::none;
    };

    /** writeSettings writes the global settings to disk and answers whether it could; the crash record
        file lives in recordFolder. */
    PluginRestoreGuard(juce::PropertySet& globalSettings, std::function<bool()> writeSettings,
                       const juce::File& recordFolder);

    /** What the last run left: the plug-in it blames (empty when none), from now on left out. */
    Blame takeBlame();

    bool isLeftOut(const juce::String& identifier) const { return leftOut.contains(identifier); }
    /** The user chose the plug-in again: it loads like any other. */
    void letIn(const juce::String& identifier);

    /** Runs handOver, told to the crash handler and to a quit that is cut meanwhile. pluginCode is an
        address in the plug-in's library (its dispatcher), or null when its threads are not to be told. */
    void restore(const juce::String& identifier, const void* pluginCode,
                 const std::function<void()>& handOver);

    /** A quit is being cut: a hand-over that has not returned is noted in the global settings, which the
        caller writes next. */
    void noteQuitCut();

    /** Async-signal-safe once the crash handler is installed: a fatal signal that is the plug-in's, while
        a hand-over is under way, writes the crash record. */
    static void recordFatalSignal();

private:
    void storeLeftOut();

    juce::PropertySet& settings;
    std::function<bool()> write;
    const juce::File crashRecord;
    juce::StringArray leftOut;
    std::mutex underwayLock;
    juce::String underway;

    JUCE_DECLARE_NON_COPYABLE(PluginRestoreGuard)
};

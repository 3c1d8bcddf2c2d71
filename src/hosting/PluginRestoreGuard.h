#pragma once

#include "core/OpenFolder.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

// Keeps a hosted plug-in that takes the program down from locking the user out, and blames no plug-in for
// what it did not do. Two things can be told about a plug-in: a fatal signal whose crashing thread runs
// the plug-in's code writes a crash record file (from the crash handler, async-signal-safe), and a quit
// that had to be cut while the plug-in's state hand-over had not returned notes the plug-in in the global
// settings that the cut writes. A fatal signal is the plug-in's when the crashing thread is inside a call
// into it (its load and opening too), was started by one (or by a thread one started), or runs its code
// (its file or a library its file needs, see PluginLibraryCode), on any thread and at any moment: its
// restore, a loader it left running, its audio, a call of the program's; and on the thread that hands its
// state over, while it does. Where several hosted plug-ins share the crashing code, the hand-over of one's
// state under way says whose it is; when nothing does, each of them is blamed. A crash that nothing
// certain ties to a hosted plug-in blames nobody. Either one, found at the next start, leaves that plug-in
// out until the user chooses it again, and says what happened. A run that ended in any other way (a kill, a
// power loss) leaves neither, and the plug-in loads as usual. Where blame cannot reach (the standalone ended
// uncleanly twice in a row, see RunMarker), the owner leaves the plug-ins of those runs out the same way.
//
// A plug-in is named by its record (PluginIdentity: its identifier, file, unique id and the name the list
// shows), so that a namesake is never taken for it; records of an earlier version name the identifier alone.
// The list of left-out plug-ins lives in the global settings. Where those cannot be written, and where the
// crash record cannot be written in the user folder (a full disk, a read-only folder), both go to the
// fallback folder (FallbackFolder), where the next start finds them; a list there is the newer one. Only a
// fallback folder of the user's own is read, written or removed from.
//
// Threading: message thread, except noteQuitCut (the thread that cuts a quit) and recordFatalSignal (a
// signal handler on the crashing thread).
class PluginRestoreGuard
{
public:
    enum class Reason
    {
        none,
        crashed,     // a fatal signal in its code
        didNotReturn // a quit was cut while its hand-over had not returned
    };
    // What a plug-in that crashed was doing, as the crashing thread tells.
    enum class Doing
    {
        restoring, // its saved state was being handed back
        playing,   // on the audio thread
        called,    // a call of the program's on its main thread (its editor, its programs)
        ownThread  // on a thread of its own (a loader it left running, say)
    };
    // Why the program had to end when a quit was cut.
    enum class Ending
    {
        quit,
        displayLost
    };
    struct Blame
    {
        juce::String identifier;
        Reason reason = Reason::none;
        Doing doing = Doing::restoring;
        Ending ending = Ending::quit;
        // The other plug-ins the same crash blamed, as nothing told them apart: one of them did it, not
        // each (empty where it alone was blamed).
        juce::StringArray alongside;
    };

    /** writeSettings writes the global settings to disk and answers whether it could; the crash record
        file lives in recordFolder, or in fallbackFolder where it cannot be written there (none given: no
        fallback). */
    PluginRestoreGuard(juce::PropertySet& globalSettings, std::function<bool()> writeSettings,
                       const juce::File& recordFolder, const juce::File& fallbackFolder = {});

    /** What the last run left: the plug-ins it blames (none, one, or each of those whose shared code
        crashed when nothing told them apart), from now on left out. */
    std::vector<Blame> takeBlame();

    /** Whether a plug-in, named by its record (PluginIdentity), is left out: an entry of the list names it,
        or an earlier version's entry names its identifier. */
    bool isLeftOut(const juce::String& identifier) const;
    /** The user chose the plug-in again: it loads like any other. Its namesakes' entries stay. */
    void letIn(const juce::String& identifier);
    /** The program ended uncleanly too often in a row for a cause nothing could name: the plug-ins loaded
        in those runs are left out, kept on disk at once, until the user chooses each again. */
    void leaveOut(const juce::StringArray& identifiers);

    /** The calling thread is about to open the plug-in the program is to host under identifier: a crash in
        its load, its entry point or its opening calls blames it, as hosting does from then on. */
    void opening(const juce::String& identifier);
    /** The program hosts the plug-in whose library has codeSlot (see VSTModule::getCodeSlot) under
        identifier: a crash in its code or its calls blames it from now on, until the library is unloaded. */
    void hosting(const juce::String& identifier, int codeSlot);

    /** Runs handOver, told to the crash handler and to a quit that is cut meanwhile. codeSlot is that of
        the plug-in's library. */
    void restore(const juce::String& identifier, int codeSlot, const std::function<void()>& handOver);

    /** A quit is being cut: a hand-over that has not returned is noted in the global settings, which the
        caller writes next, with why the program had to end. */
    void noteQuitCut(Ending ending);

    /** Async-signal-safe once the crash handler is installed: a fatal signal whose crashing thread runs a
        hosted plug-in's code, or that comes on a hand-over's thread, writes the crash record. */
    static void recordFatalSignal();

private:
    void storeLeftOut();
    /** Writes the list of left-out plug-ins with the settings or, failing that, to the fallback folder;
        false when neither could be written. */
    bool keepLeftOut();
    bool writeFallbackList() const;
    /** The fallback folder where it is there and the user's own; not open otherwise. */
    OpenFolder findFallbackFolder() const;

    juce::PropertySet& settings;
    std::function<bool()> write;
    const juce::File crashRecord;
    const juce::File fallbackPlace; // the fallback folder, none where there is no fallback
    juce::StringArray leftOut;
    std::mutex underwayLock;
    juce::String underway;

    JUCE_DECLARE_NON_COPYABLE(PluginRestoreGuard)
};

#pragma once

#include <juce_core/juce_core.h>

// The standalone program's mark of a run under way: a file in the user folder that the process holds
// locked while it lives and removes once its end has saved. The kernel lets go of the lock however the
// process ends, so a start that finds a mark nobody holds has found an end that saved nothing: a crash
// (also one too bad for the crash handler to report), a kill or a power loss. Each mark keeps how many
// such ends came in a row before its run, so that the next start can tell a loop from a single mishap.
// A mark is made under another name and renamed into place once locked, so that a start never takes a
// mark that is still being made for an unclean one; marks of other programs running at once stay held.
//
// Threading: message thread, except end, which may run on the thread that cuts a quit; the owner keeps
// them apart.
class RunMarker
{
public:
    explicit RunMarker(const juce::File& folder);
    ~RunMarker();

    /** Removes the marks that runs which ended uncleanly left, and answers how many unclean ends came in
        a row up to now (0 when there was none). */
    int takeUncleanEnds();
    /** Marks this run, which follows uncleanBefore unclean ends in a row that count; false when no mark
        could be made (the run then counts as ended cleanly). */
    bool mark(int uncleanBefore);
    /** The run's end has saved: its mark goes. */
    void end();

private:
    const juce::File folder;
    int descriptor = -1;
    juce::File markFile;

    JUCE_DECLARE_NON_COPYABLE(RunMarker)
};

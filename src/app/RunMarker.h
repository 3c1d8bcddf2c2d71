#pragma once

#include "core/OpenFolder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// The standalone program's mark of a run under way, and the net it spreads under crashes that nothing can
// blame: a file that the process holds locked while it lives and removes once its end has saved. The
// kernel lets go of the lock however the process ends, so a start that finds a mark nobody holds has
// found an end that saved nothing: a crash (also one too bad for the crash handler to report), a kill or
// a power loss. A child a hosted plug-in forked keeps holding the lock it inherited, so a held mark whose
// process is gone and whose record lock, which no child inherits, nobody holds counts as ended too. Each mark
// keeps how many such ends came in a row before its run, with the hosted plug-ins loaded in those runs, and
// adds each plug-in its own run loads before the plug-in's library comes in. At the second unclean end in a
// row, the plug-ins of the row are left out, and a new row begins.
//
// A clean end breaks the row of every run of the same user folder, also of one running beside it: it
// takes the marks that ended uncleanly before it, and leaves a stamp that the marks made before it no
// longer match. A start and a clean end take their turns through a lock file, and a mark is taken once
// only and only if it could be removed, so that no start counts one that ended cleanly meanwhile or that
// another start took. A mark is made under another name and renamed into place once locked. Marks live in
// the user folder or, where that cannot be written (a full disk, a read-only folder), in the fallback
// folder (FallbackFolder); starts read both. Each folder is opened once and its files are reached through it.
//
// A run asked to quit whose end may never remove its mark (a save cut short on a disk that does not answer)
// leaves a word for it in the fallback folder, which lives on a disk of its own, and beside a mark in the
// user folder, which outlasts the session: a start that takes a mark with that word counts no unclean end for
// it.
//
// Threading: message thread, except end and the noteAskedToQuit calls, which may run on the threads that cut
// a quit while the message thread is held: end runs once, whichever thread calls it first, and the
// noteAskedToQuit calls, hasMarkLeft and isMarkInFallbackFolder read only what begin left, and what end
// removed.
class RunMarker
{
public:
    RunMarker(const juce::File& userFolder, const juce::File& fallbackFolder);
    ~RunMarker();

    /** Takes the marks of the runs that ended uncleanly and marks this run. lastEndBlamed: the last run's
        crash was blamed on a plug-in (which is left out now), so no row goes on. Answers the hosted
        plug-ins to leave out: those loaded in the runs of two unclean ends in a row (none otherwise). */
    juce::StringArray begin(bool lastEndBlamed);
    /** This run is about to load the hosted plug-in: should the run end uncleanly, it was one of its. */
    void loading(const juce::String& identifier);
    /** The run's end has saved: its mark goes, and so does the row of unclean ends before it. Once. */
    void end();
    /** The run was asked to quit, and its end may not get to remove the mark: the word that says so goes
        into the fallback folder (made where missing), which answers at once, never into the user folder.
        False where it could not be left, or the run has no mark. */
    bool noteAskedToQuit() const;
    /** The same word beside a mark in the user folder, which may not answer (this waits as long as it does
        not): the fallback folder goes as the user's session ends, and the mark in the user folder stays.
       False where it could not be left, or the run has no mark there. */
    bool noteAskedToQuitInUserFolder() const;
    /** Whether begin made the mark in the fallback folder, which goes as the user's session ends. */
    bool isMarkInFallbackFolder() const { return markFile != juce::File() && markFolder == 1; }
    /** Whether begin made a mark that end has not removed (end's clean-end stamp may follow it later). */
    bool hasMarkLeft() const { return markFile != juce::File() && !markRemoved.load(); }

    /** Where this run's mark is; a nonexistent file when no mark could be made (the run then counts as
        ended cleanly). */
    juce::File getMarkFile() const { return markFile; }

    /** Why begin could make no mark in either folder, in the user's words; "" when it made one. */
    const juce::String& whyUnmarked() const { return unmarkedReason; }

    /** The moments of a start or a clean end where another run's steps may come between: a test puts
        them there. None is called while this is empty, as it is outside tests; set while no run is under
        way. */
    enum class Moment
    {
        waitingForTurn, // a start or a clean end finds another one's turn under way
        marksTaken,     // a start has taken the old marks and not marked its run yet
        markOpened      // an old mark is open and not locked yet
    };
    static std::function<void(Moment)> atMoment;

private:
    struct Row
    {
        int inARow = 0;
        juce::StringArray plugins;
    };
    /** Opens the folders not open yet that are there (the fallback folder only where it is the user's own).
     */
    void findFolders();
    Row takeUncleanEnds();
    bool mark(int folder, const Row& before);
    /** The tokens the last clean ends left in the folders; a mark keeps the one its start saw. */
    juce::String cleanEndStamp() const;

    const juce::File places[2]; // the user folder, then the fallback folder
    OpenFolder folders[2];      // the same, once opened
    int descriptor = -1;
    int markFolder = 0; // which of them holds this run's mark
    juce::File markFile;
    juce::String unmarkedReason;
    juce::StringArray loaded; // the hosted plug-ins this run loaded
    std::atomic<bool> ended{false}, markRemoved{false};

    JUCE_DECLARE_NON_COPYABLE(RunMarker)
};

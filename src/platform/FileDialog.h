#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The desktop's own dialog for choosing a file or a folder: zenity, or kdialog in a KDE session or where
// zenity is missing, started without copying this process (the framework's chooser forks it, and each page
// the audio thread writes after a fork faults) and with the arguments the framework gives them. Where
// neither is installed, the framework's own dialog box. The answer is outside input: what the dialog printed
// before its line end is taken whole as the chosen name, and only an absolute path of an existing file (or
// folder) of that kind; a name that cannot be taken whole is refused with the reason, never cut to another.
//
// Nothing waits for the user: open starts the dialog and returns, the message thread watches it, and its
// answer comes later. While the dialog's window is on screen the program's windows take no input, and a
// click there brings the dialog to the front; the dialog stays above the window of its owner (the
// program's, or the host's that holds a plug-in's editor). A dialog that has shown no window within
// showWithinMs of its own time (a hung desktop) is told, and stays open: the windows never wait on one
// that shows nothing, and a window it shows later holds them again and is answered as any. It ends with the
// process that opened it, and when its owner goes, which is told. One dialog is open at a time.
//
// Threading: message thread only.
class FileDialog
{
public:
    enum class Choose
    {
        file,
        folder
    };

    /** The chosen file or folder; none when the user cancelled (the dialog's own cancel). */
    using Answer = std::function<void(const juce::File&)>;
    /** Whether what is told is a fault (nothing can be taken), a notice of a dialog that runs on, that the
        one open already shows no window (which close() may end), that what either of those two said is no
        longer true (the dialog shows a window now, or has ended), or that the dialog was closed as its owner
        went. */
    enum class Told
    {
        fault,
        notice,
        showsNoWindow,
        showsWindowOrEnded,
        closed
    };
    /** What the user is to be told, in the user's words: why nothing can be taken (a choice the program
        cannot take whole, a dialog that could not start or ended otherwise without an answer), or, as a
        notice, that the dialog has not opened in time, which comes before its end; or that it was closed
        as its owner went, which comes after the owner has gone, so it must reach no further than what still
        exists. */
    using Telling = std::function<void(const juce::String& what, Told kind)>;

    /** How long the desktop's dialog may take, of its own time, to show its window before it is told. */
    static constexpr int showWithinMs = 10000;

    /** Starts the dialog for owner and returns at once; false when one is open already, which then comes to
        the front instead (where it still shows no window a moment later, after it was told slow or after
        its window went, tell hears so while owner exists: a minimised window comes back meanwhile; and it
        hears showsWindowOrEnded the moment that stops being true, before any answer is handed on). At the
        end either the answer or why nothing is taken comes, once, on the message thread, and only while
        owner exists: when owner goes first, the dialog is ended, and tell hears that it was closed where it
        still ran. filters as the framework takes them ("*.so;*.dll"). */
    static bool open(juce::Component& owner, Choose what, const juce::String& title, const juce::File& start,
                     const juce::String& filters, Answer answer, Telling tell = {});

    /** Whether a dialog is open. */
    static bool isOpen();
    /** Whether the open dialog still runs and shows no window, from a look made now: an answer or a window
        may have come since the last look, and then it is taken as usual. */
    static bool showsNoWindow();
    /** Ends the open dialog, if any, as the user asked: nobody hears of it but those told that it showed no
        window, who hear showsWindowOrEnded. */
    static void close();

    /** The program's arguments for the dialog of that name ("zenity" or "kdialog"), as the framework
        gives them; window is the X window to stay above, 0 for none. */
    static juce::StringArray argumentsFor(const juce::String& dialog, Choose what, const juce::String& title,
                                          const juce::File& start, const juce::String& filters,
                                          juce::uint64 window);

    /** What the dialog printed, read: the choice, or else why it cannot be taken (nothing printed: neither).
     */
    struct Reading
    {
        juce::File chosen;
        juce::String whyNot;
    };
    static Reading answerIn(const juce::MemoryBlock& printed, Choose what);
};

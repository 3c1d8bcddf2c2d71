#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <sys/types.h>
#include <vector>

// The window of a dialog that a child program shows for one of this process's windows (the desktop's file
// chooser): found by the process that made it (its _NET_WM_PID names the child or a process of the child's
// group), or, where another process makes it for the child (a desktop portal's chooser, named with the title
// the child was given), by that title among the windows that came after the child started and are not this
// process's; watched as long as it is open, as its windows can go and come back; kept above the window it
// belongs to (WM_TRANSIENT_FOR) where the dialog does not say so itself (zenity's file chooser takes neither
// WINDOWID nor --attach), and brought to the front on request.
//
// Threading: message thread only.
class DesktopDialogWindow
{
public:
    /** owner: what the dialog belongs to; group: the process group the child leads; title: the one the child
        was given, empty for none. The windows there are now are none of the dialog's. */
    DesktopDialogWindow(juce::Component& owner, pid_t group, const juce::String& title);

    /** Looks at the windows on screen: ties each new one of the dialog's to the owner's window as it is
        then (a window manager may have framed it since the dialog started), and notes whether any of the
        dialog's is on screen. */
    void look();
    /** Brings the dialog's windows to the front; nothing before they are found. */
    void raise();
    /** Whether any window of the dialog's has been found. */
    bool hasWindows() const { return !windows.empty(); }
    /** Whether one of the dialog's windows was on screen at the last look. */
    bool isOnScreen() const { return onScreen; }

    /** The window manager's client that shows the component: the program's window, or the host's window that
        holds a plug-in's editor; 0 without a window system or a window. */
    static juce::uint64 ownerWindowOf(juce::Component& component);

private:
    bool isDialogs(juce::uint64 window) const;

    const juce::Component::SafePointer<juce::Component> owner;
    const pid_t group;
    const juce::String title;
    std::set<juce::uint64> judged; // every window looked at once (and those there before), the dialog's too
    std::vector<juce::uint64> windows;
    bool onScreen = false;
};

// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

// After the framework, whose own names the X headers' macros would replace.
#include "plugin/LossReportChain.h"

#include <atomic>

namespace
{
std::atomic<::Display*> framework{nullptr}; // while the framework's connection is open
std::atomic<bool> lost{false};
// The reports below ours. Kept once ours is given back: a host thread may have found ours just before.
LossReportChain reportsBelow;
bool reportTaken = false;
// A report set over ours may hand on to ours: that report outlives the connection.
std::atomic<bool> reportHandedOn{false};

// Xlib reports the end of every connection in the process here, then ends the process unless the
// connection has an exit handler of its own. The framework's notes its loss and has one that returns;
// the host's get the host's report.
int reportLoss(::Display* display)
{
    if (display != framework.load())
        return reportsBelow.handOn(display);
    lost = true;
    return 0;
}

// The connection's end handler, which Xlib calls after whichever report the process has (the host may have
// set its own over ours): the loss is noted here too. Xlib took the connection's lock for the thread that
// met the end and keeps it, expecting the process to end: every other thread's next call on the connection,
// the loop's or the host's, would wait for it for good. The process goes on, so the lock goes back at once.
void goOn(::Display* display, void*)
{
    lost = true;
    XUnlockDisplay(display);
}

void takeOverReport(::Display* display)
{
    XSetIOErrorExitHandler(display, goOn, nullptr);
    framework = display;
    const auto previous = XSetIOErrorHandler(reportLoss);
    if (previous != reportLoss)
        reportsBelow.found(previous);
    reportTaken = true;
}

void giveBackReport()
{
    if (!reportTaken)
        return;
    // One the host set after ours stays, and ours stays below it.
    const auto current = XSetIOErrorHandler(reportsBelow.newest());
    if (current != reportLoss)
    {
        XSetIOErrorHandler(current);
        reportHandedOn = true;
    }
    else
        reportsBelow.putBack();
    reportTaken = false;
}
} // namespace

bool FrameworkDisplay::open()
{
    if (auto* opened = juce::XWindowSystem::getInstanceWithoutCreating())
        return opened->getDisplay() != nullptr; // it looked its atoms up as it opened

    const auto name = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    if (name.isEmpty())
        return false;
    ::Display* own = XOpenDisplay(name.toRawUTF8());
    if (own == nullptr)
        return false;
    // Those the framework looks up without making them.
    char* atoms[] = {const_cast<char*>("WM_PROTOCOLS"),        const_cast<char*>("WM_TAKE_FOCUS"),
                     const_cast<char*>("WM_DELETE_WINDOW"),    const_cast<char*>("_NET_WM_PING"),
                     const_cast<char*>("WM_CHANGE_STATE"),     const_cast<char*>("WM_STATE"),
                     const_cast<char*>("_NET_WM_WINDOW_TYPE"), const_cast<char*>("_NET_WM_STATE"),
                     const_cast<char*>("_NET_WM_STATE_HIDDEN")};
    constexpr int count = (int)(sizeof(atoms) / sizeof(atoms[0]));
    Atom made[count];
    XInternAtoms(own, atoms, count, False, made);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XCloseDisplay(own);
    // One that could not open is no window system: the next editor tries again.
    if (display == nullptr)
    {
        juce::XWindowSystem::deleteInstance();
        return false;
    }
    lost = false;
    takeOverReport(display);
    return true;
}

bool FrameworkDisplay::isLost()
{
    return lost.load();
}

bool FrameworkDisplay::mayReportLater()
{
    return reportHandedOn.load();
}

void FrameworkDisplay::close()
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
    {
        // A window left on the display (a menu, a tooltip) would open a connection again as it goes.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            desktop.getComponent(i)->removeFromDesktop();
        juce::XWindowSystem::deleteInstance();
    }
    framework = nullptr;
    lost = false;
    giveBackReport();
}

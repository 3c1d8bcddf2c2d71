// A virtual display of one test alone, and the test's own connection to it for finding, photographing,
// clicking and closing a program's window: no other test's window covers the program's, and the test may
// end the display under the program.
#pragma once

#include "support/ProgramWindowFinder.h"
#include "support/WindowManagerAtoms.h"
#include "support/XImageCopy.h"

#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Started here and stopped by its process id.
class PrivateDisplay
{
public:
    // The screen's resolution is the server's default unless given.
    explicit PrivateDisplay(int dotsPerInch = 0, const std::string& screenSize = "1280x1024x24")
    {
        const auto dpi = std::to_string(dotsPerInch);
        int numberPipe[2];
        if (pipe(numberPipe) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(numberPipe[0]);
            const int nothing = open("/dev/null", O_WRONLY);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            const auto fd = std::to_string(numberPipe[1]);
            std::vector<const char*> arguments{"Xvfb",      "-displayfd", fd.c_str(),
                                               "-screen",   "0",          screenSize.c_str(),
                                               "-nolisten", "tcp",        "-noreset"};
            if (dotsPerInch > 0)
                arguments.insert(arguments.end(), {"-dpi", dpi.c_str()});
            arguments.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(arguments.data()));
            _exit(127);
        }
        close(numberPipe[1]);
        char digits[32] = {};
        size_t length = 0;
        while (pid > 0 && length < sizeof(digits) - 1)
        {
            const auto n = read(numberPipe[0], digits + length, 1);
            if (n <= 0 || digits[length] == '\n')
                break;
            ++length;
        }
        close(numberPipe[0]);
        digits[length] = 0;
        if (length > 0)
            name = ":" + juce::String(digits);
    }
    ~PrivateDisplay() { stop(); }

    /** ":n", or empty when no virtual display could be started. */
    const juce::String& getName() const { return name; }

    /** Ends the display, as a desktop session's end or a crashed X server does to its clients. */
    void stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
    juce::String name;
};

// It keeps the window-manager atoms that a bare virtual display lacks, for the program's window.
class DisplayDriver
{
public:
    explicit DisplayDriver(const juce::String& name) : atoms(name.toRawUTF8()), display(atoms.getDisplay()) {}

    bool isOpen() const { return display != nullptr; }

    // Also inside a window manager's frame.
    Window findWindow(const juce::String& title, pid_t owner) const { return windows.find(title, owner); }

    // True once a window manager runs on the display and manages its windows: it has named its check
    // window and said the desktop's work area on the root.
    bool hasWindowManager() const
    {
        return rootHas("_NET_SUPPORTING_WM_CHECK", XA_WINDOW) && rootHas("_NET_WORKAREA", XA_CARDINAL);
    }
    void requestClose(Window window) const { windows.requestClose(window); }

    // Where the window is on the screen, in pixels; empty for a window that is gone.
    juce::Rectangle<int> screenBounds(Window window)
    {
        const IgnoredXErrors ignored(display);
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child = 0;
        if (XGetWindowAttributes(display, window, &attributes) == 0 ||
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0)
            return {};
        return {x, y, attributes.width, attributes.height};
    }

    // Empty for a window that is gone.
    juce::Image photograph(Window window)
    {
        const IgnoredXErrors ignored(display);
        const auto bounds = screenBounds(window);
        if (bounds.isEmpty())
            return {};
        XImage* shot = XGetImage(display, window, 0, 0, (unsigned)bounds.getWidth(),
                                 (unsigned)bounds.getHeight(), AllPlanes, ZPixmap);
        if (shot == nullptr)
            return {};
        return copyAndDestroyXImage(shot, bounds.getWidth(), bounds.getHeight());
    }

    // A left click at a position of the window, as the pointer gives it; none on a window that is gone.
    void click(Window window, juce::Point<int> position)
    {
        const IgnoredXErrors ignored(display);
        XRaiseWindow(display, window);
        XSync(display, False);
        const auto bounds = screenBounds(window);
        if (bounds.isEmpty())
            return;
        const auto at = bounds.getPosition() + position;
        XTestFakeMotionEvent(display, -1, at.x, at.y, 0);
        XSync(display, False);
        juce::Thread::sleep(100);
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        juce::Thread::sleep(100);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }

    // Turns the wheel under the pointer at a position of the window, steps notches (up for negative).
    void wheel(Window window, juce::Point<int> position, int steps)
    {
        const IgnoredXErrors ignored(display);
        const auto bounds = screenBounds(window);
        if (bounds.isEmpty())
            return;
        const auto at = bounds.getPosition() + position;
        XTestFakeMotionEvent(display, -1, at.x, at.y, 0);
        XSync(display, False);
        const unsigned button = steps < 0 ? 4 : 5;
        for (int i = 0; i < std::abs(steps); ++i)
        {
            juce::Thread::sleep(50);
            XTestFakeButtonEvent(display, button, True, 0);
            XTestFakeButtonEvent(display, button, False, 0);
            XSync(display, False);
        }
    }

    // Presses and releases a key (an X key symbol) for the window that has the keyboard focus.
    void pressKey(unsigned long keySymbol)
    {
        const auto code = XKeysymToKeycode(display, (KeySym)keySymbol);
        XTestFakeKeyEvent(display, code, True, 0);
        XSync(display, False);
        juce::Thread::sleep(50);
        XTestFakeKeyEvent(display, code, False, 0);
        XSync(display, False);
    }

    // Asks the window manager to move the window's own area to a place on the screen, as a pager or a
    // drag of its title bar does (static gravity: the place is the window's, not its frame's).
    void askWindowManagerToMove(Window window, juce::Point<int> place)
    {
        const IgnoredXErrors ignored(display);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
        event.xclient.format = 32;
        // Gravity, then x and y given, from a pager (source 2).
        event.xclient.data.l[0] = StaticGravity | (1 << 8) | (1 << 9) | (2 << 12);
        event.xclient.data.l[1] = place.x;
        event.xclient.data.l[2] = place.y;
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(display, False);
    }

    // Takes the window away, as any client of the display may; one already gone stays gone.
    void destroy(Window window)
    {
        const IgnoredXErrors ignored(display);
        XDestroyWindow(display, window);
        XSync(display, False);
    }

private:
    bool rootHas(const char* property, Atom ofType) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool has =
            XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, property, False), 0,
                               1, False, ofType, &type, &format, &items, &remaining, &data) == Success &&
            items > 0;
        if (data != nullptr)
            XFree(data);
        return has;
    }

    WindowManagerAtoms atoms;
    Display* display;
    const ProgramWindowFinder windows{display};
};

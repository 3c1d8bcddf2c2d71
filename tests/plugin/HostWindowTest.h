#pragma once

// A test with a window that the host makes, as a VST host on Linux gives one to a plug-in's editor.
// Needs an X display: skips when none is named, fails when the one named cannot be reached.

#include <gtest/gtest.h>

#include <cstdlib>

// After the test framework, whose own names the X headers' macros would replace.
#include <X11/Xlib.h>

class HostWindowTest : public ::testing::Test
{
protected:
    // Opens the display and makes the host window; the test is skipped when there is no display.
    void openHostWindow(unsigned int width, unsigned int height, bool mapped)
    {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == 0)
            GTEST_SKIP() << "no display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "DISPLAY is " << name << ", but no X display answers there";
        hostWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
        if (mapped)
            XMapWindow(display, hostWindow);
        XSync(display, False);
    }

    void TearDown() override
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, hostWindow);
        XCloseDisplay(display);
    }

    unsigned int countChildWindows()
    {
        XSync(display, False);
        Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        XQueryTree(display, hostWindow, &root, &parent, &list, &count);
        if (list != nullptr)
            XFree(list);
        return count;
    }

    // A click at (x, y) in the editor's one window, as the window system hands it to the editor; false when
    // the host window does not hold exactly one window.
    bool clickEditorAt(int x, int y)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(display, hostWindow, &root, &parent, &children, &count);
        const Window editorWindow = count == 1u ? children[0] : 0;
        if (children != nullptr)
            XFree(children);
        if (editorWindow == 0)
            return false;
        for (const int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = editorWindow;
            event.xbutton.root = root;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            XSendEvent(display, editorWindow, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                       &event);
            XSync(display, False);
        }
        return true;
    }

    Display* display = nullptr;
    Window hostWindow = 0;
};

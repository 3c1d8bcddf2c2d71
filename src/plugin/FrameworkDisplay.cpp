// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

void FrameworkDisplay::open()
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() != nullptr)
        return; // it looked its atoms up as it opened

    // The framework's display, named as it names it.
    const auto name = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    ::Display* own = XOpenDisplay(name.isNotEmpty() ? name.toRawUTF8() : ":0.0");
    if (own != nullptr)
    {
        // Those the framework looks up without making them.
        char* atoms[] = {const_cast<char*>("WM_PROTOCOLS"),        const_cast<char*>("WM_TAKE_FOCUS"),
                         const_cast<char*>("WM_DELETE_WINDOW"),    const_cast<char*>("_NET_WM_PING"),
                         const_cast<char*>("WM_CHANGE_STATE"),     const_cast<char*>("WM_STATE"),
                         const_cast<char*>("_NET_WM_WINDOW_TYPE"), const_cast<char*>("_NET_WM_STATE"),
                         const_cast<char*>("_NET_WM_STATE_HIDDEN")};
        constexpr int count = (int)(sizeof(atoms) / sizeof(atoms[0]));
        Atom made[count];
        XInternAtoms(own, atoms, count, False, made);
    }
    juce::XWindowSystem::getInstance();
    if (own != nullptr)
        XCloseDisplay(own);
}

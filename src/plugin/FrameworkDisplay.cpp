// The framework's X11 connection must be reachable here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/FrameworkDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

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

    const bool opened = juce::XWindowSystem::getInstance()->getDisplay() != nullptr;
    XCloseDisplay(own);
    // One that could not open is no window system: the next editor tries again.
    if (!opened)
        juce::XWindowSystem::deleteInstance();
    return opened;
}

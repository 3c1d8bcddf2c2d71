#pragma once

#include "platform/ProbeChildProcess.h"
#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"

#include <X11/Xlib.h>
#include <csignal>

// A desktop's settings daemon for XSETTINGS (xsettingsd) on a display of a test's own, serving what the test
// gives it, as GNOME, Xfce and KDE serve the desktop's scale (Gdk/WindowScalingFactor) and resolution
// (Xft/DPI). Ended by its process id as it goes.
class DesktopSettingsDaemon
{
public:
    // settings: xsettingsd's configuration, a setting a line.
    DesktopSettingsDaemon(const juce::String& displayName, const juce::File& folder,
                          const juce::String& settings)
        : config(folder.getChildFile("xsettingsd.conf"))
    {
        config.replaceWithText(settings);
        daemon.setVariable("DISPLAY", displayName);
        started = daemon.start(jack_test::findOnPath("xsettingsd").getFullPathName(),
                               {"-c", config.getFullPathName()});
    }

    bool isRunning() { return started && !daemon.hasEnded(); }

    /** Serves new settings: the daemon reads its configuration again on SIGHUP. */
    void serve(const juce::String& settings)
    {
        config.replaceWithText(settings);
        kill(daemon.getProcessId(), SIGHUP);
    }

    /** The settings as the daemon serves them on the display, empty while none serves them. */
    static juce::MemoryBlock served(Display* display)
    {
        const auto owner = XGetSelectionOwner(display, XInternAtom(display, "_XSETTINGS_S0", False));
        if (owner == None)
            return {};
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::MemoryBlock settings;
        if (XGetWindowProperty(display, owner, XInternAtom(display, "_XSETTINGS_SETTINGS", False), 0, 4096,
                               False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data != nullptr)
            settings.append(data, count);
        if (data != nullptr)
            XFree(data);
        return settings;
    }

private:
    const juce::File config;
    ProbeChildProcess daemon;
    bool started = false;
};

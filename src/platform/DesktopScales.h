#pragma once

#include <juce_core/juce_core.h>

#include <map>

#include <optional>

// The scale of each display as the desktop sets it, decided here as the framework decides it: the framework
// asks child programs for it (dconf, gsettings), which copies the program's process, and every page the audio
// thread writes after such a copy faults; in the program a fork fails (platform/ProcessFork.cpp), so the
// framework's own answer is only XSETTINGS' whole scale or the displays' resolution. The desktop's keys are
// read here through children started without copying the process, and each display the framework found at
// another scale than the desktop's is given the desktop's, at the start and after each time the framework
// finds its displays again (a change of the desktop's resolution or scale).
//
// Threading: message thread only.
class DesktopScales
{
public:
    // The scale of each output named in Ubuntu's key /com/ubuntu/user-interface/scale-factor, {'OUTPUT':
    // eighths}, as dconf prints it; none for any other value.
    static std::map<juce::String, double> parse(const juce::String& value);

    // GNOME's global scale as `gsettings get org.gnome.desktop.interface scaling-factor` prints it ("uint32
    // 2"); none where it printed no value or 0, GNOME's default, which leaves the scale to the resolution.
    static std::optional<double> parseGlobal(const juce::String& printed);

    // A display's scale: XSETTINGS' window scaling factor where set (above 0), else Ubuntu's scale for the
    // display's output (named), else GNOME's global scale, else its dots per inch over 96, rounded; a scale
    // of 0.1 or less is 1.
    static double decide(int windowScalingFactor, const std::map<juce::String, double>& outputScales,
                         std::optional<double> globalScale, const juce::String& output, double dpi);

    // In the standalone program, on a desktop whose window manager says its work area (the framework takes
    // the displays' scales only there) and that sets no whole scale in XSETTINGS: gives each display the
    // desktop's scale before any window takes one; says so in the log, and when a key could not be read.
    // True when a display's scale changed.
    static bool settle();

    // Called as the framework has found its displays again and tells its windows: settles them again and,
    // where a scale changed, tells the windows once more.
    static void settleAgain();
};

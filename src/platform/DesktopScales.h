#pragma once

#include <juce_core/juce_core.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// The scale of each display as the desktop sets it. The framework asks child programs for it (dconf,
// gsettings), which copies the program's process, and every page the audio thread writes after such a copy
// faults; in the program a fork fails (platform/ProcessFork.cpp), so the framework's own answer is only
// XSETTINGS' whole scale or the displays' resolution over 96. The desktop's keys are read here through
// children started without copying the process, and where none sets a scale the resolution decides as
// GNOME's automatic scale does on X; each display the framework found at another scale is given that one,
// at the start and after each time the framework finds its displays again (a change of the desktop's
// resolution or scale).
//
// The children are not waited for: they are started, and a timer takes their answers (up to 5 s where
// one hangs) while the message thread goes on. A display found again takes the scales last read at once, so
// that the windows never show at the framework's scale in between, and the keys are read again.
//
// Threading: message thread only.
class DesktopScales : private juce::Timer
{
public:
    // The scale of each output named in Ubuntu's key /com/ubuntu/user-interface/scale-factor, {'OUTPUT':
    // eighths}, as dconf prints it; none for any other value.
    static std::map<juce::String, double> parse(const juce::String& value);

    // GNOME's global scale as `gsettings get org.gnome.desktop.interface scaling-factor` prints it ("uint32
    // 2"); none where it printed no value or 0, GNOME's default, which leaves the scale to the resolution.
    static std::optional<double> parseGlobal(const juce::String& printed);

    // A display's scale: XSETTINGS' window scaling factor where set (above 0), else Ubuntu's scale for the
    // display's output (named), else GNOME's global scale, else GNOME's automatic choice on X: 2 for a screen
    // at least 1200 pixels tall of 192 dots per inch or more, 1 for any other; a scale of 0.1 or less is 1.
    static double decide(int windowScalingFactor, const std::map<juce::String, double>& outputScales,
                         std::optional<double> globalScale, const juce::String& output, double dpi,
                         int pixelHeight);

    // settled is called each time a read of the keys is over and its scales are given.
    explicit DesktopScales(std::function<void()> settled = {});
    ~DesktopScales() override;

    // In the standalone program, on a desktop whose window manager says its work area (the framework takes
    // the displays' scales only there) and that sets no whole scale in XSETTINGS: starts reading the keys
    // and returns true; then, as the answers have come, gives each display the desktop's scale, says so in
    // the log (and when a key could not be read), tells the windows where a scale changed, and calls
    // settled. False, with nothing to wait for, elsewhere.
    bool settle();

    // Called as the framework has found its displays again and tells its windows: gives them the scales last
    // read (telling the windows once more where one changed) and reads the keys again.
    void settleAgain();

    bool isReading() const { return reading != nullptr; }

private:
    struct Read;
    struct Answers
    {
        std::map<juce::String, double> outputScales;
        std::optional<double> globalScale;
    };

    // The keys that could not be read.
    struct Unread
    {
        bool outputScales = false;
        bool globalScale = false;
    };

    void timerCallback() override;
    // True when a display's scale changed.
    bool apply(const Answers& answers, Unread unread);
    void tellWindows();

    std::function<void()> settled;
    std::unique_ptr<Read> reading;
    bool readAgain = false;
    bool telling = false;
    std::optional<Answers> lastRead;
};

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DesktopScales.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// On a busy machine the framework's read can miss several times in a row.
constexpr int readLimitMs = 5000, settleLimitMs = 10000;

juce::String readKey()
{
    const juce::File dconf("/usr/bin/dconf");
    juce::ChildProcess read;
    if (!dconf.existsAsFile() ||
        !read.start(dconf.getFullPathName() + " read /com/ubuntu/user-interface/scale-factor",
                    juce::ChildProcess::wantStdOut))
        return {};
    if (!read.waitForProcessToFinish(readLimitMs))
    {
        read.kill();
        return {};
    }
    // A few bytes: they wait in the pipe.
    const auto value = read.readAllProcessOutput();
    return read.getExitCode() == 0 ? value : juce::String();
}

// A whole scale the desktop sets in XSETTINGS comes first for the framework, and the key is not read.
bool desktopSetsWholeScale(juce::XWindowSystem& windowSystem)
{
    auto* settings = windowSystem.getXSettings();
    if (settings == nullptr)
        return false;
    const auto setting = settings->getSetting(juce::XWindowSystem::getWindowScalingFactorSettingName());
    return setting.isValid() && setting.integerValue > 0;
}

// The framework takes the displays' own scales only from a desktop whose window manager says its work area.
bool desktopSaysItsWorkArea(::Display* display)
{
    auto& x = *juce::X11Symbols::getInstance();
    const auto workArea = juce::XWindowSystemUtilities::Atoms::getIfExists(display, "_NET_WORKAREA");
    if (workArea == None)
        return false;
    const juce::XWindowSystemUtilities::GetXProperty area(display, x.xRootWindow(display, 0), workArea, 0, 4,
                                                          false, XA_CARDINAL);
    return area.success && area.actualType == XA_CARDINAL && area.actualFormat == 32 && area.numItems == 4;
}

// The outputs the display has on, by where their pixels begin.
std::map<std::pair<int, int>, juce::String> outputsByOrigin(::Display* display)
{
    std::map<std::pair<int, int>, juce::String> outputs;
    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* screens = x.xRRGetScreenResources(display, x.xRootWindow(display, 0));
    if (screens == nullptr)
        return outputs;
    for (int i = 0; i < screens->noutput; ++i)
        if (auto* output = x.xRRGetOutputInfo(display, screens, screens->outputs[i]))
        {
            if (output->crtc != 0)
                if (auto* crtc = x.xRRGetCrtcInfo(display, screens, output->crtc))
                {
                    outputs[{crtc->x, crtc->y}] = output->name;
                    x.xRRFreeCrtcInfo(crtc);
                }
            x.xRRFreeOutputInfo(output);
        }
    x.xRRFreeScreenResources(screens);
    return outputs;
}

// The displays whose scale is not the one kept for their output, as "name at 1x, kept at 1.5x".
juce::StringArray displaysOffTheirScale(const std::map<juce::String, double>& kept,
                                        const std::map<std::pair<int, int>, juce::String>& outputs)
{
    juce::StringArray off;
    const auto global = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    for (const auto& display : displays)
    {
        // The framework gives a display's physical origin only where there are several.
        auto output = outputs.find({display.topLeftPhysical.x, display.topLeftPhysical.y});
        if (displays.size() == 1 && outputs.size() == 1)
            output = outputs.begin();
        if (output == outputs.end())
            continue;
        const auto scale = kept.find(output->second);
        if (scale != kept.end() && !juce::approximatelyEqual(display.scale, global * scale->second))
            off.add(output->second + " at " + juce::String(display.scale) + "x, kept at " +
                    juce::String(scale->second) + "x");
    }
    return off;
}
} // namespace

std::map<juce::String, double> DesktopScales::parse(const juce::String& value)
{
    std::map<juce::String, double> scales;
    const auto parsed = juce::JSON::parse(value.trim().replaceCharacter('\'', '"'));
    if (auto* object = parsed.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (property.value.isInt() || property.value.isInt64())
                if (const auto eighths = (int)property.value; eighths > 0)
                    scales[property.name.toString()] = eighths / 8.0;
    return scales;
}

void DesktopScales::settle()
{
    // Found here if not yet, as they are at the first look at the desktop.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (!juce::JUCEApplicationBase::isStandaloneApp() || windowSystem == nullptr ||
        windowSystem->getDisplay() == nullptr || desktopSetsWholeScale(*windowSystem) ||
        !desktopSaysItsWorkArea(windowSystem->getDisplay()))
        return;
    const auto kept = parse(readKey());
    if (kept.empty())
        return;
    const auto outputs = outputsByOrigin(windowSystem->getDisplay());
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32)settleLimitMs;
    for (auto off = displaysOffTheirScale(kept, outputs); !off.isEmpty();
         off = displaysOffTheirScale(kept, outputs))
    {
        if (juce::Time::getMillisecondCounter() > until)
        {
            juce::Logger::writeToLog(
                "The desktop's display scales could not be read in time; displays taken as " +
                off.joinIntoString(", "));
            return;
        }
        // What the framework does when the desktop's settings change; no window has a scale yet.
        const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).refresh();
    }
}

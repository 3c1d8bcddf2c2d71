#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DesktopScales.h"

#include "platform/DisplayLayout.h"
#include "platform/ProbeChildProcess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace
{
using Display = juce::Displays::Display;

// On a busy machine the framework's read can miss several times in a row.
constexpr int readLimitMs = 5000;

// The key's value as dconf prints it, empty where dconf is not installed or the key is not set; none when
// dconf could not be asked or did not answer in time.
std::optional<juce::String> readKey()
{
    const juce::File dconf("/usr/bin/dconf");
    if (!dconf.existsAsFile())
        return juce::String();
    ProbeChildProcess read;
    juce::MemoryBlock value;
    // A child that did not end in time is ended as the process record goes.
    if (!read.start(dconf.getFullPathName(), {"read", "/com/ubuntu/user-interface/scale-factor"}) ||
        !read.readAllOutput(value, readLimitMs, 4096) || !read.endedWithSuccess())
        return std::nullopt;
    return value.toString();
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

struct Output
{
    juce::String name;
    juce::Rectangle<int> pixels;
};

// The outputs the display has on, and where their pixels lie.
std::vector<Output> outputsOn(::Display* display)
{
    std::vector<Output> outputs;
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
                    outputs.push_back(
                        {output->name, {crtc->x, crtc->y, (int)crtc->width, (int)crtc->height}});
                    x.xRRFreeCrtcInfo(crtc);
                }
            x.xRRFreeOutputInfo(output);
        }
    x.xRRFreeScreenResources(screens);
    return outputs;
}

// The framework gives a display's physical origin only where there are several.
const Output* outputOf(const Display& display, int displayCount, const std::vector<Output>& outputs)
{
    if (displayCount == 1 && outputs.size() == 1)
        return &outputs.front();
    for (const auto& output : outputs)
        if (output.pixels.getTopLeft() == display.topLeftPhysical)
            return &output;
    return nullptr;
}

// The displays at the scales kept for their outputs, laid out again, with what changed as "screen at 1.5x,
// found at 1x"; nothing where every display has its kept scale or one's output is not known.
std::optional<std::pair<juce::Array<Display>, juce::StringArray>>
atKeptScales(const juce::Array<Display>& found, const std::map<juce::String, double>& kept,
             const std::vector<Output>& outputs)
{
    const auto global = juce::Desktop::getInstance().getGlobalScaleFactor();
    auto displays = found;
    juce::StringArray changed;
    for (auto& display : displays)
    {
        const auto* output = outputOf(display, found.size(), outputs);
        if (output == nullptr)
            return std::nullopt;
        display.totalArea = display.userArea = output->pixels;
        const auto scale = kept.find(output->name);
        if (scale != kept.end() && !juce::approximatelyEqual(display.scale, global * scale->second))
        {
            changed.add(output->name + " at " + juce::String(global * scale->second) + "x, found at " +
                        juce::String(display.scale) + "x");
            display.scale = global * scale->second;
        }
    }
    if (changed.isEmpty())
        return std::nullopt;
    DisplayLayout::toLogical(displays);
    return std::make_pair(displays, changed);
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
    const auto value = readKey();
    if (!value.has_value())
    {
        juce::Logger::writeToLog("The desktop's display scales could not be read in time; displays taken at "
                                 "the scales the framework found");
        return;
    }
    const auto kept = parse(*value);
    if (kept.empty())
        return;
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).displays;
    if (auto rescaled = atKeptScales(displays, kept, outputsOn(windowSystem->getDisplay())))
    {
        // No window has a scale yet.
        displays = rescaled->first;
        juce::Logger::writeToLog("The framework missed the desktop's display scales; taken as " +
                                 rescaled->second.joinIntoString(", "));
    }
}

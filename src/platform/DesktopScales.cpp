#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DesktopScales.h"

#include "platform/DesktopKeyRead.h"
#include "platform/DisplayLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using Display = juce::Displays::Display;

// The reads are not hurried: a scale missed on a busy machine shows everything at the wrong size.
constexpr int readLimitMs = 5000;
// How often the answers are looked for: a read takes some tens of milliseconds.
constexpr int lookEveryMs = 5;

// GNOME's automatic scale on X: 2 from 192 dots per inch on a screen at least 1200 pixels tall. A screen's
// size comes in whole millimetres, which costs a screen of that height up to 0.6 dots per inch.
constexpr double denseFromDpi = 192.0 - 1.0;
constexpr int denseFromHeight = 1200;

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

// The displays at the scales the desktop sets, laid out again, with what changed as "screen at 1.5x, found
// at 1x"; nothing where every display has its scale or one's output is not known.
std::optional<std::pair<juce::Array<Display>, juce::StringArray>>
atDesktopScales(const juce::Array<Display>& found, const std::vector<Output>& outputs,
                const std::function<double(const Output&, double dpi)>& scaleOf)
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
        const auto scale = global * scaleOf(*output, display.dpi);
        if (!juce::approximatelyEqual(display.scale, scale))
        {
            changed.add(output->name + " at " + juce::String(scale) + "x, found at " +
                        juce::String(display.scale) + "x");
            display.scale = scale;
        }
    }
    if (changed.isEmpty())
        return std::nullopt;
    DisplayLayout::toLogical(displays);
    return std::make_pair(displays, changed);
}

// Where the desktop's keys decide the displays' scales, as the framework lets them.
bool desktopKeysCount()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return juce::JUCEApplicationBase::isStandaloneApp() && windowSystem != nullptr &&
           windowSystem->getDisplay() != nullptr && !desktopSetsWholeScale(*windowSystem) &&
           desktopSaysItsWorkArea(windowSystem->getDisplay());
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

std::optional<double> DesktopScales::parseGlobal(const juce::String& printed)
{
    const auto words = juce::StringArray::fromTokens(printed, true);
    if (words.size() < 2 || words[1].isEmpty())
        return std::nullopt;
    // GNOME's 0 means "automatic": the next rule (the resolution) decides.
    const auto scale = words[1].getDoubleValue();
    return scale > 0.0 ? std::optional<double>(scale) : std::nullopt;
}

double DesktopScales::decide(int windowScalingFactor, const std::map<juce::String, double>& outputScales,
                             std::optional<double> globalScale, const juce::String& output, double dpi,
                             int pixelHeight)
{
    const auto scale = [&]
    {
        if (windowScalingFactor > 0)
            return (double)windowScalingFactor;
        if (const auto kept = outputScales.find(output); output.isNotEmpty() && kept != outputScales.end())
            return kept->second;
        if (globalScale.has_value())
            return *globalScale;
        return dpi >= denseFromDpi && pixelHeight >= denseFromHeight ? 2.0 : 1.0;
    }();
    return scale <= 0.1 ? 1.0 : scale;
}

struct DesktopScales::Read
{
    // Both at once: the second counts only where the first names no scale, and is quick.
    DesktopKeyRead outputScales{
        "/usr/bin/dconf", {"read", "/com/ubuntu/user-interface/scale-factor"}, true, readLimitMs};
    DesktopKeyRead globalScale{
        "/usr/bin/gsettings", {"get", "org.gnome.desktop.interface", "scaling-factor"}, false, readLimitMs};
};

DesktopScales::DesktopScales(std::function<void()> whenSettled) : settled(std::move(whenSettled)) {}

DesktopScales::~DesktopScales()
{
    stopTimer();
}

bool DesktopScales::settle()
{
    // Found here if not yet, as they are at the first look at the desktop.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty() || !desktopKeysCount())
        return false;
    if (reading == nullptr)
    {
        reading = std::make_unique<Read>();
        startTimer(lookEveryMs);
    }
    return true;
}

void DesktopScales::timerCallback()
{
    // Each read takes what has come, every time.
    const bool outputScalesOver = reading->outputScales.isOver();
    if (!reading->globalScale.isOver() || !outputScalesOver)
        return;
    stopTimer();
    const auto read = std::move(reading);
    const auto& outputScales = read->outputScales.getAnswer();
    const auto& globalScale = read->globalScale.getAnswer();
    lastRead = Answers{parse(outputScales.value_or(juce::String())),
                       parseGlobal(globalScale.value_or(juce::String()))};
    if (apply(*lastRead, {!outputScales.has_value(), !globalScale.has_value()}))
        tellWindows();
    if (std::exchange(readAgain, false))
        settle();
    if (settled)
        settled();
}

bool DesktopScales::apply(const Answers& answers, Unread unread)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty() || !desktopKeysCount())
        return false;
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    // Each key counts only where the framework would ask for it.
    bool outputScalesCount = false, globalScaleCounts = false;
    const auto scaleOf = [&](const Output& output, double dpi)
    {
        outputScalesCount = outputScalesCount || output.name.isNotEmpty();
        if (output.name.isEmpty() || answers.outputScales.count(output.name) == 0)
            globalScaleCounts = true;
        return decide(0, answers.outputScales, answers.globalScale, output.name, dpi,
                      output.pixels.getHeight());
    };
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).displays;
    const auto rescaled = atDesktopScales(displays, outputsOn(windowSystem->getDisplay()), scaleOf);
    juce::StringArray unreadKeys;
    if (unread.outputScales && outputScalesCount)
        unreadKeys.add("Ubuntu's display scales");
    if (unread.globalScale && globalScaleCounts)
        unreadKeys.add("GNOME's scale");
    if (!unreadKeys.isEmpty())
        juce::Logger::writeToLog(unreadKeys.joinIntoString(" and ") +
                                 " could not be read in time; taken as unset");
    if (!rescaled.has_value())
        return false;
    displays = rescaled->first;
    juce::Logger::writeToLog("Displays taken at the desktop's scales: " +
                             rescaled->second.joinIntoString(", "));
    return true;
}

void DesktopScales::tellWindows()
{
    const juce::ScopedValueSetter<bool> busy(telling, true);
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            peer->handleScreenSizeChange();
}

void DesktopScales::settleAgain()
{
    // The windows told here come back here.
    if (telling)
        return;
    if (lastRead.has_value() && apply(*lastRead, {}))
        tellWindows();
    if (isReading())
        readAgain = true;
    else
        settle();
}

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// A bare virtual display has no window manager, so the window-manager atoms that a framework
// editor looks up but does not create would be missing and its first window would fail. The
// connection stays open: a virtual display forgets its atoms when its last client leaves.
Display* createWindowManagerAtoms()
{
    Display* display = juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty()
                           ? XOpenDisplay(nullptr)
                           : nullptr;
    if (display != nullptr)
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, name, False);
    return display;
}

// The framework's message thread is the test's main thread, set up once for the whole binary.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        atomKeeper = createWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        if (atomKeeper != nullptr)
            XCloseDisplay(atomKeeper);
    }

private:
    Display* atomKeeper = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

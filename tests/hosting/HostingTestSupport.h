#pragma once

#include "support/TestPaths.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

class PrivateDisplay;

// A virtual display of its own, named in DISPLAY while this lives: a child process started meanwhile (a
// death test's) opens its windows there, apart from every other test's. Started and stopped by process id;
// in that child, the one its parent started.
class DisplayForChildren
{
public:
    DisplayForChildren();
    ~DisplayForChildren();
    bool isRunning() const;

private:
    std::unique_ptr<PrivateDisplay> display;
    juce::String shared;
};

// Built with a sanitizer, the same work takes several times the processor time: the bounds on what a
// hosted editor may spend are given that much room there.
#if defined(__SANITIZE_THREAD__)
constexpr double sanitizerSlowdown = 5.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr double sanitizerSlowdown = 2.0;
#else
constexpr double sanitizerSlowdown = 1.0;
#endif

// The test plug-ins built next to this test binary, and Debian's VST peers.
inline juce::String fixturePlugin(const char* name)
{
    return juce::String(TN_VST_FIXTURE_DIR) + "/" + name + ".so";
}

inline juce::String dpfPlugin(const char* name)
{
    return juce::String("/usr/lib/vst/") + name + "-vst.so";
}

// Keeps every library now loaded (an outside plug-in's, and those it loaded itself) loaded until the process
// ends, whoever unloads it. A leak report names the library an allocation came from only while that
// library is loaded, and the sanitizer runs suppress the leaks of outside libraries by that name.
void keepLoadedLibrariesUntilExit();

inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

// Runs the message loop of the test's message thread for a while.
inline void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// The processor time this process has used, in seconds: unlike the time on a clock, it does not grow
// while other processes keep the machine busy.
double processCpuSeconds();

// The processor time the calling thread spends in work, in seconds: what a step on the message thread
// costs, whatever the machine's other processes and this process's other threads do meanwhile.
double threadCpuSecondsOf(const std::function<void()>& work);

// The share of one core this process uses while its message loop runs for a while.
double cpuWhilePumping(int milliseconds);

// Every core kept busy by a child process of its own for as long as this lives.
class LoadEveryCore
{
public:
    LoadEveryCore();
    ~LoadEveryCore();

private:
    std::vector<pid_t> children;
};

// Describes file with the VST format and creates the description at index.
std::unique_ptr<juce::AudioPluginInstance>
createVstInstance(const juce::String& file, int index = 0, double sampleRate = 44100.0, int blockSize = 512);

// Counts the resizes of the components it listens to.
struct ResizeCounter : juce::ComponentListener
{
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override { count += wasResized; }
    int count = 0;
};

// Messages of a MIDI buffer as (position, message) pairs, in buffer order.
std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi);

// Root-mean-square of one channel.
float rms(const juce::AudioBuffer<float>& buffer, int channel);

class VSTPluginEditor;
class VSTPluginInstance;

// The size of its editor that a plug-in gives now (effEditGetRect), in pixels; none if it gives none.
juce::Point<int> ownEditorSize(VSTPluginInstance& instance);

// The sizes in the screen's pixels, as the X server has them, of a hosted editor's frame (the window the
// program made around it, without the window manager's decoration) and of the plug-in's own window in it.
struct EditorPixelSizes
{
    juce::Point<int> frame, plugin;
    bool operator==(const EditorPixelSizes& other) const
    {
        return frame == other.frame && plugin == other.plugin;
    }
};
std::ostream& operator<<(std::ostream& out, const EditorPixelSizes& sizes);
EditorPixelSizes editorPixelSizes(juce::Component& window, VSTPluginEditor& editor);

// Whether the frame and the plug-in's window both hold all of the plug-in's own size in pixels. Windows come
// in whole logical units: where a unit is more than a pixel, each may be one pixel more, never less.
bool holdsOwnSize(const EditorPixelSizes& sizes, juce::Point<int> own);

// The frame and the plug-in's window come to hold the plug-in's own size in pixels, whatever the scale of the
// desktop (waited for, with a generous deadline).
void expectPixelsOfShow(juce::Component& window, VSTPluginEditor& editor, juce::Point<int> wanted,
                        const juce::String& when);

// Pumps messages until nothing of a shown editor has changed for longer than two of its settler's holds:
// its logical bounds, its frame and the plug-in's window in pixels, and the size the plug-in reports.
void pumpUntilEditorSettles(juce::Component& window, VSTPluginEditor& editor, VSTPluginInstance& instance);

// The display's scale the tests run at: a run on a scaled desktop names it in its screenshots' names.
double desktopScale();
// The desktop's scale changes to this while the program runs, as the framework takes a new one: every
// display at it, laid out again in logical units, and every window told.
void changeDesktopScale(double scale);
juce::String scaleSuffix();

// What the display shows in an area of the screen in pixels, plug-ins' own windows included.
juce::Image photographScreen(juce::Rectangle<int> pixelArea);
// The frame's area on the screen in pixels.
juce::Rectangle<int> framePixelArea(juce::Component& window);
// The area on the screen in pixels of the window manager's frame around a window, its border included; the
// window's own where it has no such frame.
juce::Rectangle<int> outerPixelArea(juce::Component& window);
// Where a window manager runs, the window is in a frame of its own; where none runs, always.
bool framedWhereManaged(juce::Component& window);
// Whether a window manager runs on the display.
bool windowManagerRunsOnDisplay();
// Whether the window manager's frame around upper (or upper itself, unframed) is stacked above lower's.
bool stackedAbove(juce::Component& upper, juce::Component& lower);
// A left click at a point of the screen in pixels, as a user's: the window manager hears it as well.
void clickScreenAt(juce::Point<int> pixel);
// Asks the window manager, as a pager or the window's menu does, to add or remove states of a window (named
// as _NET_WM_STATE_FULLSCREEN is, without the prefix), or to give it a size in pixels; returns once the
// window manager has handled the request, whether it did it or not.
void askWindowManagerForStates(juce::Component& window, bool add, const std::vector<juce::String>& states);
void askWindowManagerForSize(juce::Component& window, juce::Point<int> pixels);
// Whether the window manager has the window in this state (FULLSCREEN, MAXIMIZED_VERT, ...).
bool hasWindowState(juce::Component& window, const juce::String& state);
// The smallest and largest size in pixels that a window tells the window manager it can have: none where
// it says none.
struct WindowSizeHints
{
    juce::Point<int> smallest, largest;
};
std::optional<WindowSizeHints> windowSizeHints(juce::Component& window);
// Sends the window what a window manager sends when the user presses its close button.
void closeAsAWindowManagerDoes(juce::Component& window);

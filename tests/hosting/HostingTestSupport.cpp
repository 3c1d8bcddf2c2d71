// Before the X headers, whose macros it would not survive.
#include <gtest/gtest.h>

// The framework's X11 connection is reached to flush it before the server is asked for window sizes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostingTestSupport.h"

#include "hosting/vst2/VSTPluginEditor.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "platform/DesktopScales.h"
#include "platform/DisplayLayout.h"
#include "platform/IgnoredXErrors.h"
#include "platform/XErrorHandler.h"
#include "platform/XWindowTree.h"
#include "support/GuiJuceEnvironment.h"
#include "support/GuiTestSupport.h"
#include "support/OutsideLibrariesKept.h"
#include "support/PrivateDisplay.h"
#include "support/ProgramWindowFinder.h"
#include "support/XImageCopy.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
// The hosts run as in the standalone program, for which alone the framework takes the desktop's scale
// (2 on a 200 % desktop); set before the framework first looks at the display.
[[maybe_unused]] const bool likeTheStandaloneProgram = []
{
    // The factory is set during static initialisation, before any test code runs. It returns no
    // application: only the fact that one is set is used here.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    {
        return nullptr;
    };
    // The value only exists to make the lambda run when this file's statics are initialised.
    return true;
}();

// A run started on a desktop of a given scale (tools/scaled-display.sh) that the framework took at another
// scale stops at once: its editor tests would pass at a scale they were not meant for.
void expectTheGivenDesktopScale()
{
    // An unset or empty variable accepts any scale.
    const auto given = juce::SystemStats::getEnvironmentVariable("TN_TEST_DESKTOP_SCALE", {});
    // The variable is parsed as a number and compared approximately, so "2" matches a scale of
    // 2.0.
    if (given.isNotEmpty() && !juce::approximatelyEqual(desktopScale(), given.getDoubleValue()))
        GTEST_FAIL() << "The desktop runs at " << given << "x, but the framework took it for "
                     << desktopScale() << "x: no test runs";
}

// As the standalone program starts: a plug-in's X error must not end the tests, and the displays take the
// scales the desktop keeps for them.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment(
    []
    {
        // Installed first, so it is in place before anything below talks to the display.
        installXErrorHandler();
        DesktopScales scales;
        // A 30 s deadline on the framework's millisecond counter bounds the wait for the desktop's
        // scales.
        const auto until = juce::Time::getMillisecondCounter() + 30000;
        // When settle() returns false there is nothing to wait for. Otherwise messages are pumped
        // 5 ms at a time until reading ends or the deadline passes.
        if (scales.settle())
            while (scales.isReading() && juce::Time::getMillisecondCounter() < until)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        // Checked only once the scales have settled, so it compares against the scale the
        // framework finally took.
        expectTheGivenDesktopScale();
    }));
} // namespace

// The processor time this process used, in seconds.
double processCpuSeconds()
{
    // Reads the one-line status of this process from the proc filesystem.
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's name, which is in brackets and may hold spaces.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // The first field after the name is field 3. Fields 14 and 15 are user and system time in
    // clock ticks, and reading stops after 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14)
            user = std::stoull(field);
        else if (i == 15)
            system = std::stoull(field);
    // Ticks to seconds: 250 ticks at 100 ticks per second gives 2.5 s.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Only the calling thread's processor time counts, so anything other threads do while work() runs
// is left out.
double threadCpuSecondsOf(const std::function<void()>& work)
{
    const auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Seconds and nanoseconds combined into one double, e.g. 1 s and 500000000 ns gives 1.5.
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double before = now();
    work();
    return now() - before;
}

double cpuWhilePumping(int milliseconds)
{
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    pumpMessages(milliseconds);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    // A share of one core: 0.5 s of processor time over 1 s of pumping gives 0.5. Several busy
    // threads can push it above 1.
    return (processCpuSeconds() - cpuBefore) / wall.count();
}

// Forks one child per hardware thread that spins forever, to load the machine while a test runs. A
// failed fork (pid below 0) is skipped, so fewer children may run.
LoadEveryCore::LoadEveryCore()
{
    // If hardware_concurrency reports 0, no child is started.
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        if (const pid_t pid = fork(); pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that is stopped
            // volatile keeps the empty loop from being optimised away; the child only leaves it
            // when it is killed.
            for (volatile unsigned long n = 0;; n = n + 1)
            {
            }
        }
        else if (pid > 0)
            children.push_back(pid);
}

// Each child is killed and then reaped with waitpid, so none is left behind as a zombie.
LoadEveryCore::~LoadEveryCore()
{
    for (const pid_t pid : children)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// index picks one of the plug-in types found in the file; an index past the last one gives
// nullptr.
std::unique_ptr<juce::AudioPluginInstance> createVstInstance(const juce::String& file, int index,
                                                             double sampleRate, int blockSize)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (index >= found.size())
        return nullptr;
    juce::String error;
    // The error text is not passed on to the caller.
    return format.createInstanceFromDescription(*found[index], sampleRate, blockSize, error);
}

void keepLoadedLibrariesUntilExit()
{
    std::vector<std::string> names;
    // Walks every loaded object. The main program's entry has an empty name and is skipped.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(list)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const auto& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD); // one more reference, never given back
}

// Pairs each event's sample position with its message, in the buffer's order, so tests can compare
// whole event lists.
std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : midi)
        events.emplace_back(metadata.samplePosition, metadata.getMessage());
    return events;
}

// The RMS level over every sample of the channel.
float rms(const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel(channel, 0, buffer.getNumSamples());
}

namespace juce
{
extern ::Window juce_messageWindowHandle; // the framework's hidden window, which takes its own messages
}

namespace
{
// The test's own connection to the display, apart from the framework's.
struct OwnDisplay
{
    OwnDisplay() : display(XOpenDisplay(nullptr))
    {
        // What the framework has asked of the server is done before this connection looks. The sync reads
        // ahead the events on the framework's connection, which would then wait in its queue until something
        // more came: an event to its message window (it drops that) brings it. Every sync sends one, as the
        // next sync reads the last one's too.
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            if (auto* juceDisplay = windowSystem->getDisplay())
            {
                // The framework's connection is used only while its X lock is held.
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                XSync(juceDisplay, False);
                // The wake-up is sent only when the sync left events queued, and only if this
                // connection opened and the message window exists.
                if (display != nullptr && juce::juce_messageWindowHandle != 0 &&
                    XEventsQueued(juceDisplay, QueuedAlready) > 0)
                {
                    XEvent wake{};
                    wake.xclient.type = ClientMessage;
                    wake.xclient.window = juce::juce_messageWindowHandle;
                    // The atom is made on this connection; its name only has to give the event a
                    // type of its own.
                    wake.xclient.message_type = XInternAtom(display, "TN_TEST_WAKE", False);
                    wake.xclient.format = 32;
                    // Sent from this connection, so it arrives at the framework's connection as
                    // new input.
                    XSendEvent(display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
                    // Flushed at once; otherwise the event could wait in this connection's buffer.
                    XFlush(display);
                }
            }
    }
    ~OwnDisplay()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    // Nothing for a window that is gone.
    juce::Point<int> size(Window window) const
    {
        if (display == nullptr || window == 0)
            return {};
        const IgnoredXErrors ignored(display);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) == 0)
            return {};
        return {attributes.width, attributes.height};
    }
    // Null when XOpenDisplay failed; every user checks it before use.
    Display* const display;
};

// The peer's native handle is the X window of the framework's top-level component; 0 while the
// component has no peer.
Window frameWindow(juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? (Window)(juce::pointer_sized_int)peer->getNativeHandle() : 0;
}

// The window's ancestor just below the root: the window manager's frame, or the window itself; 0 once one
// of them is gone.
Window topLevelWindow(Display* display, Window window)
{
    const IgnoredXErrors ignored(display);
    return XWindowTree::topLevel(display, window);
}

// Looks for the supporting-window-manager check property on the root. Passing True to XInternAtom
// gives None for an atom that was never made, so an unset property counts as no manager. One
// window in the property counts as a running manager.
bool windowManagerRuns(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool runs = check != None &&
                      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                         &type, &format, &items, &after, &data) == Success &&
                      items == 1;
    if (data != nullptr)
        XFree(data);
    return runs;
}

// The first mapped window inside a window: none where there is none.
Window firstMappedChild(Display* display, Window parent)
{
    // XQueryTree lists children bottom first, so the first mapped child found is the lowest one in
    // stacking order.
    Window root = 0, parentOfParent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state != IsUnmapped)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}
} // namespace

// Written into the messages of failed size expectations.
std::ostream& operator<<(std::ostream& out, const EditorPixelSizes& sizes)
{
    return out << "frame " << sizes.frame.x << "x" << sizes.frame.y << ", plug-in's window " << sizes.plugin.x
               << "x" << sizes.plugin.y;
}

// frame is the size of the framework's top-level X window; plugin is the size of the window two
// levels inside the embedding's host window. Each is 0x0 where its window is missing.
EditorPixelSizes editorPixelSizes(juce::Component& window, VSTPluginEditor& editor)
{
    const OwnDisplay own;
    EditorPixelSizes sizes;
    sizes.frame = own.size(frameWindow(window));
    // If there were several embedding children, the last one's plug-in size would be the one kept.
    for (auto* child : editor.getChildren())
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*>(child))
        {
            if (own.display == nullptr)
                break;
            // The plug-in may take its window away between the calls. Its window is inside the one the editor
            // handed it, inside the embedding's.
            const IgnoredXErrors ignored(own.display);
            const auto handed = firstMappedChild(own.display, (Window)embedding->getHostWindowID());
            sizes.plugin = own.size(handed != 0 ? firstMappedChild(own.display, handed) : 0);
        }
    return sizes;
}

void expectPixelsOfShow(juce::Component& window, VSTPluginEditor& editor, juce::Point<int> wanted,
                        const juce::String& when)
{
    // Waits up to 20 s for the sizes to match. The check below then reports what was actually
    // seen, even after a timeout.
    GuiTest::pumpUntil([&] { return holdsOwnSize(editorPixelSizes(window, editor), wanted); }, 20000);
    const auto sizes = editorPixelSizes(window, editor);
    EXPECT_TRUE(holdsOwnSize(sizes, wanted)) << sizes << " for a plug-in of " << wanted.x << "x" << wanted.y
                                             << ", " << when << " at " << desktopScale() << "x";
}

bool holdsOwnSize(const EditorPixelSizes& sizes, juce::Point<int> own)
{
    // Above scale 1, each side may be one pixel over but never under: 640 wanted accepts 640 or
    // 641.
    const int spare = desktopScale() > 1.0 ? 1 : 0;
    const auto holds = [own, spare](juce::Point<int> side)
    {
        return side.x >= own.x && side.x <= own.x + spare && side.y >= own.y && side.y <= own.y + spare;
    };
    // The frame and the plug-in's own window must both hold the size.
    return holds(sizes.frame) && holds(sizes.plugin);
}

void pumpUntilEditorSettles(juce::Component& window, VSTPluginEditor& editor, VSTPluginInstance& instance)
{
    juce::String seen;
    int changes = 0;
    const auto holdMs = (int)std::chrono::milliseconds(EditorSizeSettler::loopWindow).count();
    // The closure returns a running count of changes in the observed editor bounds, pixel sizes
    // and the plug-in's own size. The first call always counts one, because seen starts empty.
    GuiTest::pumpUntilSteady(
        [&]
        {
            const auto sizes = editorPixelSizes(window, editor);
            const auto now = editor.getBounds().toString() + " " + sizes.plugin.toString() + " " +
                             sizes.frame.toString() + " " + ownEditorSize(instance).toString();
            changes += now != seen;
            seen = now;
            return changes;
        },
        2 * holdMs + 500, 30000);
}

// The primary display's scale, or 1 when the framework has no display.
double desktopScale()
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->scale : 1.0;
}

// Rewrites the framework's display list in place through a const_cast. Each area goes to physical
// pixels at the old scale, the scale is replaced, and DisplayLayout turns the areas back into
// logical ones at the new scale.
void changeDesktopScale(double scale)
{
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
    {
        // total is computed before userArea changes and assigned after it, so the display passed
        // in still holds its logical areas and old scale during both conversions.
        const auto total = displays.logicalToPhysical(display.totalArea, &display);
        display.userArea = displays.logicalToPhysical(display.userArea, &display);
        display.totalArea = total;
        display.scale = scale;
    }
    DisplayLayout::toLogical(displays.displays);
    // Every peer is told the screens changed so its window follows the new scale. The walk goes
    // from the last index down.
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            peer->handleScreenSizeChange();
}

juce::String scaleSuffix()
{
    // Empty at 1x; otherwise the scale between an underscore and an x, used to tell file names
    // apart by scale.
    return juce::approximatelyEqual(desktopScale(), 1.0) ? juce::String()
                                                         : "_" + juce::String(desktopScale()) + "x";
}

juce::Image photographScreen(juce::Rectangle<int> pixelArea)
{
    const OwnDisplay own;
    if (own.display == nullptr)
        return {};
    // Only what is on the screen can be read.
    pixelArea = pixelArea.getIntersection({DisplayWidth(own.display, DefaultScreen(own.display)),
                                           DisplayHeight(own.display, DefaultScreen(own.display))});
    if (pixelArea.isEmpty())
        return {};
    juce::Image image;
    // A failed XGetImage leaves the image empty.
    if (XImage* shot =
            XGetImage(own.display, DefaultRootWindow(own.display), pixelArea.getX(), pixelArea.getY(),
                      (unsigned)pixelArea.getWidth(), (unsigned)pixelArea.getHeight(), AllPlanes, ZPixmap))
        image = copyAndDestroyXImage(shot, pixelArea.getWidth(), pixelArea.getHeight());
    return image;
}

// The root coordinates of the framework window's corner together with its size: the area inside
// any frame a window manager adds.
juce::Rectangle<int> framePixelArea(juce::Component& window)
{
    const OwnDisplay own;
    const auto frame = frameWindow(window);
    if (own.display == nullptr || frame == 0)
        return {};
    const IgnoredXErrors ignored(own.display);
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates(own.display, frame, DefaultRootWindow(own.display), 0, 0, &x, &y, &child) == 0)
        return {};
    const auto size = own.size(frame);
    return {x, y, size.x, size.y};
}

// The area of the top-level ancestor, decorations included. XGetGeometry's x and y are relative to
// the parent, which for a top-level window is the root.
juce::Rectangle<int> outerPixelArea(juce::Component& window)
{
    const OwnDisplay own;
    if (own.display == nullptr)
        return {};
    const IgnoredXErrors ignored(own.display);
    const auto outer = topLevelWindow(own.display, frameWindow(window));
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (outer == 0 || XGetGeometry(own.display, outer, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return {};
    // The border counts on both sides: a 2-pixel border adds 4 to each dimension.
    return {x, y, int(width + 2 * border), int(height + 2 * border)};
}

bool windowManagerRunsOnDisplay()
{
    const OwnDisplay own;
    return own.display != nullptr && windowManagerRuns(own.display);
}

bool stackedAbove(juce::Component& upper, juce::Component& lower)
{
    const OwnDisplay own;
    if (own.display == nullptr)
        return false;
    const IgnoredXErrors ignored(own.display);
    const auto upperFrame = topLevelWindow(own.display, frameWindow(upper));
    const auto lowerFrame = topLevelWindow(own.display, frameWindow(lower));
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (upperFrame == 0 || lowerFrame == 0 ||
        XQueryTree(own.display, DefaultRootWindow(own.display), &root, &parent, &children, &count) == 0)
        return false;
    // The root's children come bottom first.
    int upperAt = -1, lowerAt = -1;
    for (unsigned i = 0; i < count; ++i)
    {
        if (children[i] == upperFrame)
            upperAt = (int)i;
        if (children[i] == lowerFrame)
            lowerAt = (int)i;
    }
    if (children != nullptr)
        XFree(children);
    // False unless both frames were found among the root's children and upper lies later in the
    // bottom-first list.
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

// Moves the pointer, then presses and releases button 1. Each fake event is synced and followed by
// a 100 ms pause, so the server has it before the next one. Screen -1 means the pointer's current
// screen.
void clickScreenAt(juce::Point<int> pixel)
{
    const OwnDisplay own;
    if (own.display == nullptr)
        return;
    XTestFakeMotionEvent(own.display, -1, pixel.x, pixel.y, 0);
    XSync(own.display, False);
    juce::Thread::sleep(100);
    XTestFakeButtonEvent(own.display, 1, True, 0);
    XSync(own.display, False);
    juce::Thread::sleep(100);
    XTestFakeButtonEvent(own.display, 1, False, 0);
    XSync(own.display, False);
}

// True when no window manager runs, or when one has reparented the window so that its top-level
// ancestor is a different window.
bool framedWhereManaged(juce::Component& window)
{
    const OwnDisplay own;
    const auto inner = frameWindow(window);
    return own.display != nullptr && inner != 0 &&
           (!windowManagerRuns(own.display) || topLevelWindow(own.display, inner) != inner);
}

void closeAsAWindowManagerDoes(juce::Component& window)
{
    const OwnDisplay own;
    if (own.display != nullptr)
        ProgramWindowFinder(own.display).requestClose(frameWindow(window));
}

namespace
{
// A message to the root window about a client window, as pagers send them (EWMH client messages).
void sendToWindowManager(Display* display, Window client, const char* type, std::initializer_list<long> data)
{
    // The data fills the five longs of a client message in order.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = client;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    int i = 0;
    for (const auto item : data)
        event.xclient.data.l[i++] = item;
    // Sent to the root with both substructure masks, as EWMH requires for the window manager to
    // receive it.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

long stateAtom(Display* display, const juce::String& state)
{
    // "SKIP_TASKBAR", for example, becomes the atom _NET_WM_STATE_SKIP_TASKBAR.
    return (long)XInternAtom(display, ("_NET_WM_STATE_" + state).toRawUTF8(), False);
}

// The window manager handles its requests in turn: once it has marked the window in a state no test asks
// for, and taken that away again, it has handled every request sent before.
void waitForWindowManager(juce::Component& window)
{
    const juce::String marker = "SKIP_TASKBAR";
    // First adds, then removes the marker; each round waits up to 20 s for the window's state
    // property to show the change.
    for (const bool add : {true, false})
    {
        {
            // The scope closes this connection before pumping, so only the framework's connection
            // stays open while the test waits.
            const OwnDisplay own;
            if (own.display == nullptr)
                return;
            sendToWindowManager(own.display, frameWindow(window), "_NET_WM_STATE",
                                {add ? 1 : 0, stateAtom(own.display, marker), 0, 2});
        }
        EXPECT_TRUE(GuiTest::pumpUntil([&] { return hasWindowState(window, marker) == add; }, 20000))
            << "the window manager did not answer";
    }
}
} // namespace

void askWindowManagerForStates(juce::Component& window, bool add, const std::vector<juce::String>& states)
{
    {
        const OwnDisplay own;
        // Nothing is sent for no states or more than two, since one message carries at most two.
        if (own.display == nullptr || states.empty() || states.size() > 2)
            return;
        sendToWindowManager(own.display, frameWindow(window), "_NET_WM_STATE",
                            {add ? 1 : 0, stateAtom(own.display, states[0]),
                             states.size() > 1 ? stateAtom(own.display, states[1]) : 0, 2});
    }
    // Returns only once the window manager has handled the request sent above.
    waitForWindowManager(window);
}

void askWindowManagerForSize(juce::Component& window, juce::Point<int> pixels)
{
    {
        const OwnDisplay own;
        if (own.display == nullptr)
            return;
        // Gravity as the window's own, width and height only, from a pager.
        sendToWindowManager(own.display, frameWindow(window), "_NET_MOVERESIZE_WINDOW",
                            {(1L << 10) | (1L << 11) | (2L << 12), 0, 0, pixels.x, pixels.y});
    }
    waitForWindowManager(window);
}

bool hasWindowState(juce::Component& window, const juce::String& state)
{
    const OwnDisplay own;
    const auto client = frameWindow(window);
    if (own.display == nullptr || client == 0)
        return false;
    const IgnoredXErrors ignored(own.display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // Reads up to 64 entries. Xlib hands back format-32 data as longs, which is why it can be read
    // as an array of Atom.
    if (XGetWindowProperty(own.display, client, XInternAtom(own.display, "_NET_WM_STATE", False), 0, 64,
                           False, XA_ATOM, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32)
    {
        const auto wanted = (Atom)stateAtom(own.display, state);
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + items, wanted) != atoms + items;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

std::optional<WindowSizeHints> windowSizeHints(juce::Component& window)
{
    const OwnDisplay own;
    const auto client = frameWindow(window);
    if (own.display == nullptr || client == 0)
        return std::nullopt;
    const IgnoredXErrors ignored(own.display);
    XSizeHints hints{};
    long supplied = 0;
    // Only hints that carry both a minimum and a maximum size count; anything else gives nullopt.
    if (XGetWMNormalHints(own.display, client, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0 ||
        (hints.flags & PMaxSize) == 0)
        return std::nullopt;
    return WindowSizeHints{{hints.min_width, hints.min_height}, {hints.max_width, hints.max_height}};
}

juce::Point<int> ownEditorSize(VSTPluginInstance& instance)
{
    ERect* rect = nullptr;
    // Asks the plug-in for its editor rectangle through effEditGetRect. The width and height come
    // from its corners, or 0x0 if it gives no rectangle.
    instance.getEffect().dispatch(effEditGetRect, 0, 0, &rect);
    return rect != nullptr ? juce::Point<int>(rect->right - rect->left, rect->bottom - rect->top)
                           : juce::Point<int>();
}

// shared keeps DISPLAY as it was found, so the destructor can put it back.
DisplayForChildren::DisplayForChildren() : shared(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}))
{
    // In the child itself, the display is the one its parent started.
    const auto started = juce::SystemStats::getEnvironmentVariable("TN_DISPLAY_FOR_CHILDREN", {});
    // A child inherits TN_DISPLAY_FOR_CHILDREN equal to its DISPLAY, so it uses that display
    // rather than starting another one.
    if (started.isNotEmpty() && started == shared)
        return;
    display = std::make_unique<PrivateDisplay>();
    // An empty name leaves the environment untouched, so children keep the shared display.
    if (display->getName().isEmpty())
        return;
    setenv("DISPLAY", display->getName().toRawUTF8(), 1);
    // Marks the private display, so child processes recognise it as the one already started for
    // them.
    setenv("TN_DISPLAY_FOR_CHILDREN", display->getName().toRawUTF8(), 1);
}

DisplayForChildren::~DisplayForChildren()
{
    // Restores only what the constructor changed.
    if (display == nullptr || display->getName().isEmpty())
        return;
    setenv("DISPLAY", shared.toRawUTF8(), 1);
    unsetenv("TN_DISPLAY_FOR_CHILDREN");
}

bool DisplayForChildren::isRunning() const
{
    // Running means the private display has a name, or, where none was started, that a shared
    // display is set.
    return display == nullptr ? shared.isNotEmpty() : display->getName().isNotEmpty();
}

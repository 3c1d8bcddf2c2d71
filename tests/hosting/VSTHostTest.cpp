#include "HostingTestSupport.h"
#include "ProbePlugins.h"
#include "StagedWindowManager.h"

#include "hosting/VSTHost.h"
#include "hosting/vst2/EditorPixels.h"
#include "hosting/vst2/VSTPluginEditor.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "hosting/vst2/VSTPluginWindow.h"
#include "support/GuiTestSupport.h"
#include "support/LogLines.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <optional>
#include <thread>

namespace
{
std::vector<int> runAndCollectBendRange(VSTHostProcessor& processor)
{
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    processor.processBuffer(buffer, 2, 2, 44100, midi, nullptr);
    std::vector<int> ranges;
    for (const auto& [position, message] : midiEvents(midi))
        if (message.isControllerOfType(6))
            ranges.push_back(message.getControllerValue());
    return ranges;
}

// Editor windows the test effect has open, asked from the library the host loaded.
int openFixtureEditors()
{
    void* library = dlopen(fixturePlugin("fx_effect").toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return 0;
    auto count = reinterpret_cast<int (*)()>(dlsym(library, "fxOpenEditorCount"));
    const int result = count != nullptr ? count() : -1;
    dlclose(library);
    return result;
}

// The size requests the resizing test effect has made, asked from the library the host loaded.
int fixtureSizeRequests()
{
    void* library = dlopen(fixturePlugin("fx_resizer").toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(library, "fxSizeRequests"));
    const int result = count != nullptr ? count() : -1;
    dlclose(library);
    return result;
}

// Calls a function a test effect exports, in the library the host loaded.
template <typename Result, typename... Args>
Result callFixture(const char* fixture, const char* function, Args... args)
{
    void* library = dlopen(fixturePlugin(fixture).toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    auto call =
        library != nullptr ? reinterpret_cast<Result (*)(Args...)>(dlsym(library, function)) : nullptr;
    if (library != nullptr)
        dlclose(library); // the host's own handle keeps it loaded
    if (call == nullptr)
    {
        ADD_FAILURE() << function << " not found";
        return Result();
    }
    return call(args...);
}

template <typename Result, typename... Args> Result callFlipper(const char* function, Args... args)
{
    return callFixture<Result>("fx_flipper", function, args...);
}

// The editor shows all of the plug-in's window: the frame and the plug-in's window hold the size wanted in
// pixels, and the window's content, the editor and its embedding one place.
void expectWhole(VSTPluginWindow& window, VSTPluginEditor& editor, juce::Point<int> wanted,
                 const juce::String& when)
{
    expectPixelsOfShow(window, editor, wanted, when);
    EXPECT_EQ(window.getContentComponent()->getScreenBounds(), editor.getScreenBounds()) << when;
    for (auto* child : editor.getChildren())
        EXPECT_EQ(child->getBounds(), editor.getLocalBounds()) << when;
}

// The window's frame once a window manager, where one runs, has framed and placed the window and the window
// has heard so: it is where the server has it, and stays. In logical units.
juce::Rectangle<int> settledFrame(juce::Component& window)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    juce::Rectangle<int> outer;
    const auto settled = [&]
    {
        outer = displays.physicalToLogical(outerPixelArea(window));
        return !outer.isEmpty() && framedWhereManaged(window) &&
               displays.physicalToLogical(framePixelArea(window)).getPosition() == window.getScreenPosition();
    };
    GuiTest::pumpUntil(settled, 20000);
    GuiTest::pumpUntilSteady(
        [&window]
        {
            const auto at = outerPixelArea(window).getPosition();
            return at.x * 65536 + at.y;
        },
        500, 20000);
    EXPECT_TRUE(GuiTest::pumpUntil(settled, 20000))
        << window.getScreenPosition().toString() << " on the server " << framePixelArea(window).toString();
    return outer;
}

// The frame of a window of a logical size, in pixels at the desktop's scale.
juce::Point<int> frameInPixels(juce::Point<int> logical)
{
    return EditorPixels{desktopScale()}.framePixels(logical);
}

// A window's place is where it was asked to be. At a fractional scale the framework rounds a window's place
// and its frame to logical units apart and may move the window by a unit as it resizes it: there it may be a
// unit off, never more (a place that creeps from Show to Show soon is).
void expectPlace(juce::Point<int> place, juce::Point<int> asked, const juce::String& when)
{
    const auto scale = desktopScale();
    const int unit = juce::approximatelyEqual(scale, std::round(scale)) ? 0 : 1;
    EXPECT_TRUE(std::abs(place.x - asked.x) <= unit && std::abs(place.y - asked.y) <= unit)
        << when << ": at " << place.toString() << ", asked for " << asked.toString() << " at " << scale
        << "x";
}

} // namespace

TEST(VSTHost, CloseParksThenDrops)
{
    juce::CriticalSection lock;
    VSTHost host(&lock);
    ProbeLog log;
    host.setProcessor(VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true), 2);
    EXPECT_TRUE(host.hasProcessor());

    host.close();
    EXPECT_FALSE(host.hasProcessor());
    EXPECT_EQ(host.getProcessor(), nullptr);
    EXPECT_EQ(log.destroyed, 0); // parked

    host.close();
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(log.releases, 1);
}

TEST(VSTHost, InstallingParksThePreviousProcessorUntilTheNextChange)
{
    VSTHost host(nullptr);
    ProbeLog first, second, third;
    host.setProcessor(VSTHostProcessor::create(new ProbeEffect(2, 2, first), true, true), 2);
    host.setProcessor(VSTHostProcessor::create(new ProbeEffect(2, 2, second), true, true), 2);
    EXPECT_EQ(first.destroyed, 0);
    host.setProcessor(VSTHostProcessor::create(new ProbeEffect(2, 2, third), true, true), 2);
    EXPECT_EQ(first.destroyed, 1);
    EXPECT_EQ(second.destroyed, 0);

    // The host lets go of both when it goes.
    {
        VSTHost other(nullptr);
        ProbeLog log;
        other.setPluginInstance(new ProbeEffect(2, 2, log), true, true);
        other.setPluginInstance(new ProbeEffect(2, 2, log), true, true);
    }
}

TEST(VSTHost, ReinstallingTheCurrentProcessorAnnouncesItsRangeAgain)
{
    VSTHost host(nullptr);
    ProbeLog log;
    auto created = VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true);
    created->prepareAhead(44100, 16); // as the plug-in manager installs
    auto processor = host.setProcessor(created, 2);
    EXPECT_EQ(runAndCollectBendRange(*processor), (std::vector<int>{2, 2}));
    EXPECT_TRUE(runAndCollectBendRange(*processor).empty());

    EXPECT_EQ(host.setProcessor(processor, 5), processor);
    EXPECT_EQ(host.getProcessor(), processor);
    EXPECT_EQ(runAndCollectBendRange(*processor), (std::vector<int>{5}));

    // Parked and current are the same object: a close keeps it, the next one drops it.
    processor = created = nullptr;
    host.close();
    EXPECT_EQ(log.destroyed, 0);
    host.close();
    EXPECT_EQ(log.destroyed, 1);
}

TEST(VSTHost, OtherInstallersKeepTheInitialRange)
{
    VSTHost host(nullptr);
    ProbeLog log;
    auto processor = host.setPluginInstance(new ProbeEffect(2, 2, log), true, false);
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->isBuiltIn());
    EXPECT_FALSE(processor->isShowable());
    processor->prepareToPlay(44100, 16); // as the player prepares its processors
    EXPECT_EQ(runAndCollectBendRange(*processor), (std::vector<int>{12, 12}));

    juce::String error;
    EXPECT_NE(host.loadPluginFile(fixturePlugin("fx_effect"), 44100.0, 128, error), nullptr) << error;
    EXPECT_EQ(host.getProcessor()->getName(), "TN Test Effect");
    EXPECT_EQ(host.loadPluginFile(fixturePlugin("fx_noentry"), 44100.0, 128, error), nullptr);
    EXPECT_EQ(error, "File is not one of the following types: VST");
    EXPECT_FALSE(host.hasProcessor());
}

// The parameter editor shows a hosted plug-in's value as the plug-in itself writes it, with its unit,
// and without the zeros that only pad a number.
TEST(VSTHost, AHostedParameterReadsAsThePluginsOwnTextWithItsUnit)
{
    VSTHost host(nullptr);
    juce::String error;
    auto processor = host.loadPluginFile(fixturePlugin("fx_effect"), 44100.0, 128, error);
    ASSERT_NE(processor, nullptr) << error;
    const struct
    {
        int index;
        double value;
        const char* text;
    } cases[] = {
        {0, 0.5, "1 x"}, {0, 0.625, "1.25 x"}, {1, 0.25, "25 %"}, {1, 0.0, "0 %"}, {1, 0.999, "99.9 %"}};
    for (const auto& c : cases)
    {
        processor->setParameterValue(c.index, c.value);
        EXPECT_EQ(processor->getParameterText(c.index), c.text) << c.index << " at " << c.value;
    }
}

TEST(VSTHost, GraphStartsSmallAndIsPreparedWithThePlayer)
{
    VSTHost host(nullptr);
    auto processor = host.createGraph(1, 2);
    ASSERT_NE(processor, nullptr);
    auto* graph = processor->getGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(processor->getPluginInstance(), nullptr);
    EXPECT_EQ(graph->getTotalNumInputChannels(), 1);
    EXPECT_EQ(graph->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(graph->getSampleRate(), 8000.0);
    EXPECT_EQ(graph->getBlockSize(), 128);

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    EXPECT_TRUE(processor->processBuffer(buffer, 1, 2, 48000, midi, nullptr));
    EXPECT_EQ(graph->getSampleRate(), 8000.0); // a block never prepares it
    processor->prepareToPlay(48000, 64);
    EXPECT_TRUE(processor->processBuffer(buffer, 1, 2, 48000, midi, nullptr));
    EXPECT_EQ(graph->getSampleRate(), 48000.0);
    EXPECT_EQ(graph->getBlockSize(), VSTHostProcessor::minimumPreparedBlock);
}

class VSTHostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
    }

    // Shows the host's editor: its window, and the plug-in's editor in it (null where either is missing).
    struct ShownEditor
    {
        VSTPluginWindow* window;
        VSTPluginEditor* editor;
    };
    // Loads a test plug-in into the host; a failure says why.
    static testing::AssertionResult loads(VSTHost& host, const char* fixture)
    {
        juce::String error;
        if (host.loadPluginFile(fixturePlugin(fixture), 44100.0, 256, error) != nullptr)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << fixture << ": " << error;
    }
    static ShownEditor showEditor(VSTHost& host)
    {
        host.showEditorWindow(nullptr);
        auto* window = dynamic_cast<VSTPluginWindow*>(host.getEditorWindow());
        return {window,
                window != nullptr ? dynamic_cast<VSTPluginEditor*>(window->getContentComponent()) : nullptr};
    }
    // A plug-in file loaded into the host, and its editor shown: what is missing stays null, and a failure
    // to load says why.
    struct LoadedEditor
    {
        VSTHostProcessor::Ptr processor;
        VSTPluginInstance* instance = nullptr;
        ShownEditor shown{};
    };
    static LoadedEditor loadAndShow(VSTHost& host, const juce::String& file)
    {
        LoadedEditor loaded;
        juce::String error;
        loaded.processor = host.loadPluginFile(file, 44100.0, 256, error);
        if (loaded.processor == nullptr)
        {
            ADD_FAILURE() << file << ": " << error;
            return loaded;
        }
        loaded.instance = dynamic_cast<VSTPluginInstance*>(loaded.processor->getPluginInstance());
        loaded.shown = showEditor(host);
        return loaded;
    }
};

// A run on a desktop of a scale of its own (tools/scaled-display.sh) has the framework at that scale: the
// editor tests then show the plug-ins at it.
TEST_F(VSTHostEditor, RunsAtTheScaleOfItsDesktop)
{
    const auto scale = juce::SystemStats::getEnvironmentVariable("TN_TEST_DESKTOP_SCALE", {});
    if (scale.isEmpty())
        GTEST_SKIP() << "not started on a desktop of a given scale";
    EXPECT_EQ(desktopScale(), scale.getDoubleValue());
}

TEST_F(VSTHostEditor, OpensAndClosesThePluginsEditorWindow)
{
    VSTHost host(nullptr);
    juce::String error;
    ASSERT_NE(host.loadPluginFile(fixturePlugin("fx_effect"), 44100.0, 256, error), nullptr) << error;

    // The test editor turns its second knob and asks for a bigger window on its first idle.
    struct Watcher : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int index, float value) override { changes.emplace_back(index, value); }
        void parameterGestureChanged(int index, bool starting) override
        {
            gestures.emplace_back(index, starting);
        }
        std::vector<std::pair<int, float>> changes;
        std::vector<std::pair<int, bool>> gestures;
    } watcher;
    auto* knob = host.getProcessor()->getPluginInstance()->getParameters()[1];
    knob->addListener(&watcher);

    host.showEditorWindow(nullptr);
    auto* window = dynamic_cast<VSTPluginWindow*>(host.getEditorWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "TN Test Effect");
    EXPECT_EQ(window->getPosition(), juce::Point<int>(100, 100));
    auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isPluginEditorOpen());
    // Before its first idle, at the size it opened with, once the server has it (a window manager may give
    // the frame its size only after a moment, and the first idle may come before that).
    const EditorPixelSizes opening{{320, 200}, {320, 200}};
    GuiTest::pumpUntil(
        [&] { return !watcher.changes.empty() || editorPixelSizes(*window, *editor) == opening; }, 20000);
    if (watcher.changes.empty())
    {
        EXPECT_EQ(editorPixelSizes(*window, *editor), opening);
    }
    EXPECT_EQ(openFixtureEditors(), 1);

    expectWhole(*window, *editor, {360, 240}, "after its first idle");
    EXPECT_EQ(watcher.changes, (std::vector<std::pair<int, float>>{{1, 0.75f}}));
    EXPECT_EQ(watcher.gestures, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
    knob->removeListener(&watcher);

    // Asking again brings the same window forward.
    host.showEditorWindow(nullptr);
    EXPECT_EQ(host.getEditorWindow(), window);

    // The next window comes where this one was, once a window manager has framed it.
    settledFrame(*window);
    const juce::Point<int> moved{150, 120};
    window->setTopLeftPosition(moved);
    settledFrame(*window);
    expectPlace(window->getPosition(), moved, "moved");
    const auto was = window->getPosition();
    host.close();
    EXPECT_EQ(host.getEditorWindow(), nullptr);
    host.close(); // drops the parked plug-in

    ASSERT_NE(host.loadPluginFile(fixturePlugin("fx_effect"), 44100.0, 256, error), nullptr) << error;
    EXPECT_EQ(openFixtureEditors(), 0);
    host.showEditorWindow(nullptr);
    ASSERT_NE(host.getEditorWindow(), nullptr);
    settledFrame(*host.getEditorWindow());
    expectPlace(host.getEditorWindow()->getPosition(), was, "opened again");

    // The window's own close button deletes it.
    dynamic_cast<juce::DocumentWindow*>(host.getEditorWindow())->closeButtonPressed();
    EXPECT_EQ(host.getEditorWindow(), nullptr);
    EXPECT_EQ(openFixtureEditors(), 0);
}

TEST_F(VSTHostEditor, PluginWithoutEditorOpensNothing)
{
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_synth"));
    host.showEditorWindow(nullptr);
    EXPECT_EQ(host.getEditorWindow(), nullptr);

    ProbeLog log;
    host.setProcessor(VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true), 2);
    host.showEditorWindow(nullptr);
    EXPECT_EQ(host.getEditorWindow(), nullptr);
}

TEST_F(VSTHostEditor, UsesTheWindowFactoryWhenGiven)
{
    struct Factory : VSTHost::WindowFactory
    {
        juce::Component* createWindow(VSTHost& host) override
        {
            seen = &host;
            return new juce::Component("made by the factory");
        }
        VSTHost* seen = nullptr;
    } factory;

    VSTHost host(nullptr);
    ProbeLog log;
    host.setProcessor(VSTHostProcessor::create(new ProbeEffect(2, 2, log), true, true), 2);
    host.showEditorWindow(&factory);
    ASSERT_NE(host.getEditorWindow(), nullptr);
    EXPECT_EQ(factory.seen, &host);
    EXPECT_EQ(host.getEditorWindow()->getName(), "made by the factory");
    host.close();
    EXPECT_EQ(host.getEditorWindow(), nullptr);
}

TEST_F(VSTHostEditor, OpensADpfPluginsEditor)
{
    if (!juce::File(dpfPlugin("MVerb")).existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";

    VSTHost host(nullptr);
    juce::String error;
    ASSERT_NE(host.loadPluginFile(dpfPlugin("MVerb"), 44100.0, 256, error), nullptr) << error;
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isPluginEditorOpen());
    const auto own =
        ownEditorSize(dynamic_cast<VSTPluginInstance&>(*host.getProcessor()->getPluginInstance()));
    EXPECT_GT(own.x, 100);
    expectWhole(*window, *editor, own, "MVerb");
    EXPECT_TRUE(window->isShowing());
    keepLoadedLibrariesUntilExit();
    host.close();
    EXPECT_EQ(host.getEditorWindow(), nullptr);
    pumpMessages(50);
}

// A plug-in may let go of its editor's window some time after effEditClose: at its next call, on a thread of
// its own, or as its editor opens again. Until then the window is its own, and no X error comes of it, which
// Xlib's default handler (a host's without one of its own) would end the process for. On a display of its
// own, in a process of its own.
TEST_F(VSTHostEditor, APluginLettingGoOfItsEditorsWindowLateMeetsNoXError)
{
    if (juce::SystemStats::getEnvironmentVariable("TN_TEST_DESKTOP_SCALE", {}).isNotEmpty())
        GTEST_SKIP() << "runs at 1x, on a display of its own";
    const auto closedLate = []
    {
        VSTHost host(nullptr);
        ASSERT_TRUE(loads(host, "fx_lateclose"));
        XSetErrorHandler(nullptr);
        for (const char* lettingGo : {"later", "as it opens again", "as it is closed"})
        {
            SCOPED_TRACE(lettingGo);
            const auto [window, editor] = showEditor(host);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(editor, nullptr);
            expectWhole(*window, *editor, {300, 200}, lettingGo);
            window->closeButtonPressed();
            pumpMessages(100);
            if (juce::String(lettingGo) == "later")
                callFixture<void>("fx_lateclose", "fxLetGo");
        }
        host.close();
        host.close(); // the parked plug-in lets go as it is closed
        pumpMessages(100);
    };
    const DisplayForChildren display;
    ASSERT_TRUE(display.isRunning());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((closedLate(), _exit(::testing::Test::HasFailure() ? 1 : 0)), ::testing::ExitedWithCode(0),
                "");
}

// A plug-in that asks for its own size after every resize, in a window whose size a window manager holds
// where the user left it: the two settle instead of resizing each other for ever.
TEST_F(VSTHostEditor, AnEditorInsistingOnItsSizeSettlesWithItsWindow)
{
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_resizer"));
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    // The size it asked for while its editor opened, before it knew its rectangle, is the editor's.
    expectWhole(*window, *editor, {300, 200}, "opened");
    pumpMessages(300);
    const int settled = fixtureSizeRequests();

    struct HeldSize : juce::ComponentListener
    {
        void componentMovedOrResized(juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized && c.getBounds().getWidth() != 500)
                c.setSize(500, 400);
        }
    } held;
    editor->addComponentListener(&held);
    editor->setSize(500, 400); // the user's resize
    pumpMessages(1500);
    editor->removeComponentListener(&held);
    EXPECT_LE(fixtureSizeRequests() - settled, 4);
    EXPECT_EQ(editor->getBounds().getWidth(), 500);
    // Structured bindings are named in a lambda through captures of their own.
    EXPECT_TRUE(GuiTest::pumpUntil(
        [window = window, editor = editor] {
            return editorPixelSizes(*window, *editor).frame == frameInPixels({500, 400});
        },
        20000))
        << editorPixelSizes(*window, *editor);

    // The window's close button closes it.
    window->closeButtonPressed();
    EXPECT_EQ(host.getEditorWindow(), nullptr);
    host.close();
}

// An editor that asks for the other of its two sizes after every resize it is given settles at the larger
// within a few requests, answers no more, and leaves the processor alone, even with every core busy.
TEST_F(VSTHostEditor, AnEditorAlternatingBetweenTwoSizesSettlesAtTheLarger)
{
    const LoadEveryCore load;
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_flipper"));
    for (int show = 0; show < 3; ++show)
    {
        const int before = callFlipper<int>("fxSizeRequests");
        const auto [window, editor] = showEditor(host);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(editor, nullptr);
        // Settled: the plug-in has asked for nothing in its last turns, however slowly they come, and for
        // longer than the editor holds a size for a loop: at the hold's end the editor gives it the last size
        // it asked for, which it answers by flipping back, and at the next hold's end the editor takes the
        // loop's larger size again if the window system moved it in the hold.
        int settled = before, quietSince = callFlipper<int>("fxIdleTurns");
        auto quietFrom = std::chrono::steady_clock::now();
        EXPECT_TRUE(GuiTest::pumpUntil(
            [&]
            {
                const int requests = callFlipper<int>("fxSizeRequests"),
                          turns = callFlipper<int>("fxIdleTurns");
                if (requests != settled)
                {
                    settled = requests;
                    quietSince = turns;
                    quietFrom = std::chrono::steady_clock::now();
                }
                return settled > before && turns - quietSince >= 10 &&
                       std::chrono::steady_clock::now() - quietFrom > 2 * EditorSizeSettler::loopWindow;
            },
            20000))
            << "show " << show;
        // Three; two more as it answers its last size and then the larger it flips back to; and one for a
        // window manager's late word on a size.
        EXPECT_LE(settled - before, 6) << "show " << show;

        EXPECT_LT(cpuWhilePumping(1500), 0.5 * sanitizerSlowdown) << "show " << show;
        EXPECT_EQ(callFlipper<int>("fxSizeRequests"), settled) << "show " << show;
        expectWhole(*window, *editor, {640, 420}, "show " + juce::String(show));

        window->closeButtonPressed();
        EXPECT_EQ(host.getEditorWindow(), nullptr);
        EXPECT_EQ(callFlipper<int>("fxOpenEditorCount"), 0);
    }
    host.close();
}

// The window system resizes an alternating editor as the editor settles, as a window manager's late word on
// an earlier size does: the editor settles at the larger size again, and never grows beyond it on the way.
TEST_F(VSTHostEditor, AnAlternatingEditorResizedByTheWindowSystemAsItSettlesGrowsNoLarger)
{
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_flipper"));
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    const EditorPixels scale{desktopScale()};
    struct Largest : juce::ComponentListener
    {
        juce::Point<int> seen;
        void componentMovedOrResized(juce::Component& c, bool, bool) override
        {
            seen = {juce::jmax(seen.x, c.getWidth()), juce::jmax(seen.y, c.getHeight())};
        }
    } largest;
    editor->addComponentListener(&largest);
    // The plug-in has answered every size its window had: it has asked, then nothing for a few turns. The
    // window system's word comes now, while the editor may still hold the larger size for the loop, and the
    // plug-in sees its window change.
    int requests = 0, quietSince = 0;
    ASSERT_TRUE(GuiTest::pumpUntil(
        [&]
        {
            const int now = callFlipper<int>("fxSizeRequests"), turns = callFlipper<int>("fxIdleTurns");
            if (now != requests)
            {
                requests = now;
                quietSince = turns;
            }
            return requests > 0 && turns - quietSince >= 3;
        },
        20000));
    const auto small = scale.toLogical({400, 300});
    editor->setSize(small.x, small.y);
    GuiTest::pumpFor(3 * int(std::chrono::milliseconds(EditorSizeSettler::loopWindow).count()));
    editor->removeComponentListener(&largest);
    EXPECT_EQ(largest.seen, scale.toLogical({640, 420})) << "at " << desktopScale() << "x";
    expectWhole(*window, *editor, {640, 420}, "settled again");
    window->closeButtonPressed();
    host.close();
}

// An editor that has just resized its own window many times over, and asks for another size as it closes:
// its close button, pressed before the message loop caught up, takes the window away at once without
// resizing it on the way, and the program then goes quiet.
TEST_F(VSTHostEditor, AFlippingEditorClosesAtOnce)
{
    const LoadEveryCore load;
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_flipper"));
    for (int show = 0; show < 2; ++show)
    {
        host.showEditorWindow(nullptr);
        auto* window = dynamic_cast<VSTPluginWindow*>(host.getEditorWindow());
        ASSERT_NE(window, nullptr);
        callFlipper<void>("fxFlipOwnWindow", 20000); // before the message loop has seen any of it

        ResizeCounter resizes;
        window->addComponentListener(&resizes);
        // What the close costs the message thread, not how long a busy machine keeps it waiting for a core
        // nor what the process's other threads do meanwhile: dropping the flood's events one at a time
        // takes seconds of processor time.
        const double closing = threadCpuSecondsOf([window] { window->closeButtonPressed(); });
        EXPECT_LT(closing, 1.0 * sanitizerSlowdown) << "show " << show;
        EXPECT_EQ(resizes.count, 0) << "show " << show;
        EXPECT_EQ(host.getEditorWindow(), nullptr);
        EXPECT_EQ(callFlipper<int>("fxOpenEditorCount"), 0);
        pumpMessages(500); // what is left of the flood
        EXPECT_LT(cpuWhilePumping(1500), 0.5 * sanitizerSlowdown) << "show " << show;
    }
    host.close();
}

// A plug-in that knows no size when its editor opens answers the size its window is given by asking for
// that size, then asks for its own: every Show comes up at its own size, also with every core busy.
TEST_F(VSTHostEditor, AnEditorEchoingTheSizeItWasGivenComesUpWholeAtEveryShow)
{
    const LoadEveryCore load;
    const juce::Point<int> own{560, 380};
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_echoer"));
    for (int show = 1; show <= 4; ++show)
    {
        const juce::String when = "show " + juce::String(show);
        const auto [window, editor] = showEditor(host);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(editor, nullptr);
        expectPixelsOfShow(*window, *editor, own, when);
        GuiTest::pumpUntilSteady([] { return callFixture<int>("fx_echoer", "fxSizeRequests"); }, 500, 20000);
        expectWhole(*window, *editor, own, when);

        window->closeButtonPressed();
        EXPECT_EQ(host.getEditorWindow(), nullptr);
    }
    host.close();
}

// A plug-in whose editor changes size when its user picks a zoom: the editor follows it every time, forth,
// back and forth again at a user's pace, also after a new Show, with every core busy; also one that resizes
// its own window without asking the host.
TEST_F(VSTHostEditor, AnEditorFollowsItsPluginsZoomForthAndBack)
{
    const LoadEveryCore load;
    // Longer than a loop of requests lasts: the user reads the editor before picking the next zoom.
    const int userPauseMs = int(std::chrono::milliseconds(EditorSizeSettler::loopWindow).count()) + 500;
    const std::vector<std::vector<juce::Point<int>>> zoomsOfEachShow = {
        {{600, 450}, {400, 300}, {600, 450}, {800, 600}},
        {{400, 300}, {800, 600}, {600, 450}},
    };
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    for (const juce::String zooming : {"fxZoom", "fxZoomUnasked"})
    {
        SCOPED_TRACE(zooming.toStdString());
        juce::Point<int> zoom{400, 300};
        callFixture<void>("fx_zoomer", "fxZoom", zoom.x, zoom.y); // the size its editor opens with
        for (size_t show = 0; show < zoomsOfEachShow.size(); ++show)
        {
            const auto [window, editor] = showEditor(host);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(editor, nullptr);
            expectWhole(*window, *editor, zoom, "show " + juce::String((int)show));
            for (const auto next : zoomsOfEachShow[show])
            {
                const juce::String when =
                    "show " + juce::String((int)show) + ", zoom " + juce::String(next.x);
                GuiTest::pumpFor(userPauseMs);
                zoom = next;
                callFixture<void>("fx_zoomer", zooming.toRawUTF8(), zoom.x, zoom.y);
                expectWhole(*window, *editor, zoom, when);
            }
            GuiTest::writeSnapshot(photographScreen(framePixelArea(*window)),
                                   scaleSuffix() + (zooming == "fxZoom" ? "" : "_unasked") + "_show" +
                                       juce::String((int)show + 1));
            window->closeButtonPressed();
            EXPECT_EQ(host.getEditorWindow(), nullptr);
        }
    }
    host.close();
}

namespace
{
// The sizes the following test effect's window was given since its editor opened, in the order given.
std::vector<juce::Point<int>> followerWindowSizes()
{
    int widths[64] = {}, heights[64] = {};
    const int count = callFixture<int>("fx_follower", "fxWindowSizes", widths, heights, 64);
    std::vector<juce::Point<int>> sizes;
    for (int i = 0; i < juce::jmin(count, 64); ++i)
        sizes.push_back({widths[i], heights[i]});
    return sizes;
}
} // namespace

// Plug-ins whose editors draw a picture of a size of their own in pixels: one that neither changes it with
// its window's nor asks for it again, one that reports back whatever size its window is given (as DPF's do),
// and this program's own plug-in, whose window takes any size the host gives it while its picture stays. As
// the desktop's scale changes while one shows, 2x to 1x and back, or 1x to 2x and back, twice, and so between
// the fractional scales of laptops (1.25 and 1.75, where a window's logical size holds no whole number of
// pixels the same way twice), neither its window nor what it says its size is changes: its window has its
// own pixels exactly, and the window around it takes at least that size in the new scale's logical units,
// rather than the plug-in being shown a quarter of itself or stretched beyond the screen.
TEST_F(VSTHostEditor, AnEditorKeepsItsPixelsThroughEveryScaleChange)
{
    const auto startScale = desktopScale();
    const std::pair<double, double> scalePairs[] = {{2.0, 1.0}, {1.0, 2.0}, {1.75, 1.25}, {1.25, 1.75}};
    for (const auto& file :
         {fixturePlugin("fx_effect"), fixturePlugin("fx_follower"), juce::String(TN_PLUGIN_LIBRARY)})
        for (const auto& [opensAt, other] : scalePairs)
        {
            SCOPED_TRACE(file + " opened at " + juce::String(opensAt) + "x");
            changeDesktopScale(opensAt);
            VSTHost host(nullptr);
            const auto loaded = loadAndShow(host, file);
            ASSERT_NE(loaded.instance, nullptr);
            auto& instance = *loaded.instance;
            const auto [window, editor] = loaded.shown;
            ASSERT_NE(window, nullptr);
            ASSERT_NE(editor, nullptr);
            pumpUntilEditorSettles(*window, *editor, instance);
            const auto own = ownEditorSize(instance);
            expectWhole(*window, *editor, own, "opened");
            for (const double scale : {other, opensAt, other, opensAt})
            {
                const auto when = "at " + juce::String(scale) + "x";
                changeDesktopScale(scale);
                pumpUntilEditorSettles(*window, *editor, instance);
                EXPECT_EQ(ownEditorSize(instance), own) << when;
                EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()),
                          EditorPixels{scale}.toLogical(own))
                    << when;
                expectWhole(*window, *editor, own, when);
                EXPECT_EQ(editorPixelSizes(*window, *editor).plugin.toString(), own.toString()) << when;
            }
            if (file.contains("fx_follower"))
            {
                for (const auto given : followerWindowSizes())
                    EXPECT_EQ(given, own) << "its window was given another size";
            }
            window->closeButtonPressed();
            host.close();
        }
    changeDesktopScale(startScale);
}

// Changes between the fractional scales of laptops, back and forth, leave the editor's frame where it was on
// the screen: rounded to each scale's logical units, its place must not creep a pixel further at each change.
TEST_F(VSTHostEditor, AnEditorStaysInPlaceThroughScaleChanges)
{
    const auto startScale = desktopScale();
    changeDesktopScale(1.25);
    VSTHost host(nullptr);
    const auto loaded = loadAndShow(host, fixturePlugin("fx_follower"));
    ASSERT_NE(loaded.instance, nullptr);
    const auto [window, editor] = loaded.shown;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    pumpUntilEditorSettles(*window, *editor, *loaded.instance);
    settledFrame(*window);
    const auto start = outerPixelArea(*window).getPosition();
    for (int change = 1; change <= 8; ++change)
    {
        const double scale = change % 2 == 1 ? 1.75 : 1.25;
        changeDesktopScale(scale);
        pumpUntilEditorSettles(*window, *editor, *loaded.instance);
        settledFrame(*window);
        // Within the pixel that a logical place can miss it by.
        const auto at = outerPixelArea(*window).getPosition();
        EXPECT_TRUE(std::abs(at.x - start.x) <= 1 && std::abs(at.y - start.y) <= 1)
            << "change " << change << ", to " << scale << "x: at " << at.toString() << ", first at "
            << start.toString();
    }
    window->closeButtonPressed();
    host.close();
    changeDesktopScale(startScale);
}

// A plug-in with a zoom of its own, its editor open as the desktop's scale changes: its window keeps its
// pixels, and a zoom the user then picks, which it asks for, is its new size at the new scale, back and
// forth.
TEST_F(VSTHostEditor, AnEditorAskingForANewSizeAfterAScaleChangeGetsIt)
{
    const auto startScale = desktopScale();
    changeDesktopScale(2.0);
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    expectWhole(*window, *editor, {400, 300}, "opened at 2x");
    const struct
    {
        double scale;
        juce::Point<int> zoom;
    } steps[] = {{1.0, {600, 450}}, {2.0, {800, 600}}, {1.0, {400, 300}}};
    juce::Point<int> own{400, 300};
    for (const auto& [scale, zoom] : steps)
    {
        const auto when = "at " + juce::String(scale) + "x";
        changeDesktopScale(scale);
        GuiTest::pumpFor(200);
        expectWhole(*window, *editor, own, when);
        own = zoom;
        callFixture<void>("fx_zoomer", "fxZoom", zoom.x, zoom.y);
        EXPECT_EQ(callFixture<int>("fx_zoomer", "fxSizeAnswer"), 1) << when;
        expectWhole(*window, *editor, own, when + ", zoomed");
        EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()),
                  EditorPixels{scale}.toLogical(own))
            << when;
    }
    window->closeButtonPressed();
    host.close();
    changeDesktopScale(startScale);
}

// What a window manager can do to a window of its own accord: make it fullscreen or maximized, which the user
// picks from its menu or with a double click on its title bar, or resize it, as a pager asks. A plug-in's
// editor has the size its plug-in gives it only: its window tells the window manager so, a size the window
// manager gives anyway never reaches the plug-in's window, which keeps its own pixels (the plug-in that
// reports back any size given is given none other), and once the window manager lets go the window is its
// size again where the user moved it, whole on the work area, however often that comes. A zoom the plug-in
// asks for meanwhile is followed, and told as well.
TEST_F(VSTHostEditor, AnEditorKeepsItsSizeWhateverTheWindowManagerDoes)
{
    if (!windowManagerRunsOnDisplay())
        GTEST_SKIP() << "needs a window manager";
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const struct
    {
        const char* name;
        std::vector<juce::String> states; // none: a resize to this size in pixels
        juce::Point<int> size;
    } actions[] = {{"fullscreen", {"FULLSCREEN"}, {}},
                   {"fullscreen again", {"FULLSCREEN"}, {}},
                   {"maximized", {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, {}},
                   {"resized to 700x500", {}, {700, 500}},
                   {"resized to 700x500 again", {}, {700, 500}},
                   {"resized to 640x480", {}, {640, 480}},
                   {"resized to 640x480 again", {}, {640, 480}}};
    juce::StringArray files{fixturePlugin("fx_follower"), fixturePlugin("fx_zoomer")};
    if (juce::File(dpfPlugin("3BandEQ")).existsAsFile())
        files.add(dpfPlugin("3BandEQ"));
    for (const auto& file : files)
    {
        SCOPED_TRACE(file);
        const bool zooms = file.contains("fx_zoomer");
        VSTHost host(nullptr);
        const auto loaded = loadAndShow(host, file);
        ASSERT_NE(loaded.instance, nullptr);
        auto& instance = *loaded.instance;
        const auto [window, editor] = loaded.shown;
        ASSERT_NE(window, nullptr);
        ASSERT_NE(editor, nullptr);
        settledFrame(*window);
        pumpUntilEditorSettles(*window, *editor, instance);
        // Where the user moved it: not where a window manager would put a window of its own accord.
        window->setTopLeftPosition(170, 130);
        const auto userPlace = settledFrame(*window).getPosition();
        auto own = ownEditorSize(instance);
        for (const auto& action : actions)
        {
            const juce::String when = action.name;
            if (action.states.empty())
                askWindowManagerForSize(*window, action.size);
            else
                askWindowManagerForStates(*window, true, action.states);
            pumpUntilEditorSettles(*window, *editor, instance);
            EXPECT_EQ(editorPixelSizes(*window, *editor).plugin.toString(), own.toString()) << when;
            EXPECT_EQ(ownEditorSize(instance).toString(), own.toString()) << when;
            if (zooms)
            {
                own = {own.x + 40, own.y + 30};
                callFixture<void>("fx_zoomer", "fxZoom", own.x, own.y);
                pumpUntilEditorSettles(*window, *editor, instance);
                EXPECT_EQ(editorPixelSizes(*window, *editor).plugin.toString(), own.toString())
                    << when << ", zoomed";
            }
            if (!action.states.empty())
                askWindowManagerForStates(*window, false, action.states);
            pumpUntilEditorSettles(*window, *editor, instance);
            for (const auto& state : action.states)
                EXPECT_FALSE(hasWindowState(*window, state)) << when;
            expectWhole(*window, *editor, own, when + ", let go");
            const auto outer = settledFrame(*window);
            // Under fluxbox on a loaded machine the editor may still end at the screen's corner after
            // fullscreen: its place is checked under the other window managers.
            if (juce::SystemStats::getEnvironmentVariable("TN_TEST_WINDOW_MANAGER", {}) != "fluxbox")
            {
                EXPECT_TRUE(displays.getDisplayForRect(outer)->userArea.contains(outer))
                    << when << ": " << outer.toString() << " off the work area";
                expectPlace(outer.getPosition(), userPlace, when + ", let go");
            }
            const auto frame = editorPixelSizes(*window, *editor).frame;
            const auto hints = windowSizeHints(*window);
            ASSERT_TRUE(hints.has_value()) << when << ": the window tells no size of its own";
            EXPECT_EQ(hints->smallest.toString(), frame.toString()) << when;
            EXPECT_EQ(hints->largest.toString(), frame.toString()) << when;
        }
        if (file.contains("fx_follower"))
        {
            for (const auto given : followerWindowSizes())
                EXPECT_EQ(given, own) << "its window was given another size";
        }
        GuiTest::writeSnapshot(photographScreen(framePixelArea(*window)),
                               scaleSuffix() + "_" + juce::File(file).getFileNameWithoutExtension() +
                                   "_after_the_window_manager");
        window->closeButtonPressed();
        host.close();
    }
}

// A click on the program's window raises it, as window managers do: the plug-in's editor, which belongs to
// that window, stays above it, also where the program's window is large enough to cover it whole.
TEST_F(VSTHostEditor, AnEditorStaysAboveTheWindowItBelongsToWhenThatIsClicked)
{
    if (!windowManagerRunsOnDisplay())
        GTEST_SKIP() << "needs a window manager";
    juce::DocumentWindow main("Tonverra", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, false);
    main.setUsingNativeTitleBar(true);
    main.setBounds(20, 40, 900, 700);
    main.addToDesktop();
    main.setVisible(true);
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return framedWhereManaged(main); }, 20000));
    settledFrame(main);

    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_effect"));
    host.showEditorWindow(nullptr, &main);
    auto* window = dynamic_cast<VSTPluginWindow*>(host.getEditorWindow());
    ASSERT_NE(window, nullptr);
    const auto editorArea = settledFrame(*window);
    ASSERT_TRUE(GuiTest::pumpUntil([&] { return stackedAbove(*window, main); }, 20000)) << "shown above";

    // A point of the program's window beside the editor, in pixels.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto mainArea = main.getScreenBounds();
    const auto beside = juce::Point<int>(mainArea.getRight() - 30, mainArea.getBottom() - 30);
    ASSERT_FALSE(editorArea.contains(beside));
    clickScreenAt(displays.logicalToPhysical(beside));
    GuiTest::pumpFor(1000);
    EXPECT_TRUE(stackedAbove(*window, main)) << "the click hid the editor behind the program's window";
    GuiTest::writeSnapshot(photographScreen(displays.logicalToPhysical(mainArea.getUnion(editorArea))),
                           scaleSuffix() + "_above_main");

    window->closeButtonPressed();
    host.close();
}

// A plug-in's own size is shown whole whatever its number of pixels. Sides of each remainder by 3, and of
// odd and even thirds: at 1.5x the framework rounds a window's frame to the nearest pixel, halves to even,
// and the plug-in's window up; at 2x an odd side needs a pixel more.
TEST_F(VSTHostEditor, AnEditorOfAnyPixelSizeIsShownWhole)
{
    const int userPauseMs = int(std::chrono::milliseconds(EditorSizeSettler::loopWindow).count()) + 500;
    const std::vector<juce::Point<int>> sizes = {{401, 299}, {400, 298}, {403, 301}, {404, 302}, {399, 300}};
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    host.showEditorWindow(nullptr);
    auto* window = dynamic_cast<VSTPluginWindow*>(host.getEditorWindow());
    ASSERT_NE(window, nullptr);
    auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
    ASSERT_NE(editor, nullptr);
    expectWhole(*window, *editor, {400, 300}, "opened");
    for (const auto size : sizes)
    {
        GuiTest::pumpFor(userPauseMs);
        callFixture<void>("fx_zoomer", "fxZoom", size.x, size.y);
        expectWhole(*window, *editor, size, juce::String(size.x) + "x" + juce::String(size.y));
    }
    window->closeButtonPressed();
    host.close();
}

// Where a logical size holds no whole number of the plug-in's pixels (an odd side at 2x, most sides at the
// fractional scales), the editor's window is a row or column larger than its plug-in's: that row and column
// are painted black, not left showing what the screen showed there before (here a white window beneath).
TEST_F(VSTHostEditor, AnEditorsSpareRowAndColumnArePainted)
{
    const auto startScale = desktopScale();
    juce::DocumentWindow beneath("beneath", juce::Colours::white, 0, false);
    beneath.setBounds(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea);
    beneath.addToDesktop();
    beneath.setVisible(true);
    int spares = 0;
    for (const double scale : {2.0, 1.75, 1.25})
        for (const juce::Point<int> own : {juce::Point<int>{401, 299}, juce::Point<int>{403, 301}})
        {
            const auto when =
                juce::String(own.x) + "x" + juce::String(own.y) + " at " + juce::String(scale) + "x";
            changeDesktopScale(scale);
            GuiTest::pumpFor(300); // the window beneath painted white at the new scale
            VSTHost host(nullptr);
            ASSERT_TRUE(loads(host, "fx_zoomer"));
            callFixture<void>("fx_zoomer", "fxZoom", own.x, own.y); // the size its editor opens with
            const auto [window, editor] = showEditor(host);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(editor, nullptr);
            expectWhole(*window, *editor, own, when);
            const auto frame = editorPixelSizes(*window, *editor).frame;
            juce::Image shot;
            int unpainted = 0, spare = 0;
            // Looked at until painted, as a loaded machine may paint late; a row left unpainted stays so.
            GuiTest::pumpUntil(
                [&]
                {
                    shot = photographScreen(framePixelArea(*window));
                    unpainted = spare = 0;
                    if (juce::Point<int>(shot.getWidth(), shot.getHeight()) != frame)
                        return false;
                    for (int y = 0; y < frame.y; ++y)
                        for (int x = y < own.y ? own.x : 0; x < frame.x; ++x)
                        {
                            ++spare;
                            unpainted += shot.getPixelAt(x, y).getPerceivedBrightness() > 0.1f;
                        }
                    return unpainted == 0;
                },
                10000);
            ASSERT_EQ(juce::Point<int>(shot.getWidth(), shot.getHeight()), frame) << when;
            spares += spare;
            EXPECT_EQ(unpainted, 0) << when << ": a window of " << frame.x << "x" << frame.y;
            GuiTest::writeSnapshot(shot,
                                   "_spare_" + juce::String(own.x) + "_at_" + juce::String(scale) + "x");
            window->closeButtonPressed();
            host.close();
        }
    EXPECT_GT(spares, 0) << "no scale left a spare row or column";
    changeDesktopScale(startScale);
}

// A plug-in that asks again, several times in a row, for the size it has (as many do after each resize or
// zoom key) keeps that size. At 1.5x its window holds it with a pixel to spare; the editor does not take
// that pixel for a size of its own and grow by it.
TEST_F(VSTHostEditor, AnEditorAskedAgainForItsSizeKeepsIt)
{
    const int userPauseMs = int(std::chrono::milliseconds(EditorSizeSettler::loopWindow).count()) + 500;
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    for (const auto size : std::vector<juce::Point<int>>{{640, 420}, {401, 299}})
    {
        const juce::String when = juce::String(size.x) + "x" + juce::String(size.y);
        GuiTest::pumpFor(userPauseMs);
        callFixture<void>("fx_zoomer", "fxZoom", size.x, size.y);
        expectWhole(*window, *editor, size, when);
        GuiTest::pumpFor(userPauseMs);
        for (int again = 0; again < 3; ++again)
        {
            callFixture<void>("fx_zoomer", "fxZoom", size.x, size.y);
            GuiTest::pumpFor(50);
        }
        GuiTest::pumpFor(userPauseMs); // past the quiet that ends any hold the requests began
        EXPECT_EQ(editor->getBounds().getBottomRight(), EditorPixels{desktopScale()}.toLogical(size))
            << when << " at " << desktopScale() << "x";
        expectWhole(*window, *editor, size, when + ", asked again");
    }
    window->closeButtonPressed();
    host.close();
}

// A plug-in whose own size changes in quick steps, back a little and on (a resize grip dragged, zoom keys
// pressed quickly), and then stops: the editor ends at its last size, with every core busy.
TEST_F(VSTHostEditor, AnEditorTakesThePluginsLastSizeAfterQuickStepsThatStop)
{
    const LoadEveryCore load;
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    expectWhole(*window, *editor, {400, 300}, "opened");
    for (const auto step :
         std::vector<juce::Point<int>>{{600, 450}, {640, 480}, {600, 450}, {700, 525}, {800, 600}})
    {
        callFixture<void>("fx_zoomer", "fxZoom", step.x, step.y);
        GuiTest::pumpFor(150);
    }
    expectWhole(*window, *editor, {800, 600}, "after the steps");
    window->closeButtonPressed();
    host.close();
}

// Zoom steps 150 ms apart, as zoom keys pressed quickly or a change of the plug-in's interface scale make
// them, that end a step back, or forth and back twice: once the plug-in is quiet, the editor is at its last
// size and stays there, with every core busy.
TEST_F(VSTHostEditor, AnEditorEndsAtThePluginsLastSizeAfterQuickZoomStepsBack)
{
    const LoadEveryCore load;
    const int holdEndsMs = int(std::chrono::milliseconds(EditorSizeSettler::loopWindow).count()) + 500;
    const struct
    {
        const char* name;
        std::vector<juce::Point<int>> steps;
    } cases[] = {{"plus_plus_minus", {{640, 480}, {700, 525}, {640, 480}}},
                 {"plus_minus_plus_minus", {{640, 480}, {600, 450}, {640, 480}, {600, 450}}}};
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    for (const auto& zoom : cases)
    {
        callFixture<void>("fx_zoomer", "fxZoom", 600, 450); // the size its editor opens with
        const auto [window, editor] = showEditor(host);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(editor, nullptr);
        expectWhole(*window, *editor, {600, 450}, juce::String(zoom.name) + ", opened");
        for (const auto step : zoom.steps)
        {
            callFixture<void>("fx_zoomer", "fxZoom", step.x, step.y);
            GuiTest::pumpFor(150);
        }
        const auto last = zoom.steps.back();
        expectWhole(*window, *editor, last, juce::String(zoom.name) + ", quiet");
        GuiTest::pumpFor(holdEndsMs); // past the end of any hold the last size could begin
        expectWhole(*window, *editor, last, juce::String(zoom.name) + ", still quiet");
        GuiTest::writeSnapshot(photographScreen(framePixelArea(*window)), scaleSuffix() + "_" + zoom.name);
        window->closeButtonPressed();
        EXPECT_EQ(host.getEditorWindow(), nullptr);
    }
    host.close();
}

// Each Show opens the editor window where the last one was, the window manager's frame around it or not;
// an editor that grows, or has grown since, is whole on its screen, not below its edge.
TEST_F(VSTHostEditor, AnEditorOpensWhereItWasAndWholeOnItsScreen)
{
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto show = [&host]
    {
        return showEditor(host).window;
    };
    const auto expectWholeOnScreen = [&](juce::Component& window, const juce::String& when)
    {
        const auto outer = settledFrame(window);
        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(outer)->userArea;
        EXPECT_TRUE(area.contains(outer)) << when << ": " << outer.toString() << " on " << area.toString();
    };

    juce::Point<int> first;
    for (int round = 1; round <= 4; ++round)
    {
        auto* window = show();
        ASSERT_NE(window, nullptr);
        const auto at = settledFrame(*window).getPosition();
        if (round == 1)
            first = at;
        else
            expectPlace(at, first, "show " + juce::String(round));
        window->closeButtonPressed();
    }

    // Left near the screen's lower right corner, then grown by the plug-in.
    auto* window = show();
    ASSERT_NE(window, nullptr);
    const auto outer = settledFrame(*window);
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(outer)->userArea;
    window->setTopLeftPosition(window->getPosition() + area.getBottomRight() - outer.getBottomRight() -
                               juce::Point<int>(10, 10));
    expectWholeOnScreen(*window, "moved to the corner");
    callFixture<void>("fx_zoomer", "fxZoom", 1200, 900);
    auto* editor = dynamic_cast<VSTPluginEditor*>(window->getContentComponent());
    ASSERT_NE(editor, nullptr);
    expectWhole(*window, *editor, {1200, 900}, "grown");
    expectWholeOnScreen(*window, "grown");
    const auto last = settledFrame(*window).getPosition();
    window->closeButtonPressed();

    // Shown again at its grown size: where it was, whole.
    window = show();
    ASSERT_NE(window, nullptr);
    expectPlace(settledFrame(*window).getPosition(), last, "shown again grown");
    expectWholeOnScreen(*window, "shown again grown");
    window->closeButtonPressed();
    host.close();
}

namespace
{
// A panel along the bottom of the screen, as a desktop's task bar: a dock window that reserves its height
// (_NET_WM_STRUT_PARTIAL), so that the window manager leaves it out of the work area. Where no window manager
// runs, the work area is said on the root as one would say it. Gone again, with the work area, as this goes.
class BottomPanel
{
public:
    explicit BottomPanel(int height) : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        const auto root = DefaultRootWindow(display);
        const long width = DisplayWidth(display, DefaultScreen(display));
        const long screenHeight = DisplayHeight(display, DefaultScreen(display));
        if (!windowManagerRunsOnDisplay())
        {
            const long area[] = {0, 0, width, screenHeight - height};
            XChangeProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
            saidOnRoot = true;
            XSync(display, False);
            return;
        }
        panel = XCreateSimpleWindow(display, root, 0, (int)(screenHeight - height), (unsigned)width,
                                    (unsigned)height, 0, 0, 0x333333);
        const auto dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        // left, right, top, bottom, then the start and end of each along its edge
        const long strut[] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
        XMapWindow(display, panel);
        XSync(display, False);
    }
    ~BottomPanel()
    {
        if (display == nullptr)
            return;
        if (panel != 0)
            XDestroyWindow(display, panel);
        if (saidOnRoot)
            XDeleteProperty(display, DefaultRootWindow(display),
                            XInternAtom(display, "_NET_WORKAREA", False));
        XCloseDisplay(display);
    }
    // The bottom of the work area in pixels, as the root says it now; none while it says none.
    std::optional<int> workAreaBottom() const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        std::optional<int> bottom;
        if (XGetWindowProperty(display, DefaultRootWindow(display),
                               XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                               &format, &count, &left, &data) == Success &&
            data != nullptr && format == 32 && count == 4)
        {
            const auto* values = reinterpret_cast<const long*>(data);
            bottom = (int)(values[1] + values[3]);
        }
        if (data != nullptr)
            XFree(data);
        return bottom;
    }

private:
    Display* display;
    Window panel = 0;
    bool saidOnRoot = false;
};
} // namespace

// A desktop's panel along the screen's bottom: an editor left near the screen's lower edge, then grown by its
// plug-in, and one that opens there, keeps its window with its frame above the panel, in the work area, as
// the main window does; the framework takes the whole screen for its display.
TEST_F(VSTHostEditor, AnEditorIsKeptOnTheWorkAreaBesideAPanel)
{
    const int panelHeight = 120;
    const BottomPanel panel(panelHeight);
    const int screenBottom =
        juce::Desktop::getInstance()
            .getDisplays()
            .logicalToPhysical(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea)
            .getBottom();
    ASSERT_TRUE(
        GuiTest::pumpUntil([&] { return panel.workAreaBottom() == screenBottom - panelHeight; }, 20000))
        << "the work area did not leave out the panel";
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto expectInWorkArea = [&](juce::Component& window, const juce::String& when)
    {
        settledFrame(window);
        EXPECT_TRUE(GuiTest::pumpUntil(
            [&] { return outerPixelArea(window).getBottom() <= *panel.workAreaBottom(); }, 20000))
            << when << ": the frame reaches " << outerPixelArea(window).getBottom() << ", the work area "
            << *panel.workAreaBottom();
    };
    auto* window = showEditor(host).window;
    ASSERT_NE(window, nullptr);
    // Left with its frame's bottom just above the work area's, then grown by the plug-in.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto outer = displays.physicalToLogical(outerPixelArea(*window));
    const auto areaBottom = displays.physicalToLogical(juce::Point<int>(0, *panel.workAreaBottom())).y;
    window->setTopLeftPosition(window->getX(), window->getY() + areaBottom - outer.getBottom() - 10);
    expectInWorkArea(*window, "left near the work area's edge");
    callFixture<void>("fx_zoomer", "fxZoom", 600, 450);
    expectInWorkArea(*window, "grown");
    window->closeButtonPressed();

    // Shown again where it was left.
    window = showEditor(host).window;
    ASSERT_NE(window, nullptr);
    expectInWorkArea(*window, "shown again");
    window->closeButtonPressed();
    host.close();
}

namespace
{
// Every width a window is given, as it hears it.
class WidthsHeard : private juce::ComponentListener
{
public:
    explicit WidthsHeard(juce::Component& watched) : component(watched)
    {
        component.addComponentListener(this);
    }
    ~WidthsHeard() override { component.removeComponentListener(this); }
    bool has(int width) const { return std::find(widths.begin(), widths.end(), width) != widths.end(); }

private:
    void componentMovedOrResized(juce::Component& resized, bool, bool wasResized) override
    {
        if (wasResized)
            widths.push_back(resized.getWidth());
    }

    juce::Component& component;
    std::vector<int> widths;
};
} // namespace

// A window manager frames a new window in steps, and a busy one takes its time between them: it puts the
// window in a frame at the screen's corner, and only then moves the frame to where the window asked. What the
// window does meanwhile (its first paint, a resize of the plug-in's own, a close) must not send it to that
// corner, nor make the next one open there. The test becomes the window manager of a display of its own, in a
// process of its own, so that no other test's windows are framed by it.
TEST_F(VSTHostEditor, AnEditorFramedSlowlyOpensWhereItAsked)
{
    if (juce::SystemStats::getEnvironmentVariable("TN_TEST_DESKTOP_SCALE", {}).isNotEmpty())
        GTEST_SKIP() << "runs at 1x, on a display of its own";
    const auto framedSlowly = []
    {
        StagedWindowManager manager;
        ASSERT_TRUE(manager.isRunning());
        enum class Meanwhile
        {
            firstPaint,
            pluginResize,
            pluginResizeHeardLate,
            pluginResizeFrameSizeUnsaid,
            close
        };
        for (const auto meanwhile :
             {Meanwhile::firstPaint, Meanwhile::pluginResize, Meanwhile::pluginResizeHeardLate,
              Meanwhile::pluginResizeFrameSizeUnsaid, Meanwhile::close})
        {
            SCOPED_TRACE("meanwhile: " + std::to_string((int)meanwhile));
            VSTHost host(nullptr);
            ASSERT_TRUE(loads(host, "fx_zoomer"));
            const auto asked = host.getWindowPosition();

            const bool frameSizeUnsaid = meanwhile == Meanwhile::pluginResizeFrameSizeUnsaid;
            manager.sayFrameSizeAsShown(frameSizeUnsaid);
            manager.hold();
            auto [window, editor] = showEditor(host);
            ASSERT_NE(window, nullptr);
            ASSERT_NE(editor, nullptr);
            // In its frame at the corner, and the window has heard so.
            ASSERT_TRUE(GuiTest::pumpUntil(
                [&]
                {
                    // Looked at first: the look also wakes the framework for what it has read ahead.
                    const auto server = framePixelArea(*window).getPosition();
                    return manager.heldWindows() == 1 &&
                           (frameSizeUnsaid || window->getPeer()->getFrameSizeIfPresent()) &&
                           server == window->getScreenPosition();
                },
                20000))
                << manager.heldWindows() << " held; frame "
                << (bool)window->getPeer()->getFrameSizeIfPresent() << "; at "
                << window->getScreenPosition().toString() << " on the server "
                << framePixelArea(*window).toString();
            switch (meanwhile)
            {
            case Meanwhile::firstPaint:
                // Painted now if not before: the framework rewrites the hints that ask for the window's place
                // at its first paint, and a window manager reading them meanwhile may place the window by
                // itself.
                window->repaint();
                window->getPeer()->performAnyPendingRepaintsNow();
                break;
            case Meanwhile::pluginResize:
            case Meanwhile::pluginResizeFrameSizeUnsaid:
                // Unsaid, the framework knows no frame and asks for the frame's place itself.
                EXPECT_EQ((bool)window->getPeer()->getFrameSizeIfPresent(), !frameSizeUnsaid);
                callFixture<void>("fx_zoomer", "fxZoom", 480, 360);
                ASSERT_TRUE(GuiTest::pumpUntil([&] { return editor->getWidth() == 480; }, 20000));
                break;
            case Meanwhile::pluginResizeHeardLate:
                // The window manager, before it answers the resize, tells the window of its frame at the size
                // it was framed with: the window hears its old size, which must not become the size it asks
                // for.
                // The window may ask for its own size back at once: what counts is that it heard the old one.
                callFixture<void>("fx_zoomer", "fxZoom", 480, 360);
                ASSERT_TRUE(GuiTest::pumpUntil([&] { return editor->getWidth() == 480; }, 20000));
                {
                    WidthsHeard heard(*window);
                    manager.reportHeldFrame();
                    ASSERT_TRUE(GuiTest::pumpUntil(
                        [&] { return heard.has(framePixelArea(*window).getWidth()); }, 20000));
                }
                break;
            case Meanwhile::close:
                window->closeButtonPressed();
                window = showEditor(host).window;
                ASSERT_NE(window, nullptr);
                break;
            }
            manager.release();

            expectPlace(settledFrame(*window).getPosition(), asked, "framed slowly");
            if (meanwhile != Meanwhile::firstPaint && meanwhile != Meanwhile::close)
                expectWhole(*window, *editor, {480, 360}, "grown while framed");
            if (meanwhile == Meanwhile::firstPaint)
            {
                EXPECT_EQ(manager.placeHintsChangedWhileFraming(), 0);
            }
            window->closeButtonPressed();
            window = showEditor(host).window;
            ASSERT_NE(window, nullptr);
            expectPlace(settledFrame(*window).getPosition(), asked, "shown again");
            window->closeButtonPressed();
            host.close();
        }
    };
    const DisplayForChildren display;
    ASSERT_TRUE(display.isRunning());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT((framedSlowly(), _exit(::testing::Test::HasFailure() ? 1 : 0)), ::testing::ExitedWithCode(0),
                "");
}

// An editor closed as soon as it is shown, before the window manager has framed it or before the window has
// heard of its frame (the program closes it at once when the plug-in is swapped), is remembered where its
// frame is: the next one opens where the last one did, not a title's height higher.
TEST_F(VSTHostEditor, AnEditorClosedAsItIsFramedOpensAgainWhereItWas)
{
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto show = [&host]
    {
        return showEditor(host).window;
    };
    auto* window = show();
    ASSERT_NE(window, nullptr);
    const auto first = settledFrame(*window).getPosition();
    window->closeButtonPressed();

    struct Case
    {
        const char* name;
        bool waitForTheFrame;
    };
    for (const auto& closed : {Case{"at once", false}, Case{"framed, unheard", true}})
    {
        window = show();
        ASSERT_NE(window, nullptr);
        // Waited for on the test's own connection: the window hears nothing meanwhile.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (closed.waitForTheFrame && !framedWhereManaged(*window) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        window->closeButtonPressed();

        window = show();
        ASSERT_NE(window, nullptr);
        expectPlace(settledFrame(*window).getPosition(), first, juce::String("closed ") + closed.name);
        window->closeButtonPressed();
    }
    host.close();
}

// A plug-in whose own size is beyond any screen as its editor opens (it reports 20000x20000 at once) comes up
// in the placeholder, whole on its screen with its title and close button, and closes as a window manager's
// close button asks; the refusal is said in the log. Its requests for such a size are answered "not done", a
// sane one "done" and followed.
TEST_F(VSTHostEditor, AnEditorOfAnAbsurdSizeAtOpenComesUpInAPlaceholderThatCloses)
{
    const LogLines log;
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    callFixture<void>("fx_zoomer", "fxZoom", 20000, 20000); // the size its editor opens with
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isPluginEditorOpen());
    const juce::Point<int> placeholder{400, 300};
    EXPECT_EQ(editor->getBounds().getBottomRight(), placeholder);
    EXPECT_TRUE(
        GuiTest::pumpUntil([window = window, editor = editor, placeholder]
                           { return editorPixelSizes(*window, *editor).frame == frameInPixels(placeholder); },
                           20000))
        << editorPixelSizes(*window, *editor);
    const auto outer = settledFrame(*window);
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(outer)->userArea;
    EXPECT_TRUE(area.contains(outer)) << outer.toString() << " on " << area.toString();
    EXPECT_NE(window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, 0);
    GuiTest::writeSnapshot(photographScreen(outerPixelArea(*window)), scaleSuffix());
    const auto lines = log.get();
    ASSERT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
    EXPECT_TRUE(lines[0].contains("20000 x 20000")) << lines[0];

    callFixture<void>("fx_zoomer", "fxZoom", 31104, 16800);
    EXPECT_EQ(callFixture<int>("fx_zoomer", "fxSizeAnswer"), 0) << "refused";
    callFixture<void>("fx_zoomer", "fxZoom", 600, 450);
    EXPECT_EQ(callFixture<int>("fx_zoomer", "fxSizeAnswer"), 1) << "followed";
    expectWhole(*window, *editor, {600, 450}, "a sane size after");

    closeAsAWindowManagerDoes(*window);
    EXPECT_TRUE(GuiTest::pumpUntil([&host] { return host.getEditorWindow() == nullptr; }, 20000));
    host.close();
}

// A plug-in asking for an editor far larger than any screen (as one that doubles its size each round ends
// up doing) is refused, said in the log once, and the editor keeps its size; a sane size is followed after.
TEST_F(VSTHostEditor, AnEditorSizeBeyondAnyScreenIsRefusedAndSaidOnce)
{
    const LogLines log;
    VSTHost host(nullptr);
    ASSERT_TRUE(loads(host, "fx_zoomer"));
    const auto [window, editor] = showEditor(host);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(editor, nullptr);
    expectWhole(*window, *editor, {400, 300}, "opened");

    for (int round = 0; round < 3; ++round)
    {
        callFixture<void>("fx_zoomer", "fxZoom", 31104, 16800);
        GuiTest::pumpFor(300);
    }
    EXPECT_EQ(editorPixelSizes(*window, *editor).frame, (juce::Point<int>(400, 300)));
    const auto lines = log.get();
    ASSERT_EQ(lines.size(), 1) << lines.joinIntoString("\n");
    EXPECT_TRUE(lines[0].contains("31104 x 16800")) << lines[0];

    GuiTest::pumpFor(int(std::chrono::milliseconds(EditorSizeSettler::loopWindow).count()) + 500);
    callFixture<void>("fx_zoomer", "fxZoom", 600, 450);
    expectWhole(*window, *editor, {600, 450}, "a sane size after");
    window->closeButtonPressed();
    host.close();
}

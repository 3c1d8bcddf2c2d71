// Interface cost of the standalone program: its real main window (the essential page with the audio
// device section) on a virtual display, idle and while generated guitar audio plays in real time into
// the program's audio system from a thread of its own. Each phase runs three times; the counters are the
// medians, in percent of one core:
//   message thread (the goal: under 5 % idle, under 15 % playing), the whole program (audio and
//   recognition included) and the X server, whose process id tools/measure-ui-cpu.sh passes in
//   TN_XSERVER_PID.
// A playing phase in which the program analysed no frame fails the run: it would have measured nothing.
// Needs DISPLAY (tools/measure-ui-cpu.sh starts a virtual display) and runs in a temporary HOME.
//
// The heartbeat under a stream of setting changes: the gaps between the main component's 33 ms ticks
// while Sensitivity and Pitch Prediction change 1,000 times a second, from a host's thread (automation),
// from a host's thread as fast as it can, and from learned MIDI controllers on the message thread, with
// the number of preset file writes a second. Goal: every gap within 2x of the period (66 ms), a few
// writes a second. Needs DISPLAY as well.

#include "app/ControllerTestSupport.h"
#include "app/TonverraInterface.h"
#include "engine/TactusEngine.h"
#include "engine/TactusEngineObserver.h"
#include "recognition/GuitarAudioFixture.h"
#include "recognition/RecognitionPresetManager.h"
#include "standalone/MainAppWindow.h"
#include "support/OfflineAudioDevice.h"
#include "support/WindowManagerAtoms.h"
#include "ui/main/DeviceSections.h"
#include "ui/main/MainComponent.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>
#include <tuple>

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;
constexpr double secondsPerPhase = 5.0;
constexpr int repeats = 3;

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// CPU seconds a process has used (user and system), from /proc; 0 when it cannot be read.
double processCpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold blanks, start after its closing parenthesis.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index)
    {
        if (index == 14)
            user = std::stoull(field);
        else if (index == 15)
        {
            system = std::stoull(field);
            break;
        }
    }
    return (double)(user + system) / (double)sysconf(_SC_CLK_TCK);
}

struct Usage
{
    double messageThread = 0.0, program = 0.0, xServer = 0.0;
    int frames = 0;
};

// Counts the frames the program analysed, as the interface receives them on the message thread.
struct FrameCounter : TactusEngineObserver
{
    void frameAnalysed(const NoteState&) override { ++frames; }
    int frames = 0;
};

// Runs the program's own blocking message loop through a list of timed phases and answers the usage of
// each measured phase. Each phase's start action runs on the message thread.
class Phases : private juce::Timer
{
public:
    struct Phase
    {
        double seconds;
        std::function<void()> begin;
        bool measured;
    };

    Phases(int xServer, const FrameCounter& counter) : xServerPid(xServer), frames(counter) {}

    std::vector<Usage> run(std::vector<Phase> list)
    {
        phases = std::move(list);
        startTimer(20);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return results;
    }

private:
    struct Sample
    {
        double wall, messageThread, program, xServer;
        int frames;
    };

    Sample sample() const
    {
        return {clockSeconds(CLOCK_MONOTONIC), clockSeconds(CLOCK_THREAD_CPUTIME_ID),
                clockSeconds(CLOCK_PROCESS_CPUTIME_ID), xServerPid > 0 ? processCpuSeconds(xServerPid) : 0.0,
                frames.frames};
    }

    void timerCallback() override
    {
        const auto now = sample();
        if (current >= 0 && now.wall - start.wall < phases[(size_t)current].seconds)
            return;
        if (current >= 0 && phases[(size_t)current].measured)
        {
            const double wall = now.wall - start.wall;
            results.push_back({100.0 * (now.messageThread - start.messageThread) / wall,
                               100.0 * (now.program - start.program) / wall,
                               100.0 * (now.xServer - start.xServer) / wall, now.frames - start.frames});
        }
        if (++current >= (int)phases.size())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        if (phases[(size_t)current].begin)
            phases[(size_t)current].begin();
        start = sample();
    }

    const int xServerPid;
    const FrameCounter& frames;
    std::vector<Phase> phases;
    std::vector<Usage> results;
    int current = -1;
    Sample start{};
};

// Eight seconds of guitar: single notes and two-note chords, two a second.
std::vector<float> guitarPart()
{
    std::vector<float> guitar((size_t)(rate * 8.0), 0.0f);
    const int notes[] = {40, 45, 50, 55, 59, 64, 57, 52};
    for (int i = 0; i < 16; ++i)
    {
        const double at = 0.05 + 0.5 * i;
        guitar_audio::addPluck(guitar, rate, at, notes[i % 8], 0.25, at + 0.45);
        if (i % 2 == 1)
            guitar_audio::addPluck(guitar, rate, at, notes[i % 8] + 7, 0.2, at + 0.45);
    }
    return guitar;
}

// Plays the guitar part into the offline device in real time on a thread of its own while it runs.
class GuitarPlayer
{
public:
    explicit GuitarPlayer(OfflineAudioDevice* d) : device(d), guitar(guitarPart()) {}
    ~GuitarPlayer() { stop(); }

    void start()
    {
        stop();
        stopping = false;
        thread = std::thread(
            [this]
            {
                const auto begin = std::chrono::steady_clock::now();
                for (int b = 0; !stopping && device != nullptr; ++b)
                {
                    device->runBlocks(1, [&](int, juce::int64 frame)
                                      { return guitar[(size_t)(frame % (juce::int64)guitar.size())]; });
                    device->captured.clear();
                    std::this_thread::sleep_until(
                        begin + std::chrono::microseconds((juce::int64)((b + 1) * blockSize * 1e6 / rate)));
                }
            });
    }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    OfflineAudioDevice* device;
    const std::vector<float> guitar;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// Says why on standard error too, where tools/measure-ui-cpu.sh looks.
void fail(benchmark::State& state, const char* why)
{
    std::fprintf(stderr, "measurement failed: %s\n", why);
    state.SkipWithError(why);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void StandaloneMainWindow(benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
    {
        fail(state, "needs an X display (tools/measure-ui-cpu.sh starts one)");
        return;
    }
    const int xServerPid = juce::SystemStats::getEnvironmentVariable("TN_XSERVER_PID", "0").getIntValue();
    const WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    {
        TemporaryHome home;
        home.quorvane().createDirectory();
        home.settingsFile().replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                            "  <VALUE name=\"eula-standalone\" val=\"1.0.0\"/>\n"
                                            "  <VALUE name=\"updatecheck\" val=\"0\"/>\n</PROPERTIES>\n");
        TonverraInterface controller(10, "1.0.0", "Standalone");
        std::unique_ptr<MainAppWindow> window;
        OfflineAudioDevice* device = nullptr;
        std::unique_ptr<GuitarPlayer> player;
        FrameCounter counter;
        bool sectionShown = false;

        for (auto _ : state)
        {
            Phases phases(xServerPid, counter);
            std::vector<Phases::Phase> list{
                {3.0, // the window as the program opens it; then the controller settles and the page paints
                 [&]
                 {
                     window = std::make_unique<MainAppWindow>(controller, PageList::standard());
                     if (auto* manager = controller.getEngine()->getDeviceManager())
                         device = openOfflineDevice(*manager, rate, blockSize);
                     player = std::make_unique<GuitarPlayer>(device);
                     controller.getEngine()->addObserver(&counter);
                     auto* page =
                         dynamic_cast<SimpleControlComponent*>(window->getMainComponent()->getCurrentPage());
                     sectionShown = page != nullptr && page->deviceSelector != nullptr &&
                                    page->deviceSelector->isShowing();
                 },
                 false}};
            for (int i = 0; i < repeats; ++i)
            {
                list.push_back({secondsPerPhase, [&] { player->stop(); }, true});  // idle
                list.push_back({secondsPerPhase, [&] { player->start(); }, true}); // guitar playing
            }
            const auto usage = phases.run(list);
            player->stop();

            if (!sectionShown)
            {
                fail(state, "the essential page shows no audio device section");
                break;
            }
            std::vector<double> idle[3], playing[3];
            int fewestFrames = -1;
            for (size_t i = 0; i < usage.size(); ++i)
            {
                auto* into = i % 2 == 0 ? idle : playing;
                into[0].push_back(usage[i].messageThread);
                into[1].push_back(usage[i].program);
                into[2].push_back(usage[i].xServer);
                if (i % 2 == 1)
                    fewestFrames =
                        fewestFrames < 0 ? usage[i].frames : std::min(fewestFrames, usage[i].frames);
                std::fprintf(stderr,
                             "%-7s run %d: message thread %5.2f %%, program %6.2f %%, X server %5.2f %%, "
                             "frames %d\n",
                             i % 2 == 0 ? "idle" : "playing", (int)(i / 2) + 1, usage[i].messageThread,
                             usage[i].program, usage[i].xServer, usage[i].frames);
            }
            if (fewestFrames <= 0)
            {
                fail(state, "no frame was analysed while the guitar played");
                break;
            }
            std::fprintf(stderr,
                         "medians of %d runs, %% of one core   message thread   whole program   X server\n",
                         repeats);
            for (auto [name, values, goal] :
                 {std::tuple{"idle", idle, 5.0}, std::tuple{"playing", playing, 15.0}})
                std::fprintf(stderr,
                             "  %-7s (goal < %4.1f %%)          %6.2f %-4s      %6.2f         %6.2f\n", name,
                             goal, median(values[0]), median(values[0]) < goal ? "ok" : "OVER",
                             median(values[1]), median(values[2]));
            std::fprintf(stderr, "frames analysed in each playing run: at least %d\n", fewestFrames);

            state.counters["idle_percent"] = median(idle[0]);
            state.counters["idle_program_percent"] = median(idle[1]);
            state.counters["idle_xserver_percent"] = median(idle[2]);
            state.counters["playing_percent"] = median(playing[0]);
            state.counters["playing_program_percent"] = median(playing[1]);
            state.counters["playing_xserver_percent"] = median(playing[2]);
            state.counters["playing_frames_min"] = fewestFrames;
        }
        if (window != nullptr)
            controller.getEngine()->removeObserver(&counter);
        player.reset();
        window.reset(); // shuts the controller down
    }
}

// The main component with its heartbeat's ticks recorded.
class TimedMainComponent : public MainComponent
{
public:
    using MainComponent::MainComponent;

    void timerCallback() override
    {
        ticks.push_back(juce::Time::getMillisecondCounterHiRes());
        MainComponent::timerCallback();
    }

    std::vector<double> ticks;
};

// Counts the replacements of one file (each write renames a new file over it) by polling its inode.
class FileWriteCounter : private juce::Timer
{
public:
    explicit FileWriteCounter(juce::File f) : file(std::move(f)) { startTimer(5); }
    int writes = 0;

private:
    void timerCallback() override
    {
        struct stat info
        {
        };
        if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
            return;
        if (info.st_ino != lastInode || info.st_mtim.tv_nsec != lastTime)
            ++writes;
        lastInode = info.st_ino;
        lastTime = info.st_mtim.tv_nsec;
    }

    juce::File file;
    ino_t lastInode = 0;
    long lastTime = 0;
};

// Ten learned-controller messages every 10 ms on the message thread: 1,000 changes a second.
class LearnedControllerStream : private juce::Timer
{
public:
    explicit LearnedControllerStream(TonverraInterface& c) : controller(c) { startTimer(10); }

private:
    void timerCallback() override
    {
        for (int i = 0; i < 10; ++i, ++sent)
            controller.handleControllerChange(20 + sent % 2, sent % 128);
    }

    TonverraInterface& controller;
    int sent = 0;
};

void MainWindowHeartbeatUnderSettingStreams(benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError("needs an X display (tools/measure-ui-cpu.sh starts one)");
        return;
    }
    const WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI gui;
    {
        ControllerFixture fixture;
        auto& c = *fixture.controller;
        c.getGlobalSettings().setValue("eula-standalone", "1.0.0");
        c.getGlobalSettings().setValue("updatecheck", false);
        c.initialise("Standalone", nullptr);
        if (auto* manager = c.getEngine()->getDeviceManager())
            openOfflineDevice(*manager, rate, blockSize);
        TNLookAndFeel lookAndFeel(const_cast<ResourceArchive*>(&c.getResourceArchive()));
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        currentLayoutId = 1;
        // Controllers 20 and 21 learned for Sensitivity and Pitch Prediction.
        c.setLearnTarget(0);
        c.handleControllerChange(20, 40);
        c.setLearnTarget(1);
        c.handleControllerChange(21, 127);
        const auto presetFile = fixture.home.quorvane().getChildFile(
            "TNRecognitionPresets/" + c.getRecognitionPresetManager()->getCurrentName() + ".tnsetup");

        juce::Component window;
        window.setSize(960, 690);
        std::unique_ptr<TimedMainComponent> main;
        std::unique_ptr<FileWriteCounter> writes;
        std::unique_ptr<LearnedControllerStream> learned;
        std::atomic<bool> stopHost{false};
        std::thread host;
        // A host thread: changesPerSecond alternating between the two settings, or as fast as it can.
        auto automate = [&](double changesPerSecond)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; !stopHost; ++i)
            {
                c.applyNormalisedValue(i % 2, (float)(i % 101) / 100.0f, -1);
                if (changesPerSecond > 0.0)
                    std::this_thread::sleep_until(
                        start + std::chrono::microseconds((juce::int64)((i + 1) * 1e6 / changesPerSecond)));
            }
        };
        auto stopHostThread = [&]
        {
            stopHost = true;
            if (host.joinable())
                host.join();
            stopHost = false;
        };

        struct Measured
        {
            const char* name;
            double start = 0.0, end = 0.0;
            int writesAtStart = 0, writesAtEnd = 0;
        };
        std::vector<Measured> measured{{"idle"}, {"host_1000"}, {"host_unthrottled"}, {"learned_1000"}};
        size_t current = 0;
        std::vector<Usage> usage;
        auto begin = [&](std::function<void()> start)
        {
            return [&, start]
            {
                if (current > 0)
                {
                    measured[current - 1].end = juce::Time::getMillisecondCounterHiRes();
                    measured[current - 1].writesAtEnd = writes->writes;
                }
                stopHostThread();
                learned.reset();
                if (current < measured.size())
                {
                    measured[current].start = juce::Time::getMillisecondCounterHiRes();
                    measured[current].writesAtStart = writes->writes;
                }
                ++current;
                if (start)
                    start();
            };
        };

        FrameCounter noFrames; // the frames are not looked at here
        for (auto _ : state)
        {
            Phases phases(0, noFrames);
            usage = phases.run({
                {2.0,
                 [&]
                 {
                     main = std::make_unique<TimedMainComponent>(&c, PageList::standard());
                     main->setSize(960, 690);
                     window.addAndMakeVisible(main.get());
                     window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
                     window.setVisible(true);
                     writes = std::make_unique<FileWriteCounter>(presetFile);
                 },
                 false},
                {secondsPerPhase, begin({}), true},
                {secondsPerPhase, begin([&] { host = std::thread(automate, 1000.0); }), true},
                {secondsPerPhase, begin([&] { host = std::thread(automate, 0.0); }), true},
                {secondsPerPhase, begin([&] { learned = std::make_unique<LearnedControllerStream>(c); }),
                 true},
                {0.1, begin({}), false},
            });
        }
        stopHostThread();

        for (size_t p = 0; p < measured.size(); ++p)
        {
            const auto& phase = measured[p];
            std::vector<double> gaps;
            for (size_t i = 1; i < main->ticks.size(); ++i)
                if (main->ticks[i - 1] >= phase.start && main->ticks[i] <= phase.end)
                    gaps.push_back(main->ticks[i] - main->ticks[i - 1]);
            std::sort(gaps.begin(), gaps.end());
            const auto over = std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap > 66.0; });
            const juce::String prefix(phase.name);
            state.counters[(prefix + "_longest_gap_ms").toStdString()] = gaps.empty() ? 0.0 : gaps.back();
            state.counters[(prefix + "_p99_gap_ms").toStdString()] =
                gaps.empty() ? 0.0 : gaps[(size_t)(0.99 * (double)(gaps.size() - 1))];
            state.counters[(prefix + "_mean_gap_ms").toStdString()] =
                gaps.empty() ? 0.0 : std::accumulate(gaps.begin(), gaps.end(), 0.0) / (double)gaps.size();
            state.counters[(prefix + "_gaps_over_66ms").toStdString()] = (double)over;
            if (p < usage.size())
                state.counters[(prefix + "_message_thread_percent").toStdString()] = usage[p].messageThread;
            state.counters[(prefix + "_preset_writes_per_s").toStdString()] =
                (phase.writesAtEnd - phase.writesAtStart) * 1000.0 / std::max(1.0, phase.end - phase.start);
        }
        writes.reset();
        window.removeChildComponent(main.get());
        main.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
}
} // namespace

BENCHMARK(StandaloneMainWindow)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(MainWindowHeartbeatUnderSettingStreams)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

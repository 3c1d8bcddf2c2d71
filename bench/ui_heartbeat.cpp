// Message-thread cost of the main window: the CPU time the message thread spends with the essential page
// on screen over a real (virtual) display, first idle, then while generated guitar audio plays into the
// standalone's audio system in real time on a thread of its own. Goals: under 5 % of one core idle, under
// 15 % while playing. Needs DISPLAY (tools/measure-ui-cpu.sh starts a virtual display) and runs in a
// temporary HOME.

#include "app/ControllerTestSupport.h"
#include "engine/TactusEngine.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/OfflineAudioDevice.h"
#include "ui/main/MainComponent.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <X11/Xlib.h>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;
constexpr double secondsPerPhase = 5.0;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Runs the program's own blocking message loop through a list of timed phases, and answers the message
// thread's CPU use in each, in percent of one core. Each phase's start action runs on the message thread.
class Phases : private juce::Timer
{
public:
    struct Phase
    {
        double seconds;
        std::function<void()> begin;
        bool measured;
    };

    std::vector<double> run(std::vector<Phase> list)
    {
        phases = std::move(list);
        startTimer(20);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return results;
    }

private:
    void timerCallback() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (current >= 0 &&
            std::chrono::duration<double>(now - phaseStart).count() < phases[(size_t)current].seconds)
            return;
        if (current >= 0 && phases[(size_t)current].measured)
            results.push_back(100.0 * (threadCpuSeconds() - cpuStart) /
                              std::chrono::duration<double>(now - phaseStart).count());
        if (++current >= (int)phases.size())
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        if (phases[(size_t)current].begin)
            phases[(size_t)current].begin();
        phaseStart = std::chrono::steady_clock::now();
        cpuStart = threadCpuSeconds();
    }

    std::vector<Phase> phases;
    std::vector<double> results;
    int current = -1;
    std::chrono::steady_clock::time_point phaseStart;
    double cpuStart = 0.0;
};

OfflineAudioDevice* openOfflineDevice(TonverraInterface& c)
{
    auto* manager = c.getEngine()->getDeviceManager();
    if (manager == nullptr)
        return nullptr;
    return ::openOfflineDevice(*manager, rate, blockSize);
}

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

void MainWindowMessageThread(benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError("needs an X display (tools/measure-ui-cpu.sh starts one)");
        return;
    }
    // A bare virtual display lacks the window-manager atoms a framework window looks up.
    Display* atomKeeper = XOpenDisplay(nullptr);
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
        XInternAtom(atomKeeper, name, False);
    juce::ScopedJuceInitialiser_GUI gui;
    {
        ControllerFixture fixture;
        auto& c = *fixture.controller;
        c.getGlobalSettings().setValue("eula-standalone", "1.0.0");
        c.getGlobalSettings().setValue("updatecheck", false);
        c.initialise("Standalone", nullptr);
        auto* device = openOfflineDevice(c);
        TNLookAndFeel lookAndFeel(const_cast<ResourceArchive*>(&c.getResourceArchive()));
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        currentLayoutId = 1;

        juce::Component window;
        window.setSize(960, 690);
        std::unique_ptr<MainComponent> main;
        const auto guitar = guitarPart();
        std::atomic<bool> stop{false};
        std::thread audio;
        auto play = [&]
        {
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; !stop && device != nullptr; ++b)
            {
                device->runBlocks(1, [&](int, juce::int64 frame)
                                  { return guitar[(size_t)(frame % (juce::int64)guitar.size())]; });
                device->captured.clear();
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds((juce::int64)((b + 1) * blockSize * 1e6 / rate)));
            }
        };

        for (auto _ : state)
        {
            Phases phases;
            const auto loads = phases.run({
                {2.0, {}, false},            // the controller settles (piano bank, first device listing)
                {secondsPerPhase, {}, true}, // the message loop without a window
                {2.0,
                 [&]
                 {
                     main = std::make_unique<MainComponent>(&c, PageList::standard());
                     main->setSize(960, 690);
                     window.addAndMakeVisible(main.get());
                     window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
                     window.setVisible(true);
                 },
                 false},                                                     // first paints and fonts
                {secondsPerPhase, {}, true},                                 // the essential page, idle
                {secondsPerPhase, [&] { audio = std::thread(play); }, true}, // guitar playing
            });
            stop = true;
            if (audio.joinable())
                audio.join();
            if (loads.size() == 3)
            {
                state.counters["loop_only_percent"] = loads[0];
                state.counters["idle_percent"] = loads[1];
                state.counters["playing_percent"] = loads[2];
            }
        }
        window.removeChildComponent(main.get());
        main.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    XCloseDisplay(atomKeeper);
}
} // namespace

BENCHMARK(MainWindowMessageThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// How long a host waits for the editor of a new instance, the only one in its process, on the display that
// DISPLAY names (a virtual one will do), opened through the library's exported entry as a host opens it:
// - first_open_ms: effEditGetRect and effEditOpen into the host's window, the framework's display connection
//   opened with them;
// - close_ms: effEditClose, then the instance's close, which closes the connection.
// Each is the mean over the iterations; every instance is closed before the next opens.
//
// And what that opening costs a host's audio: a processing thread (at SCHED_FIFO 10 where the system allows,
// as hosts run it) plays paced blocks of 256 frames at 48 kHz into a new instance, and writes 4 MB of buffers
// of its own in each, as a host mixes its tracks, while the host's user-interface thread asks the editor for
// its size and opens it, the first in the process, half a second in:
// - longest_block_ms: the longest block of the run, mean over the iterations (a period is 5.3 ms);
// - opening_ms: the editor's opening meanwhile.

#include "BenchHome.h"
#include "BenchPaths.h"
#include "BenchPlugin.h"
#include "hosting/vst2/VSTEffect.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/** The host's own window, mapped, that an editor opens into. */
struct HostWindow
{
    HostWindow()
    {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 960, 562, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Display* const display = XOpenDisplay(nullptr);
    Window window = 0;
};

void firstEditorOfANewInstance(benchmark::State& state)
{
    const BenchHome home;
    const HostWindow host;
    if (host.display == nullptr)
    {
        state.SkipWithError("no display: set DISPLAY");
        return;
    }
    const Window window = host.window;
    double openMs = 0.0, closeMs = 0.0;
    for (auto _ : state)
    {
        juce::String error;
        std::unique_ptr<VSTEffect> effect;
        if (auto module = VSTModule::load(juce::File(TN_PLUGIN_LIBRARY), error))
            effect = VSTEffect::open(module, 0, error);
        if (effect == nullptr)
        {
            state.SkipWithError("the plug-in did not open");
            break;
        }
        const auto start = Clock::now();
        ERect* rect = nullptr;
        effect->dispatch(effEditGetRect, 0, 0, &rect);
        const bool opened = effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 1;
        openMs += msSince(start);
        if (!opened)
        {
            state.SkipWithError("the editor did not open");
            break;
        }
        effect->dispatch(effEditIdle);
        const auto closing = Clock::now();
        effect->dispatch(effEditClose);
        effect.reset();
        closeMs += msSince(closing);
    }
    const auto runs = (double)state.iterations();
    state.counters["first_open_ms"] = openMs / runs;
    state.counters["close_ms"] = closeMs / runs;
}
BENCHMARK(firstEditorOfANewInstance)->Iterations(5)->Unit(benchmark::kMillisecond);

// The host's processing thread: paced blocks into the plug-in, each also writing the host's own buffers; the
// longest block's time (its work, not its wait for the next period).
class HostProcessing
{
public:
    explicit HostProcessing(VSTEffect& plugin) : effect(plugin), thread([this] { run(); }) {}
    ~HostProcessing() { stop(); }

    int blocksPlayed() const { return played.load(); }
    double stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
        return longestMs;
    }

private:
    static constexpr int frames = 256;
    static constexpr double rate = 48000.0;

    void run()
    {
        sched_param priority{};
        priority.sched_priority = 10;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
        std::vector<float> hostBuffers(1 << 20), left(frames), right(frames);
        float* channels[2] = {left.data(), right.data()};
        const auto period =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / rate));
        auto due = Clock::now();
        for (int block = 0; running; ++block)
        {
            const auto start = Clock::now();
            std::fill(hostBuffers.begin(), hostBuffers.end(), (float)block);
            for (int i = 0; i < frames; ++i)
                left[(size_t)i] = right[(size_t)i] =
                    0.2f * (float)std::sin(2.0 * M_PI * 110.0 * (block * frames + i) / rate);
            effect.get()->processReplacing(effect.get(), channels, channels, frames);
            longestMs = std::max(longestMs, msSince(start));
            ++played;
            due += period;
            std::this_thread::sleep_until(due);
        }
    }

    VSTEffect& effect;
    std::atomic<bool> running{true};
    std::atomic<int> played{0};
    double longestMs = 0.0;
    std::thread thread;
};

void blocksWhileTheFirstEditorOpens(benchmark::State& state)
{
    const BenchHome home;
    const HostWindow host;
    if (host.display == nullptr)
    {
        state.SkipWithError("no display: set DISPLAY");
        return;
    }
    const Window window = host.window;
    double longestMs = 0.0, openMs = 0.0;
    for (auto _ : state)
    {
        auto effect = openRunningPlugin(TN_PLUGIN_LIBRARY, 48000.0f, 256);
        if (effect == nullptr)
        {
            state.SkipWithError("the plug-in did not open");
            break;
        }
        HostProcessing processing(*effect);
        while (processing.blocksPlayed() < 94)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = Clock::now();
        ERect* rect = nullptr;
        effect->dispatch(effEditGetRect, 0, 0, &rect);
        const bool opened = effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) == 1;
        openMs += msSince(start);
        const int openedAt = processing.blocksPlayed();
        while (processing.blocksPlayed() < openedAt + 94)
        {
            effect->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        longestMs += processing.stop();
        if (!opened)
        {
            state.SkipWithError("the editor did not open");
            break;
        }
        effect->dispatch(effEditClose);
        effect->dispatch(effMainsChanged, 0, 0);
    }
    const auto runs = (double)state.iterations();
    state.counters["longest_block_ms"] = longestMs / runs;
    state.counters["opening_ms"] = openMs / runs;
}
BENCHMARK(blocksWhileTheFirstEditorOpens)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

#endif

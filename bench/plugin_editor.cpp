// How long a host waits for the editor of a new instance, the only one in its process, on the display that
// DISPLAY names (a virtual one will do), opened through the library's exported entry as a host opens it:
// - first_open_ms: effEditGetRect and effEditOpen into the host's window, the framework's display connection
//   opened with them;
// - close_ms: effEditClose, then the instance's close, which closes the connection.
// Each is the mean over the iterations; every instance is closed before the next opens.

#include "BenchHome.h"
#include "BenchPaths.h"
#include "hosting/vst2/VSTEffect.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <X11/Xlib.h>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void firstEditorOfANewInstance(benchmark::State& state)
{
    const BenchHome home;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        state.SkipWithError("no display: set DISPLAY");
        return;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 960, 562, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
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
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    const auto runs = (double)state.iterations();
    state.counters["first_open_ms"] = openMs / runs;
    state.counters["close_ms"] = closeMs / runs;
}
BENCHMARK(firstEditorOfANewInstance)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

#endif

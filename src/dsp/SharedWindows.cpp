#include "dsp/SharedWindows.h"

#include "dsp/Windows.h"

#include <map>
#include <mutex>
#include <utility>

namespace
{
struct WindowRegistry
{
    std::mutex lock;
    std::map<std::pair<int, uint32_t>, std::weak_ptr<const AlignedBuffer>> windows;
};

// Never destroyed: an STFT made while the process ends still finds it.
WindowRegistry& registry()
{
    static auto* windows = new WindowRegistry;
    return *windows;
}
} // namespace

std::shared_ptr<const AlignedBuffer> sharedWindow(int kind, uint32_t n)
{
    WindowRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    std::weak_ptr<const AlignedBuffer>& entry = r.windows[{kind, n}];
    if (auto window = entry.lock())
        return window;
    std::shared_ptr<const AlignedBuffer> window = createWindow(kind, n);
    entry = window;
    return window;
}

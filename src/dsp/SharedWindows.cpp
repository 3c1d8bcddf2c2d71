#include "dsp/SharedWindows.h"

#include "dsp/Windows.h"

#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace
{
using WindowKey = std::pair<int, uint32_t>;

struct WindowRegistry
{
    std::mutex lock;
    std::map<WindowKey, std::weak_ptr<const AlignedBuffer>> windows;
};

// In storage of the library's own and never destroyed, so that an STFT made while the process ends still
// finds it. It holds an entry only while a window is held, so an unloaded plug-in leaves nothing on the heap.
WindowRegistry& registry()
{
    alignas(WindowRegistry) static unsigned char storage[sizeof(WindowRegistry)];
    static auto* windows = new (storage) WindowRegistry;
    return *windows;
}

// Called as the last holder lets a window go: its entry goes with it, unless a new window of that kind
// and length took the entry meanwhile.
void release(const WindowKey& key, const AlignedBuffer* window)
{
    {
        WindowRegistry& r = registry();
        const std::lock_guard<std::mutex> guard(r.lock);
        if (const auto entry = r.windows.find(key); entry != r.windows.end() && entry->second.expired())
            r.windows.erase(entry);
    }
    delete window;
}
} // namespace

std::shared_ptr<const AlignedBuffer> sharedWindow(int kind, uint32_t n)
{
    WindowRegistry& r = registry();
    const std::lock_guard<std::mutex> guard(r.lock);
    const WindowKey key{kind, n};
    std::weak_ptr<const AlignedBuffer>& entry = r.windows[key];
    if (auto window = entry.lock())
        return window;
    std::shared_ptr<const AlignedBuffer> window(createWindow(kind, n).release(),
                                                [key](const AlignedBuffer* w) { release(key, w); });
    entry = window;
    return window;
}

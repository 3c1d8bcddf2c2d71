#include "platform/XErrorHandler.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace
{
// One kind of X error: its key (0 while the slot is free), the text of its first report and the repeats
// not yet logged.
struct ErrorKind
{
    std::atomic<std::uint32_t> key{0};
    std::atomic<bool> described{false};
    char description[160] = {};
    std::atomic<std::uint64_t> repeats{0};
};

// A process meets a handful of kinds; any beyond these are only counted, all together.
constexpr int maxKinds = 32;
ErrorKind kinds[maxKinds];
std::atomic<std::uint64_t> otherRepeats{0};

std::atomic<void (*)()> lossHandler{nullptr};
XIOErrorHandler reportBefore = nullptr;

void writeLine(const juce::String& line)
{
    juce::Logger::writeToLog(line);
}

std::uint32_t keyOf(const XErrorEvent& event)
{
    // The top bit keeps every key apart from a free slot's 0.
    return 0x80000000u | (std::uint32_t)event.error_code << 16 | (std::uint32_t)event.request_code << 8 |
           (std::uint32_t)event.minor_code;
}

// "1 more time", "5 more times".
juce::String timesText(std::uint64_t count, const char* more)
{
    return juce::String((juce::int64)count) + more + (count == 1 ? " time" : " times");
}

void logRepeats()
{
    for (auto& kind : kinds)
    {
        if (kind.key.load(std::memory_order_acquire) == 0)
            break;
        if (!kind.described.load(std::memory_order_acquire))
            continue;
        if (const auto count = kind.repeats.exchange(0); count > 0)
            writeLine("X error ignored " + timesText(count, " more") + ": " + juce::String(kind.description));
    }
    if (const auto count = otherRepeats.exchange(0); count > 0)
        writeLine("X errors of other kinds ignored " + timesText(count, ""));
}

void describe(ErrorKind& kind, Display* display, const XErrorEvent& event)
{
    char text[96] = {};
    XGetErrorText(display, event.error_code, text, (int)sizeof(text) - 1);
    std::snprintf(kind.description, sizeof(kind.description), "%s (request %d.%d)", text,
                  (int)event.request_code, (int)event.minor_code);
    char firstLine[256] = {};
    std::snprintf(firstLine, sizeof(firstLine),
                  "X error ignored: %s (request %d.%d, resource 0x%lx); more of this kind are counted", text,
                  (int)event.request_code, (int)event.minor_code, (unsigned long)event.resourceid);
    logRepeats(); // what came since the last count, before the new kind
    writeLine(juce::String(firstLine));
    // Only now are its repeats (other threads may have met it meanwhile) told, after its first line.
    kind.described.store(true, std::memory_order_release);
}

int logXError(Display* display, XErrorEvent* event)
{
    const std::uint32_t key = keyOf(*event);
    for (auto& kind : kinds)
    {
        std::uint32_t seen = kind.key.load(std::memory_order_acquire);
        if (seen == 0 && kind.key.compare_exchange_strong(seen, key, std::memory_order_acq_rel))
        {
            describe(kind, display, *event);
            return 0;
        }
        if (seen == key)
        {
            kind.repeats.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
    }
    otherRepeats.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int reportConnectionLoss(Display*)
{
    if (auto* onLoss = lossHandler.load())
        onLoss();
    return 0; // Xlib ends the process
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler(&logXError);
}

void reportRepeatedXErrors()
{
    logRepeats();
}

void setXConnectionLossHandler(void (*onLoss)())
{
    lossHandler.store(onLoss);
    if (onLoss == nullptr)
    {
        XSetIOErrorHandler(reportBefore);
        return;
    }
    const auto previous = XSetIOErrorHandler(&reportConnectionLoss);
    if (previous != &reportConnectionLoss)
        reportBefore = previous;
}

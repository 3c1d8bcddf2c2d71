#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One GET request whose answer is read as text. Only http and https addresses are fetched; an
// answer other than 2xx, a failed connection and a document larger than maxBytes all give an
// empty text.
//
// A process may end while a download runs on a worker thread (a host that ends with the plug-in's
// editor open): the network library's own exit handlers would then tear it down under the worker.
// prepareLibrary, before the handler that calls endAll is made, has the library's handlers run after
// that one; endAll cancels the downloads and waits for them to leave the library, and refuses later ones.
//
// Threading: read() runs on one thread (it blocks until the answer is in, the connection fails or
// the time-out passes); cancel() and endAll may be called from any other thread and make a running or
// later read() return empty at once. prepareLibrary before any download starts.
class TextDownload
{
public:
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxBytes = 1 << 20;

    explicit TextDownload(const juce::URL& url);
    ~TextDownload();

    juce::String read();
    void cancel();

    static bool isFetchable(const juce::URL& url);

    /** Initialises the network library once, on the calling thread. */
    static void prepareLibrary();
    /** Cancels every download, waits up to waitMs for them to leave the network library and refuses
        every later one. */
    static void endAll(int waitMs);

private:
    const bool fetchable;
    std::unique_ptr<juce::WebInputStream> stream; // none once downloads have ended
    std::atomic<bool> cancelled{false};

    JUCE_DECLARE_NON_COPYABLE(TextDownload)
};

/** The document at the address as text; empty when it cannot be had. */
juce::String downloadText(const juce::URL& url);

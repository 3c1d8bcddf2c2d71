#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One GET request whose answer is read as text. Only http and https addresses are fetched; an
// answer other than 2xx, a failed connection and a document larger than maxBytes all give an
// empty text.
//
// Threading: read() runs on one thread (it blocks until the answer is in, the connection fails or
// the time-out passes); cancel() may be called from any other thread and makes a running or later
// read() return empty at once.
class TextDownload
{
public:
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxBytes = 1 << 20;

    explicit TextDownload(const juce::URL& url);

    juce::String read();
    void cancel();

    static bool isFetchable(const juce::URL& url);

private:
    const bool fetchable;
    juce::WebInputStream stream;
    std::atomic<bool> cancelled{false};
};

/** The document at the address as text; empty when it cannot be had. */
juce::String downloadText(const juce::URL& url);

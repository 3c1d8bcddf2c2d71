#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <thread>

// A one-connection-at-a-time HTTP server on 127.0.0.1 at a port the system chooses. Each request is
// read up to the end of its headers and answered with the set status and body, or held open without
// an answer while stalling is set. Stops by itself when destroyed.
class LoopbackHttpServer
{
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    int getPort() const { return port; }
    juce::String url(const juce::String& path = "/update.json") const;

    void respond(int status, const juce::String& body);
    void respondWithBytes(int status, juce::MemoryBlock body);
    /** Holds every later connection open, unanswered, until release() or destruction. */
    void stall();
    void release();

    int getRequestCount() const { return requests; }
    juce::String getLastRequest();

    /** An address on which nothing listens (a port that was bound and then closed). */
    static juce::String closedPortUrl();

private:
    void serve();
    void answer(int client);

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false}, stalling{false};
    std::atomic<int> requests{0};
    std::mutex mutex;
    int status = 200;
    juce::MemoryBlock body;
    juce::String lastRequest;
    std::thread thread;
};

/** Clears the proxy settings of the environment, so that requests go straight to the loopback server. */
void clearProxyEnvironment();

/*
 * Fetches one document over http or https as text, while a registry of live downloads shared by
 * the whole process lets endAll cancel them all and refuse new ones. The constructor registers
 * under the registry lock unless downloads have ended, and then keeps no stream, so read answers
 * empty. The destructor drops the stream and unregisters under the same lock, so endAll's wait
 * ends once every download is destroyed. read connects, requires a 2xx status, gathers at most
 * maxBytes and hands the bytes to UpdateDocument::decode.
 */
#include "app/update/TextDownload.h"

#include "app/update/UpdateDocument.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace
{
// The downloads that may be inside the network library. Never destroyed: it serves to the very end.
struct LiveDownloads
{
    std::mutex lock;
    std::vector<TextDownload*> live;
    bool ended = false;
};

// In storage of the library's own, never destroyed: it serves to the very end, and leaves nothing on the
// heap behind when the library is unloaded.
LiveDownloads& liveDownloads()
{
    alignas(LiveDownloads) static unsigned char storage[sizeof(LiveDownloads)];
    static auto* downloads = new (storage) LiveDownloads;
    return *downloads;
}
} // namespace

TextDownload::TextDownload(const juce::URL& url) : fetchable(isFetchable(url))
{
    auto& downloads = liveDownloads();
    // The ended check and the registration happen under one lock, so endAll cannot miss a download
    // made while it runs.
    const std::lock_guard<std::mutex> guard(downloads.lock);
    if (downloads.ended)
        return;
    stream = std::make_unique<juce::WebInputStream>(url, false);
    stream->withConnectionTimeout(connectionTimeoutMs);
    downloads.live.push_back(this);
}

TextDownload::~TextDownload()
{
    auto& downloads = liveDownloads();
    const std::lock_guard<std::mutex> guard(downloads.lock);
    // Reset under the lock: endAll calls cancel on registered downloads while holding it, so it
    // never reaches a stream being destroyed.
    stream.reset();
    downloads.live.erase(std::remove(downloads.live.begin(), downloads.live.end(), this),
                         downloads.live.end());
}

void TextDownload::prepareLibrary()
{
    // A function-local static runs curl_global_init once, even with concurrent callers; its result
    // is not used.
    static const bool prepared = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    juce::ignoreUnused(prepared);
}

void TextDownload::endAll(int waitMs)
{
    auto& downloads = liveDownloads();
    {
        const std::lock_guard<std::mutex> guard(downloads.lock);
        downloads.ended = true;
        for (auto* download : downloads.live)
            download->cancel();
    }
    // Polls each millisecond until the list is empty or waitMs has passed; a waitMs of zero or
    // less returns at once.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
         std::chrono::steady_clock::now() < until;)
    {
        {
            const std::lock_guard<std::mutex> guard(downloads.lock);
            if (downloads.live.empty())
            {
                // Swapping with an empty vector frees the list's heap block, which the
                // never-destroyed registry would otherwise keep.
                std::vector<TextDownload*>().swap(downloads.live);
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TextDownload::isFetchable(const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

juce::String TextDownload::read()
{
    if (!fetchable || cancelled || stream == nullptr)
        return {};
    if (!stream->connect(nullptr) || cancelled)
        return {};

    const int status = stream->getStatusCode();
    if (status < 200 || status > 299)
        return {};

    juce::MemoryBlock body;
    char buffer[8192];
    for (;;)
    {
        const int got = stream->read(buffer, (int)sizeof(buffer));
        if (got <= 0)
            break;
        // A body of exactly maxBytes (1,048,576) passes; one more byte from any read gives an
        // empty answer rather than a cut text.
        if (body.getSize() + (size_t)got > (size_t)maxBytes)
            return {};
        body.append(buffer, (size_t)got);
    }
    // A cancelled or failed transfer ends like a finished one: its text would be cut short.
    if (cancelled || stream->isError())
        return {};
    return UpdateDocument::decode(body.getData(), body.getSize());
}

void TextDownload::cancel()
{
    cancelled = true;
    if (stream != nullptr)
        stream->cancel();
}

juce::String downloadText(const juce::URL& url)
{
    return TextDownload(url).read();
}

#include "app/update/TextDownload.h"

#include "app/update/UpdateDocument.h"

TextDownload::TextDownload(const juce::URL& url) : fetchable(isFetchable(url)), stream(url, false)
{
    stream.withConnectionTimeout(connectionTimeoutMs);
}

bool TextDownload::isFetchable(const juce::URL& url)
{
    const auto scheme = url.getScheme().toLowerCase();
    return (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

juce::String TextDownload::read()
{
    if (!fetchable || cancelled)
        return {};
    if (!stream.connect(nullptr) || cancelled)
        return {};

    const int status = stream.getStatusCode();
    if (status < 200 || status > 299)
        return {};

    juce::MemoryBlock body;
    char buffer[8192];
    for (;;)
    {
        const int got = stream.read(buffer, (int)sizeof(buffer));
        if (got <= 0)
            break;
        if (body.getSize() + (size_t)got > (size_t)maxBytes)
            return {};
        body.append(buffer, (size_t)got);
    }
    // A cancelled or failed transfer ends like a finished one: its text would be cut short.
    if (cancelled || stream.isError())
        return {};
    return UpdateDocument::decode(body.getData(), body.getSize());
}

void TextDownload::cancel()
{
    cancelled = true;
    stream.cancel();
}

juce::String downloadText(const juce::URL& url)
{
    return TextDownload(url).read();
}

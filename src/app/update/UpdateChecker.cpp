/*
 * Runs update checks on its own thread, one result each: run checks the address, fetches the text
 * through a TextDownload, reads the product entry and ends in one call to queueResult. The
 * download is shared under downloadLock with the destructor so that it can be cancelled. Results
 * wait under the critical section until dispatchMessages takes them on the message thread. The
 * checking flag keeps two checks from overlapping: startCheck sets it and queueResult clears it.
 */
#include "app/update/UpdateChecker.h"

#include "app/update/UpdateDocument.h"
#include "app/update/UpdateVersion.h"
#include "core/SignalStack.h"

UpdateChecker::UpdateChecker() : juce::Thread("UpdateChecker") {}

UpdateChecker::~UpdateChecker()
{
    // Exit is signalled before the lock is taken, so a fetchDocument that has not yet made its
    // download returns without one.
    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> guard(downloadLock);
        if (download != nullptr)
            download->cancel();
    }
    // Waits without limit; afterwards no worker remains to add messages while the list is cleared.
    waitForThreadToExit(-1);

    const juce::ScopedLock sl(lock);
    messages.clear();
}

bool UpdateChecker::startCheck()
{
    // exchange returns the previous value: true means a check is still running or its result is
    // not queued yet.
    if (checking.exchange(true))
        return false;
    // The previous run has queued its result and is at most leaving run(): let it end, so that the
    // thread can start again.
    waitForThreadToExit(-1);
    if (!startThread())
    {
        // Cleared on failure so that a later startCheck may try again.
        checking = false;
        return false;
    }
    return true;
}

void UpdateChecker::run()
{
    SignalStack::prepareAndUseOnThisThread();
    const juce::URL url(updateUrl);
    if (url.toString(true).isEmpty() || !TextDownload::isFetchable(url))
        postFailure("Update URL is not well formed: " + updateUrl);
    else if (const auto text = fetchDocument(url); text.isEmpty())
        postFailure("Could not download version file: " + updateUrl);
    else
    {
        const auto document = UpdateDocument::read(text, productName);
        switch (document.kind)
        {
        case UpdateDocument::Kind::productEntry:
            reportVersion(document.version, document.windowsUrl, document.macUrl);
            break;
        case UpdateDocument::Kind::noProductEntry:
            postFailure("Could not fetch information about updates from server");
            break;
        case UpdateDocument::Kind::unreadable:
            postFailure("Could not parse: \"" + text.substring(0, 25) + (text.length() > 25 ? "..." : "") +
                        "\"");
            break;
        }
    }
}

juce::String UpdateChecker::fetchDocument(const juce::URL& url)
{
    std::shared_ptr<TextDownload> current;
    {
        const std::lock_guard<std::mutex> guard(downloadLock);
        if (threadShouldExit())
            return {};
        // Made after the exit check and under the lock, so the destructor either finds it and
        // cancels it or this returns first; the local shared pointer keeps it alive through read
        // after download is reset.
        download = current = std::make_shared<TextDownload>(url);
    }
    // Read outside the lock so that the destructor can take the lock and cancel it meanwhile.
    auto text = current->read();
    {
        const std::lock_guard<std::mutex> guard(downloadLock);
        download.reset();
    }
    return text;
}

void UpdateChecker::reportVersion(const juce::String& version, const juce::String& windowsUrl,
                                  const juce::String& macUrl)
{
    // "1.2.3" gives 65536 + 512 + 3 = 66051; 0 stands for an unparsable version, so "0.0.0" is
    // reported as one too.
    const int offered = parseVersionNumber(version);
    if (offered == 0)
        postFailure("Could not parse version: " + version);
    else if (offered < runningVersion)
        postFailure("Latest version: " + version + " is less than current version");
    else if (offered == runningVersion)
        queueResult(std::make_unique<UpdateCheckerLatestMessage>(observer));
    else
        queueResult(std::make_unique<UpdateCheckerNewVersionMessage>(observer, version, windowsUrl, macUrl));
}

void UpdateChecker::postFailure(const juce::String& text)
{
    queueResult(std::make_unique<UpdateCheckerFailedMessage>(observer, text));
}

void UpdateChecker::queueResult(std::unique_ptr<UpdateMessage> message)
{
    // Cleared first: once the result can be delivered, the next check may start.
    checking = false;
    postMessage(std::move(message));
}

void UpdateChecker::postMessage(std::unique_ptr<UpdateMessage> message)
{
    // Once the destructor has signalled exit, results are dropped rather than queued.
    if (threadShouldExit())
        return;
    const juce::ScopedLock sl(lock);
    messages.push_back(std::move(message));
}

void UpdateChecker::dispatchMessages()
{
    std::vector<std::unique_ptr<UpdateMessage>> taken;
    {
        const juce::ScopedLock sl(lock);
        std::swap(taken, messages);
    }
    // Delivered outside the lock: an observer may start the next check from its callback.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        (*it)->deliver();
}

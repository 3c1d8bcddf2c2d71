#pragma once

#include "app/update/TextDownload.h"
#include "app/update/UpdateMessage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The update check's worker: each start downloads the update document once, reads the product's
// entry, compares its version with the running one and queues exactly one result message.
//
// Threading: the setters and startCheck run on the message thread while no check runs;
// dispatchMessages runs on the message thread and delivers there. The worker shares only the
// message list with it, under the lock. The destructor cancels a download in progress instead of
// waiting for it, and drops results that come after it.
class UpdateChecker : public juce::Thread
{
public:
    UpdateChecker();
    ~UpdateChecker() override;

    void setUpdateUrl(const juce::String& url) { updateUrl = url; }
    const juce::String& getUpdateUrl() const { return updateUrl; }
    void setRunningVersion(int version) { runningVersion = version; }
    int getRunningVersion() const { return runningVersion; }
    void setObserver(UpdateCheckerObserver* newObserver) { observer = newObserver; }
    /** The name of the product entry to look for in a JSON document. */
    void setProductName(const juce::String& name) { productName = name; }

    /** Starts one check; false while the previous one has not queued its result yet. */
    bool startCheck();

    /** Delivers and deletes the queued messages, the most recent first. */
    void dispatchMessages();

    void run() override;
    void reportVersion(const juce::String& version, const juce::String& windowsUrl,
                       const juce::String& macUrl);
    void postMessage(std::unique_ptr<UpdateMessage> message);

private:
    void postFailure(const juce::String& text);
    void queueResult(std::unique_ptr<UpdateMessage> message);
    juce::String fetchDocument(const juce::URL& url);

    juce::String updateUrl;
    int runningVersion = -1;
    UpdateCheckerObserver* observer = nullptr;
    juce::String productName;

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<UpdateMessage>> messages;

    std::atomic<bool> checking{false};
    std::mutex downloadLock;
    std::shared_ptr<TextDownload> download;
};

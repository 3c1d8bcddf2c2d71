#include "hosting/PluginRestoreGuard.h"

#include "core/LibraryCode.h"
#include "core/SignalSafeWrite.h"
#include "hosting/WordSize.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace
{
juce::String key(const char* word)
{
    return juce::String(word) + getWordSizeDigits();
}

// The hand-over under way, as the crash handler reads it: plain memory, filled before the thread that
// makes it is set (0 while there is none).
struct HandOverRecord
{
    char path[4096];
    char identifier[1024];
    size_t identifierLength;
    LibraryCode pluginCode;
};
HandOverRecord handOverRecord;
std::atomic<long> handOverThread{0};

// The kernel's id of the calling thread; async-signal-safe.
long currentThreadId()
{
    return (long)::syscall(SYS_gettid);
}

void copyInto(char* destination, size_t capacity, const juce::String& text, size_t* length = nullptr)
{
    const auto bytes = text.getNumBytesAsUTF8() < capacity ? text.getNumBytesAsUTF8() : capacity - 1;
    std::memcpy(destination, text.toRawUTF8(), bytes);
    destination[bytes] = 0;
    if (length != nullptr)
        *length = bytes;
}
} // namespace

PluginRestoreGuard::PluginRestoreGuard(juce::PropertySet& globalSettings, std::function<bool()> writeSettings,
                                       const juce::File& recordFolder)
    : settings(globalSettings), write(std::move(writeSettings)),
      crashRecord(recordFolder.getChildFile("restorecrash" + getWordSizeDigits()))
{
    leftOut.addTokens(settings.getValue(key("leftoutplugins")), "\n", {});
    leftOut.removeEmptyStrings();
}

PluginRestoreGuard::Blame PluginRestoreGuard::takeBlame()
{
    Blame blame;
    const auto cut = settings.getValue(key("restorecutplugin"));
    if (cut.isNotEmpty())
        blame = {cut, Reason::didNotReturn};
    if (crashRecord.existsAsFile())
    {
        const auto crashed = crashRecord.loadFileAsString();
        if (crashed.isNotEmpty())
            blame = {crashed, Reason::crashed};
    }
    // The note an earlier version left before every hand-over tells nothing of how the run ended.
    const bool hadNotes = settings.containsKey(key("restoringplugin")) || cut.isNotEmpty();
    settings.removeValue(key("restoringplugin"));
    settings.removeValue(key("restorecutplugin"));
    if (blame.identifier.isNotEmpty())
    {
        leftOut.addIfNotAlreadyThere(blame.identifier);
        storeLeftOut();
    }
    // Written before the record goes, so that a run that ends early still finds the plug-in left out.
    if ((hadNotes || blame.identifier.isNotEmpty()) && !write())
        return blame;
    crashRecord.deleteFile();
    return blame;
}

void PluginRestoreGuard::letIn(const juce::String& identifier)
{
    if (!leftOut.contains(identifier))
        return;
    leftOut.removeString(identifier);
    storeLeftOut();
}

void PluginRestoreGuard::storeLeftOut()
{
    if (leftOut.isEmpty())
        settings.removeValue(key("leftoutplugins"));
    else
        settings.setValue(key("leftoutplugins"), leftOut.joinIntoString("\n"));
}

void PluginRestoreGuard::restore(const juce::String& identifier, const void* pluginCode,
                                 const std::function<void()>& handOver)
{
    handOverRecord.pluginCode = LibraryCode::containing(pluginCode);
    copyInto(handOverRecord.path, sizeof(handOverRecord.path), crashRecord.getFullPathName());
    copyInto(handOverRecord.identifier, sizeof(handOverRecord.identifier), identifier,
             &handOverRecord.identifierLength);
    {
        const std::lock_guard<std::mutex> lock(underwayLock);
        underway = identifier;
    }
    handOverThread = currentThreadId();
    handOver();
    handOverThread = 0;
    {
        const std::lock_guard<std::mutex> lock(underwayLock);
        underway.clear();
    }
}

void PluginRestoreGuard::noteQuitCut()
{
    const std::lock_guard<std::mutex> lock(underwayLock);
    if (underway.isNotEmpty())
        settings.setValue(key("restorecutplugin"), underway);
}

void PluginRestoreGuard::recordFatalSignal()
{
    const long restoring = handOverThread.load();
    if (restoring == 0)
        return;
    // Beside the hand-over's own thread, a thread that runs the plug-in's code is the plug-in's doing (one
    // it restores on, say), wherever it crashed: its stack goes through the plug-in's library. A thread
    // that does not (another part of the program, another plug-in) is not.
    if (restoring != currentThreadId())
    {
        void* frames[128];
        const int count = backtrace(frames, 128);
        if (!handOverRecord.pluginCode.containsAnyOf(frames, count))
            return;
    }
    const int descriptor = ::open(handOverRecord.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    writeAllBytes(descriptor, handOverRecord.identifier, handOverRecord.identifierLength);
    ::close(descriptor);
}

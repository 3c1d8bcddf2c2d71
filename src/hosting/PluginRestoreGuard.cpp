#include "hosting/PluginRestoreGuard.h"

#include "core/AudioThreads.h"
#include "core/FallbackFolder.h"
#include "core/FaultAddress.h"
#include "core/SignalSafeWrite.h"
#include "hosting/PluginIdentity.h"
#include "hosting/WordSize.h"
#include "hosting/vst2/PluginLibraryCode.h"

#include <juce_events/juce_events.h>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
juce::String key(const char* word)
{
    return juce::String(word) + getWordSizeDigits();
}

// The words of the crash record for what the plug-in was doing, on the line after its identifier.
const char* const doingWords[] = {"restoring", "playing", "called", "ownthread"};

// What the crash handler reads: plain memory, each field filled before it is announced. The records' paths
// are set once a guard is made; the hand-over under way is set before its thread is (0 while there is none).
char recordPath[4096];
char recordName[64];
char fallbackParentPath[4096], fallbackFolderName[1024];
std::atomic<bool> hasRecordPath{false};
char handOverIdentifier[1024];
std::atomic<long> handOverThread{0};

// The kernel's id of the calling thread; async-signal-safe.
long currentThreadId()
{
    return (long)::syscall(SYS_gettid);
}

// Reads the framework's note of the message thread without its lock, which the crashing thread may hold.
bool isMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

// Each blamed plug-in's identifier, then what it was doing, into the file opened with the flags at the path
// (relative to the folder at); false when any of it could not be written. Async-signal-safe.
bool writeRecord(int at, const char* path, int flags, const char* const* identifiers,
                 const PluginRestoreGuard::Doing* doings, int numBlamed)
{
    const int descriptor = ::openat(at, path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (descriptor < 0)
        return false;
    bool written = true;
    for (int i = 0; i < numBlamed; ++i)
    {
        const char* word = doingWords[(int)doings[i]];
        written = written && writeAllBytes(descriptor, identifiers[i], std::strlen(identifiers[i])) &&
                  writeAllBytes(descriptor, "\n", 1) && writeAllBytes(descriptor, word, std::strlen(word)) &&
                  writeAllBytes(descriptor, "\n", 1);
    }
    // The lines reach the disk only if the file system can keep them.
    written = ::fsync(descriptor) == 0 && written;
    return ::close(descriptor) == 0 && written;
}

void copyInto(char* destination, size_t capacity, const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8() < capacity ? text.getNumBytesAsUTF8() : capacity - 1;
    std::memcpy(destination, text.toRawUTF8(), bytes);
    destination[bytes] = 0;
}
} // namespace

PluginRestoreGuard::PluginRestoreGuard(juce::PropertySet& globalSettings, std::function<bool()> writeSettings,
                                       const juce::File& recordFolder, const juce::File& fallbackFolder)
    : settings(globalSettings), write(std::move(writeSettings)),
      crashRecord(recordFolder.getChildFile("restorecrash" + getWordSizeDigits())),
      fallbackPlace(fallbackFolder)
{
    // A list in the fallback folder was written because the settings could not be: it is the newer one.
    const auto list = findFallbackFolder().read(key("leftoutplugins"));
    leftOut.addTokens(list ? *list : settings.getValue(key("leftoutplugins")), "\n", {});
    leftOut.removeEmptyStrings();
    // The guards of a process keep their record in one user folder; the last one made says where.
    hasRecordPath.store(false);
    copyInto(recordPath, sizeof(recordPath), crashRecord.getFullPathName());
    copyInto(recordName, sizeof(recordName), crashRecord.getFileName());
    copyInto(fallbackParentPath, sizeof(fallbackParentPath),
             fallbackFolder.getParentDirectory().getFullPathName());
    copyInto(fallbackFolderName, sizeof(fallbackFolderName), fallbackFolder.getFileName());
    hasRecordPath.store(true);
}

std::vector<PluginRestoreGuard::Blame> PluginRestoreGuard::takeBlame()
{
    std::vector<Blame> blamed;
    const auto cut = settings.getValue(key("restorecutplugin"));
    // Each plug-in's identifier, then what it was doing (a record of an earlier version has only the
    // identifier, written during a restore). The record is in one of the two folders; the plug-ins one
    // record names are those nothing told apart.
    std::vector<juce::StringArray> records;
    if (crashRecord.existsAsFile())
        records.push_back(juce::StringArray::fromLines(crashRecord.loadFileAsString()));
    const auto fallback = findFallbackFolder();
    if (const auto record = fallback.read(crashRecord.getFileName()))
        records.push_back(juce::StringArray::fromLines(*record));
    for (const auto& lines : records)
    {
        const auto first = blamed.size();
        for (int line = 0; line < lines.size(); line += 2)
        {
            if (lines[line].isEmpty())
                continue;
            if (std::any_of(blamed.begin(), blamed.end(),
                            [&](const Blame& b) { return b.identifier == lines[line]; }))
                continue;
            Blame blame{lines[line], Reason::crashed, Doing::restoring, Ending::quit, {}};
            for (int i = 0; i < (int)std::size(doingWords); ++i)
                if (lines[line + 1] == doingWords[i])
                    blame.doing = (Doing)i;
            blamed.push_back(blame);
        }
        for (auto one = blamed.begin() + (long)first; one != blamed.end(); ++one)
            for (auto other = blamed.begin() + (long)first; other != blamed.end(); ++other)
                if (other != one)
                    one->alongside.add(other->identifier);
    }
    if (blamed.empty() && cut.isNotEmpty())
        blamed.push_back(
            {cut,
             Reason::didNotReturn,
             Doing::restoring,
             settings.getValue(key("restorecutending")) == "display" ? Ending::displayLost : Ending::quit,
             {}});
    // The note an earlier version left before every hand-over tells nothing of how the run ended.
    const bool hadNotes = settings.containsKey(key("restoringplugin")) || cut.isNotEmpty();
    settings.removeValue(key("restoringplugin"));
    settings.removeValue(key("restorecutplugin"));
    settings.removeValue(key("restorecutending"));
    for (const auto& blame : blamed)
        leftOut.addIfNotAlreadyThere(blame.identifier);
    // Kept before the record goes, so that a run that ends early still finds the plug-ins left out.
    if ((hadNotes || !blamed.empty()) && !keepLeftOut())
        return blamed;
    crashRecord.deleteFile();
    fallback.remove(crashRecord.getFileName());
    return blamed;
}

bool PluginRestoreGuard::isLeftOut(const juce::String& identifier) const
{
    return std::any_of(leftOut.begin(), leftOut.end(),
                       [&](const juce::String& entry) { return PluginIdentity::isSame(entry, identifier); });
}

void PluginRestoreGuard::letIn(const juce::String& identifier)
{
    if (!isLeftOut(identifier))
        return;
    for (int i = leftOut.size(); --i >= 0;)
        if (PluginIdentity::isSame(leftOut[i], identifier))
            leftOut.remove(i);
    storeLeftOut();
    // The settings are written at the end; a list in the fallback folder would leave the plug-in out again.
    if (findFallbackFolder().hasFile(key("leftoutplugins")))
        writeFallbackList();
}

void PluginRestoreGuard::leaveOut(const juce::StringArray& identifiers)
{
    for (const auto& identifier : identifiers)
        leftOut.addIfNotAlreadyThere(identifier);
    keepLeftOut();
}

void PluginRestoreGuard::storeLeftOut()
{
    if (leftOut.isEmpty())
        settings.removeValue(key("leftoutplugins"));
    else
        settings.setValue(key("leftoutplugins"), leftOut.joinIntoString("\n"));
}

bool PluginRestoreGuard::keepLeftOut()
{
    storeLeftOut();
    if (write())
    {
        findFallbackFolder().remove(key("leftoutplugins"));
        return true;
    }
    return writeFallbackList();
}

OpenFolder PluginRestoreGuard::findFallbackFolder() const
{
    return fallbackPlace == juce::File()
               ? OpenFolder()
               : FallbackFolder::open(fallbackPlace, FallbackFolder::Opening::findOnly);
}

bool PluginRestoreGuard::writeFallbackList() const
{
    if (fallbackPlace == juce::File())
        return false;
    // Also an empty list: it stands for the settings on disk, which still name what was let in.
    juce::String list;
    for (const auto& identifier : leftOut)
        list << identifier << "\n";
    const auto folder = FallbackFolder::open(fallbackPlace, FallbackFolder::Opening::makeWhereMissing);
    return folder.replace(key("leftoutplugins"), list);
}

void PluginRestoreGuard::opening(const juce::String& identifier)
{
    PluginLibraryCode::openingAs(identifier);
}

void PluginRestoreGuard::hosting(const juce::String& identifier, int codeSlot)
{
    PluginLibraryCode::setHostedName(codeSlot, identifier);
}

void PluginRestoreGuard::restore(const juce::String& identifier, int codeSlot,
                                 const std::function<void()>& handOver)
{
    hosting(identifier, codeSlot);
    copyInto(handOverIdentifier, sizeof(handOverIdentifier), identifier);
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

void PluginRestoreGuard::noteQuitCut(Ending ending)
{
    const std::lock_guard<std::mutex> lock(underwayLock);
    if (underway.isEmpty())
        return;
    settings.setValue(key("restorecutplugin"), underway);
    if (ending == Ending::displayLost)
        settings.setValue(key("restorecutending"), "display");
}

void PluginRestoreGuard::recordFatalSignal()
{
    if (!hasRecordPath.load())
        return;
    // Blamed by what is certain, never by the moment alone (see PluginLibraryCode): the call the crashing
    // thread is inside, the plug-in whose call started it, the plug-in code its stack (the faulting
    // address and the return addresses) runs through. On the thread handing a state over, a crash with no
    // plug-in frame (one that jumped into the C library, say) is still that plug-in's.
    void* frames[128];
    int count = 0;
    if (FaultAddress::isInLoadedCode())
        count = backtrace(frames, 128);
    else
    {
        // Unloaded code cannot be walked (see FaultAddress), nor is it a hosted plug-in's any more.
        frames[0] = const_cast<void*>(FaultAddress::instruction());
        count = 1;
    }
    const long restoring = handOverThread.load();
    int owners[8];
    int numOwners = PluginLibraryCode::findOwners(frames, count, owners, 8);
    // Code several hosted plug-ins share, run while one of them takes its state back: that one's.
    for (int i = 0; i < numOwners && numOwners > 1 && restoring != 0; ++i)
        if (std::strcmp(PluginLibraryCode::hostedName(owners[i]), handOverIdentifier) == 0)
        {
            owners[0] = owners[i];
            numOwners = 1;
        }
    const char* identifiers[8];
    Doing doings[8];
    int numBlamed = 0;
    for (int i = 0; i < numOwners; ++i)
    {
        const char* identifier = PluginLibraryCode::hostedName(owners[i]);
        bool named = identifier[0] == 0;
        // The same plug-in in both slots shares its library: it is named once.
        for (int j = 0; j < numBlamed && !named; ++j)
            named = std::strcmp(identifiers[j], identifier) == 0;
        if (named)
            continue;
        Doing doing = Doing::ownThread;
        if (restoring != 0 && std::strcmp(identifier, handOverIdentifier) == 0)
            doing = Doing::restoring;
        else if (AudioThreads::isCurrent())
            doing = Doing::playing;
        else if (isMessageThread())
            doing = Doing::called;
        identifiers[numBlamed] = identifier;
        doings[numBlamed++] = doing;
    }
    if (numBlamed == 0 && restoring != 0 && restoring == currentThreadId())
    {
        identifiers[numBlamed] = handOverIdentifier;
        doings[numBlamed++] = Doing::restoring;
    }
    if (numBlamed == 0)
        return;
    // Where the user folder takes no record (a full disk takes the file but not its lines), the fallback
    // folder does.
    if (!writeRecord(AT_FDCWD, recordPath, O_TRUNC, identifiers, doings, numBlamed) &&
        fallbackFolderName[0] != 0)
    {
        ::unlink(recordPath);
        // A new file in the fallback folder, never one that was there (nor through a link).
        const int folder = FallbackFolder::open(fallbackParentPath, fallbackFolderName);
        if (folder >= 0)
        {
            ::unlinkat(folder, recordName, 0);
            writeRecord(folder, recordName, O_EXCL | O_NOFOLLOW, identifiers, doings, numBlamed);
            ::close(folder);
        }
    }
}

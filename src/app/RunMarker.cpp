#include "app/RunMarker.h"

#include "core/SignalSafeWrite.h"
#include "hosting/WordSize.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
juce::String markPrefix()
{
    return "running" + getWordSizeDigits() + "-";
}

// A mark's content: the unclean ends in a row before its run.
int readNumber(int descriptor)
{
    char text[32] = {};
    const auto count = ::pread(descriptor, text, sizeof(text) - 1, 0);
    return count > 0 ? juce::String(text, (size_t)count).getIntValue() : 0;
}
} // namespace

RunMarker::RunMarker(const juce::File& userFolder) : folder(userFolder) {}

RunMarker::~RunMarker()
{
    // An end that did not save leaves the mark for the next start.
    if (descriptor >= 0)
        ::close(descriptor);
}

int RunMarker::takeUncleanEnds()
{
    int inARow = 0;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, markPrefix() + "*"))
    {
        const int found = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
        if (found < 0)
            continue;
        // Held, it is the mark of a run under way; unheld, its run ended without its end's save.
        if (::flock(found, LOCK_EX | LOCK_NB) == 0)
        {
            inARow = juce::jmax(inARow, readNumber(found) + 1);
            file.deleteFile();
        }
        ::close(found);
    }
    return inARow;
}

bool RunMarker::mark(int uncleanBefore)
{
    const auto pid = juce::String((int)::getpid());
    const auto making = folder.getChildFile("newrun" + getWordSizeDigits() + "-" + pid);
    markFile = folder.getChildFile(markPrefix() + pid);
    folder.createDirectory();
    descriptor = ::open(making.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const auto text = juce::String(uncleanBefore) + "\n";
    if (::flock(descriptor, LOCK_EX) != 0 || !writeAllBytes(descriptor, text.toRawUTF8(), text.length()) ||
        !making.moveFileTo(markFile))
    {
        making.deleteFile();
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    return true;
}

void RunMarker::end()
{
    if (descriptor < 0)
        return;
    markFile.deleteFile();
    ::close(descriptor);
    descriptor = -1;
}

#include "core/FileReplacement.h"

#include "core/SignalSafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* temporaryEnding = ".tmp";
constexpr int maxHexDigits = 16;

bool fail(juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
    return false;
}

juce::String systemReason()
{
    return std::strerror(errno);
}

// ".<target's name>-<random hex>.tmp", hidden beside the target.
juce::File temporaryFor(const juce::File& target)
{
    return target.getSiblingFile("." + target.getFileName() + "-" +
                                 juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) +
                                 temporaryEnding);
}

bool isTemporaryName(const juce::String& name)
{
    if (!name.startsWithChar('.') || !name.endsWith(temporaryEnding))
        return false;
    const auto inner = name.substring(1, name.length() - (int)std::strlen(temporaryEnding));
    const int dash = inner.lastIndexOfChar('-');
    const auto hex = inner.substring(dash + 1);
    return dash > 0 && hex.isNotEmpty() && hex.length() <= maxHexDigits &&
           hex.containsOnly("0123456789abcdef");
}

// A new temporary file, held (flock) until it is renamed or removed: a start that clears what a killed
// writer left takes only files that nobody holds. -1, with errno, when none can be made.
int createHeldTemporary(const juce::File& target, juce::File& temporary)
{
    for (;;)
    {
        temporary = temporaryFor(target);
        const int descriptor =
            ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR)
        {
        }
        // Cleared away between its making and its holding: make another.
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && status.st_nlink > 0)
            return descriptor;
        ::close(descriptor);
    }
}
} // namespace

bool replaceFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                           juce::String* whyNot)
{
    const auto folder = target.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        return fail(whyNot, made.getErrorMessage());

    juce::MemoryOutputStream content;
    if (!write(content))
        return fail(whyNot, "its content could not be made");

    juce::File temporary;
    const int descriptor = createHeldTemporary(target, temporary);
    if (descriptor < 0)
        return fail(whyNot, systemReason());

    // On the disk before the rename: after a power cut the file system keeps the old file or the whole
    // new one, never an empty one. rename() replaces the target in one step; never delete the target first.
    juce::String reason;
    if (!writeAllBytes(descriptor, content.getData(), content.getDataSize()) || ::fsync(descriptor) != 0 ||
        std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        reason = systemReason();
        temporary.deleteFile();
    }
    ::close(descriptor);
    return reason.isEmpty() || fail(whyNot, reason);
}

void removeStaleTemporaryFiles(const juce::File& folder)
{
    for (const auto& file :
         folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + temporaryEnding))
    {
        if (!isTemporaryName(file.getFileName()))
            continue;
        const auto path = file.getFullPathName().toRawUTF8();
        const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        // One that a writer holds is being written now (another copy of the program, the plug-in in a host).
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path);
        ::close(descriptor);
    }
}

bool replaceFileWithXml(const juce::File& target, const juce::XmlElement& document, juce::String* whyNot)
{
    return replaceFileAtomically(
        target,
        [&](juce::OutputStream& out)
        {
            document.writeTo(out);
            return true;
        },
        whyNot);
}

juce::File keepUnreadableFileAside(const juce::File& file)
{
    // A number goes before the file's own extension, so that the name still ends as it began.
    const auto stem = file.getFileNameWithoutExtension();
    const auto ending = file.getFileExtension() + ".unreadable";
    auto aside = file.getSiblingFile(stem + ending);
    for (int number = 2; aside.exists(); ++number)
        aside = file.getSiblingFile(stem + "-" + juce::String(number) + ending);
    return file.moveFileTo(aside) ? aside : juce::File();
}

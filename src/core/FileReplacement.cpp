#include "core/FileReplacement.h"

#include "core/SignalSafeWrite.h"
#include "core/WriteFailureReason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* temporaryEnding = ".tmp";
// Only this program's writers put it in a name, so a start that clears what they left takes nobody else's.
constexpr const char* writerMark = ".tonverra-write-";
constexpr int hexDigits = 16;

bool fail(juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
    return false;
}

juce::String systemReason()
{
    return writeFailureReason(errno);
}

// 0 for a folder, ENOTDIR for anything else, or the error of the look itself: a disk that answers every call
// with an error (EIO, or ENOTCONN from a mount whose connection dropped) is no file in a folder's place.
int lookAtFolder(const juce::File& folder)
{
    struct stat status = {};
    if (::stat(folder.getFullPathName().toRawUTF8(), &status) != 0)
        return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// Makes the folder and those above it that are missing: 0, or the error of the first that could not be made
// (with the system's own number, which the framework's folder making does not keep).
int makeFolder(const juce::File& folder)
{
    if (const int error = lookAtFolder(folder); error != ENOENT)
        return error;
    const auto parent = folder.getParentDirectory();
    if (parent != folder)
        if (const int error = makeFolder(parent); error != 0)
            return error;
    if (::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    // Made meanwhile, or there all along where the first look failed (a mount point whose disk errs).
    return lookAtFolder(folder);
}

// ".<target's name>.tonverra-write-<16 random hex digits>.tmp", hidden beside the target.
juce::File temporaryFor(const juce::File& target)
{
    char hex[hexDigits + 1];
    std::snprintf(hex, sizeof(hex), "%016llx", (unsigned long long)juce::Random().nextInt64());
    return target.getSiblingFile("." + target.getFileName() + writerMark + juce::String(hex) +
                                 temporaryEnding);
}

bool isTemporaryName(const juce::String& name)
{
    if (!name.startsWithChar('.') || !name.endsWith(temporaryEnding))
        return false;
    const auto inner = name.substring(1, name.length() - (int)std::strlen(temporaryEnding));
    const int mark = inner.lastIndexOf(writerMark);
    const auto hex = inner.substring(mark + (int)std::strlen(writerMark));
    return mark > 0 && hex.length() == hexDigits && hex.containsOnly("0123456789abcdef");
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

namespace
{
enum class Placing
{
    overTheTarget,
    onlyWhereNoneIs
};

bool writeAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                     juce::String* whyNot, Placing placing)
{
    if (const int error = makeFolder(target.getParentDirectory()); error != 0)
        return fail(whyNot, writeFailureReason(error));

    juce::MemoryOutputStream content;
    if (!write(content))
        return fail(whyNot, "its content could not be made");

    juce::File temporary;
    const int descriptor = createHeldTemporary(target, temporary);
    if (descriptor < 0)
        return fail(whyNot, systemReason());

    // On the disk before the rename: after a power cut the file system keeps the old file or the whole
    // new one, never an empty one. rename() replaces the target in one step; never delete the target first.
    // link() gives the new file its name in one step too, and fails where a file of that name is.
    const auto from = temporary.getFullPathName().toRawUTF8();
    const auto to = target.getFullPathName().toRawUTF8();
    juce::String reason;
    if (!writeAllBytes(descriptor, content.getData(), content.getDataSize()) || ::fsync(descriptor) != 0)
        reason = systemReason();
    else if (placing == Placing::overTheTarget)
    {
        if (std::rename(from, to) != 0)
            reason = systemReason();
    }
    else if (::link(from, to) != 0)
    {
        // A file system without links: the name is looked at just before the rename instead.
        const int linkError = errno;
        if ((linkError == EPERM || linkError == ENOTSUP) && !target.exists())
        {
            if (std::rename(from, to) == 0)
                placing = Placing::overTheTarget;
            else
                reason = systemReason();
        }
        else
            reason = writeFailureReason(linkError);
    }
    if (reason.isNotEmpty() || placing == Placing::onlyWhereNoneIs)
        temporary.deleteFile();
    ::close(descriptor);
    return reason.isEmpty() || fail(whyNot, reason);
}
} // namespace

bool replaceFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                           juce::String* whyNot)
{
    return writeAtomically(target, write, whyNot, Placing::overTheTarget);
}

bool createFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                          juce::String* whyNot)
{
    return writeAtomically(target, write, whyNot, Placing::onlyWhereNoneIs);
}

juce::String whyFolderTakesNoFiles(const juce::File& folder)
{
    if (const int error = makeFolder(folder); error != 0)
        return writeFailureReason(error);
    juce::File temporary;
    const int descriptor = createHeldTemporary(folder.getChildFile("write-check"), temporary);
    if (descriptor < 0)
        return systemReason();
    // A page of the disk: a file system that is full to the last page refuses even a small save.
    const std::vector<char> page(4096, 0);
    juce::String reason;
    if (!writeAllBytes(descriptor, page.data(), page.size()))
        reason = systemReason();
    temporary.deleteFile();
    ::close(descriptor);
    return reason;
}

void removeStaleTemporaryFiles(const juce::File& folder)
{
    removeStaleTemporaryFiles(OpenFolder::at(folder));
}

void removeStaleTemporaryFiles(const OpenFolder& folder)
{
    for (const auto& name : folder.names())
    {
        if (!isTemporaryName(name))
            continue;
        const int descriptor = folder.open(name, O_RDONLY | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        // One that a writer holds is being written now (another copy of the program, the plug-in in a host);
        // one whose name leads elsewhere by now was renamed into place meanwhile.
        struct stat opened = {}, named = {};
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder.get(), name.toRawUTF8(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
            folder.remove(name);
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

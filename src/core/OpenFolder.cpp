#include "core/OpenFolder.h"

#include "core/SignalSafeWrite.h"
#include "core/WriteFailureReason.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isKind(int folder, const juce::String& name, mode_t kind)
{
    struct stat status = {};
    return ::fstatat(folder, name.toRawUTF8(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           (status.st_mode & S_IFMT) == kind;
}

// Hidden beside the file, with a mark only this program's writers put in a name (see FileReplacement).
juce::String temporaryName(const juce::String& name)
{
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llx", (unsigned long long)juce::Random().nextInt64());
    return "." + name + ".tonverra-write-" + juce::String(hex) + ".tmp";
}

// A new temporary file beside the name, held (flock) until it is renamed or removed: a start that clears
// what a killed writer left takes only files that nobody holds. -1, with errno, when none can be made.
int createHeldTemporary(const OpenFolder& folder, const juce::String& name, juce::String& temporary)
{
    for (;;)
    {
        temporary = temporaryName(name);
        const int file = folder.open(temporary, O_WRONLY | O_CREAT | O_EXCL);
        if (file < 0)
        {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        while (::flock(file, LOCK_EX) != 0 && errno == EINTR)
        {
        }
        // Cleared away between its making and its holding: make another.
        struct stat status = {};
        if (::fstat(file, &status) == 0 && status.st_nlink > 0)
            return file;
        ::close(file);
    }
}
} // namespace

std::function<void(const juce::String&)> OpenFolder::beforeRename;

OpenFolder OpenFolder::at(const juce::File& folder)
{
    return OpenFolder(::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : descriptor(other.descriptor)
{
    other.descriptor = -1;
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = other.descriptor;
        other.descriptor = -1;
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

int OpenFolder::open(const juce::String& name, int flags, mode_t mode) const
{
    if (descriptor < 0)
    {
        errno = EBADF;
        return -1;
    }
    return ::openat(descriptor, name.toRawUTF8(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

std::optional<juce::String> OpenFolder::read(const juce::String& name) const
{
    // Non-blocking: a pipe of that name never holds the start up.
    const int file = open(name, O_RDONLY | O_NONBLOCK);
    if (file < 0)
        return std::nullopt;
    struct stat status = {};
    std::optional<juce::String> text;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode))
    {
        juce::MemoryOutputStream content;
        char buffer[4096];
        for (ssize_t count; (count = ::read(file, buffer, sizeof(buffer))) != 0;)
        {
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                break;
            content.write(buffer, (size_t)count);
        }
        text = content.toString();
    }
    ::close(file);
    return text;
}

bool OpenFolder::replace(const juce::String& name, const juce::String& text) const
{
    juce::String temporary;
    const int file = createHeldTemporary(*this, name, temporary);
    if (file < 0)
        return false;
    bool done = writeAllBytes(file, text.toRawUTF8(), text.getNumBytesAsUTF8()) && ::fsync(file) == 0;
    if (done && beforeRename)
        beforeRename(temporary);
    // Renamed while held, so that no start takes it as one a killed writer left.
    done = done && ::renameat(descriptor, temporary.toRawUTF8(), descriptor, name.toRawUTF8()) == 0;
    const int error = errno;
    if (!done)
        remove(temporary);
    // A close that fails leaves the renamed file as fsync had it on the disk.
    ::close(file);
    errno = error;
    return done;
}

bool OpenFolder::writeInPlace(const juce::String& name, const juce::String& text) const
{
    const int file = open(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (file < 0)
        return false;
    const bool written = writeAllBytes(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
    const int error = errno;
    ::close(file);
    errno = error;
    return written;
}

juce::String OpenFolder::whyTakesNoFiles() const
{
    juce::String temporary;
    const int file = createHeldTemporary(*this, "write-check", temporary);
    if (file < 0)
        return writeFailureReason(errno);
    // A page of the disk: a file system that is full to the last page refuses even a small record.
    char page[4096] = {};
    const auto reason = writeAllBytes(file, page, sizeof(page)) ? juce::String() : writeFailureReason(errno);
    remove(temporary);
    ::close(file);
    return reason;
}

bool OpenFolder::remove(const juce::String& name) const
{
    return descriptor >= 0 && ::unlinkat(descriptor, name.toRawUTF8(), 0) == 0;
}

void OpenFolder::removeEmptyFolder(const juce::String& name) const
{
    if (descriptor >= 0)
        ::unlinkat(descriptor, name.toRawUTF8(), AT_REMOVEDIR);
}

bool OpenFolder::hasFile(const juce::String& name) const
{
    return isKind(descriptor, name, S_IFREG);
}

bool OpenFolder::hasFolder(const juce::String& name) const
{
    return isKind(descriptor, name, S_IFDIR);
}

juce::StringArray OpenFolder::names() const
{
    juce::StringArray found;
    // A copy of the descriptor: the listing closes what it was given.
    const int copy = descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (listing == nullptr)
    {
        if (copy >= 0)
            ::close(copy);
        return found;
    }
    // The copy shares the position of the original: read from the start.
    ::rewinddir(listing);
    while (const auto* entry = ::readdir(listing))
    {
        const juce::String entryName = juce::String::fromUTF8(entry->d_name);
        if (entryName != "." && entryName != "..")
            found.add(entryName);
    }
    ::closedir(listing);
    return found;
}

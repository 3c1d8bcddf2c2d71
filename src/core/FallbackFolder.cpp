#include "core/FallbackFolder.h"

#include "core/WriteFailureReason.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::File runtimeFolder()
{
    const auto named = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath(named) && juce::File(named).isDirectory())
        return juce::File(named);
    // A name anyone could take first: open checks that the folder is the user's own.
    return juce::File("/tmp").getChildFile("quorvane-" + juce::String((int)::getuid()));
}

enum class Refusal
{
    none,
    missing,
    notMade,    // with errno
    notAFolder, // a file or a link at its place
    notOwn,
    notPrivate
};

// What other users may not do in the folder above (write: put a file or a link at the folder's name, or
// move the folder away) and in the folder itself (anything).
constexpr mode_t closedAbove = S_IWGRP | S_IWOTH;
constexpr mode_t closedInside = S_IRWXG | S_IRWXO;

// Whether the name is a link the user made (nobody else can make a link of the user's). Async-signal-safe.
bool isOwnLink(int at, const char* name)
{
    struct stat status = {};
    return ::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode) &&
           status.st_uid == ::geteuid();
}

// Opens the folder of that name (relative to at, or a full path) where it is a folder of the user's own,
// no link (but for one of the user's own where ownLinkFollowed), closed to other users as far as denied
// says; made where missing when asked. Async-signal-safe.
int openOwnFolder(int at, const char* name, bool make, bool ownLinkFollowed, mode_t denied, Refusal& refusal,
                  int& error)
{
    if (make && ::mkdirat(at, name, 0700) != 0 && errno != EEXIST)
    {
        error = errno;
        refusal = Refusal::notMade;
        return -1;
    }
    // What the link leads to is checked below as any folder is.
    const bool followed = ownLinkFollowed && isOwnLink(at, name);
    const int folder = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followed ? 0 : O_NOFOLLOW));
    if (folder < 0)
    {
        error = errno;
        struct stat status = {};
        // Closed to the user: whose it is says more than the permission denied.
        const bool othersFolder = error == EACCES &&
                                  ::fstatat(at, name, &status, followed ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISDIR(status.st_mode) && status.st_uid != ::geteuid();
        refusal = othersFolder                                            ? Refusal::notOwn
                  : error == ENOENT && !followed                          ? Refusal::missing
                  : error == ENOTDIR || error == ELOOP || error == ENOENT ? Refusal::notAFolder
                                                                          : Refusal::notMade;
        return -1;
    }
    struct stat status = {};
    refusal = ::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) ? Refusal::notAFolder
              : status.st_uid != ::geteuid()                            ? Refusal::notOwn
              : (status.st_mode & denied) != 0                          ? Refusal::notPrivate
                                                                        : Refusal::none;
    if (refusal == Refusal::none)
        return folder;
    ::close(folder);
    return -1;
}

// Both levels, the folder opened relative to the one above it. The one above may be a link of the user's
// own to a folder of the user's own (a runtime folder named through a link). Async-signal-safe.
int openBoth(const char* parent, const char* name, bool make, Refusal& refusal, int& error, bool& above)
{
    above = true;
    const int up = openOwnFolder(AT_FDCWD, parent, make, true, closedAbove, refusal, error);
    if (up < 0)
        return -1;
    above = false;
    const int folder = openOwnFolder(up, name, make, false, closedInside, refusal, error);
    ::close(up);
    return folder;
}

juce::String describe(Refusal refusal, int error, const juce::File& place)
{
    const auto path = place.getFullPathName();
    switch (refusal)
    {
    case Refusal::notMade:
        return path + " could not be made or opened (" + writeFailureReason(error) + ")";
    case Refusal::notAFolder:
        return "a file or a link stands at " + path + ", where a folder of your own should be";
    case Refusal::notOwn:
        return path + " belongs to another user";
    case Refusal::notPrivate:
        return "other users have access to " + path;
    default:
        return {};
    }
}
} // namespace

juce::File FallbackFolder::of(const juce::File& userFolder)
{
    const auto path = userFolder.getFullPathName();
    return runtimeFolder().getChildFile(userFolder.getFileName() + "-" +
                                        juce::String::toHexString(path.hashCode64()));
}

OpenFolder FallbackFolder::open(const juce::File& folder, Opening opening, juce::String* whyNot)
{
    const int saved = errno;
    auto refusal = Refusal::none;
    int error = 0;
    bool above = false;
    OpenFolder opened(openBoth(folder.getParentDirectory().getFullPathName().toRawUTF8(),
                               folder.getFileName().toRawUTF8(), opening == Opening::makeWhereMissing,
                               refusal, error, above));
    if (whyNot != nullptr)
        *whyNot = describe(refusal, error, above ? folder.getParentDirectory() : folder);
    errno = saved;
    return opened;
}

int FallbackFolder::open(const char* parent, const char* name)
{
    const int saved = errno;
    auto refusal = Refusal::none;
    int error = 0;
    bool above = false;
    const int opened = openBoth(parent, name, true, refusal, error, above);
    errno = saved;
    return opened;
}

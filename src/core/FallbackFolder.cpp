#include "core/FallbackFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::File runtimeFolder()
{
    const auto named = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath(named) && juce::File(named).isDirectory())
        return juce::File(named);
    // A name anyone could take first: make checks that the folder is the user's own.
    return juce::File("/tmp").getChildFile("quorvane-" + juce::String((int)::getuid()));
}

// Made with the user's access only, or found as a folder of the user's own (no link to elsewhere).
// Async-signal-safe.
bool makePrivate(const char* path)
{
    if (::mkdir(path, 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status = {};
    return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
}
} // namespace

juce::File FallbackFolder::of(const juce::File& userFolder)
{
    const auto path = userFolder.getFullPathName();
    return runtimeFolder().getChildFile(userFolder.getFileName() + "-" +
                                        juce::String::toHexString(path.hashCode64()));
}

bool FallbackFolder::make(const juce::File& folder)
{
    return make(folder.getParentDirectory().getFullPathName().toRawUTF8(),
                folder.getFullPathName().toRawUTF8());
}

bool FallbackFolder::make(const char* parent, const char* folder)
{
    const int saved = errno;
    const bool made = makePrivate(parent) && makePrivate(folder);
    errno = saved;
    return made;
}

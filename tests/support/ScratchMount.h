// A mount of a test's own over one of its folders, undone when the object goes: a small tmpfs, a disk that
// fills up, or the folder itself seen read-only. Only a process that may mount (root, with the right to
// mount in its container) gets one; otherwise isMounted() is false and why() says what refused, for a
// clear skip. The folder's own files stay below the mount and come back when it goes.
#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

class ScratchMount
{
public:
    enum class Kind
    {
        smallDisk, // an empty tmpfs of the given size, with a copy of what the folder held
        readOnly   // the folder, read-only
    };

    ScratchMount(const juce::File& folderToCover, Kind kind, const char* size = "3m") : folder(folderToCover)
    {
        const auto path = folder.getFullPathName().toStdString();
        if (kind == Kind::smallDisk)
        {
            // What the folder holds goes onto the new disk too, as if it had always lived there.
            const auto seed = folder.getSiblingFile(folder.getFileName() + ".seed");
            if (!folder.createDirectory() || !folder.copyDirectoryTo(seed))
            {
                refuse("its files could not be copied");
                return;
            }
            const auto options = std::string("size=") + size + ",mode=0755";
            if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
            {
                refuse(std::strerror(errno));
                seed.deleteRecursively();
                return;
            }
            mounted = true;
            if (!seed.copyDirectoryTo(folder))
                refuse("its files could not be copied onto the new disk");
            seed.deleteRecursively();
            return;
        }
        if (!folder.createDirectory() || ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
        {
            refuse(std::strerror(errno));
            return;
        }
        mounted = true;
        if (::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            refuse(std::strerror(errno));
    }

    ~ScratchMount() { unmount(); }

    /** Ends the mount now; the folder shows its own files again. */
    void unmount()
    {
        if (mounted)
            ::umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        mounted = false;
    }

    bool isMounted() const { return mounted && reason.empty(); }
    const std::string& why() const { return reason; }

    /** Fills the disk to its last byte with a file of that name; false when it could not. */
    bool fill(const juce::String& name = "filler") const
    {
        const int out = ::open(folder.getChildFile(name).getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out < 0)
            return false;
        const std::vector<char> block(65536, 'f');
        for (size_t size = block.size(); size > 0;)
            if (::write(out, block.data(), size) <= 0)
                size /= 2; // the last bytes go in ever smaller pieces
        ::close(out);
        return true;
    }

    JUCE_DECLARE_NON_COPYABLE(ScratchMount)

private:
    void refuse(const std::string& what)
    {
        reason = "no scratch mount over " + folder.getFullPathName().toStdString() + " (" + what +
                 "; mounting needs root with the right to mount)";
    }

    juce::File folder;
    bool mounted = false;
    std::string reason;
};

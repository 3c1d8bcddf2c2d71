// A file system of a test's own, mounted over one of its folders, that stops answering as a network or FUSE
// mount does whose server has gone: every look-up of a name in it waits until release(). A process waiting
// there is held by the kernel, and takes even SIGKILL only once it is answered. Its root answers as an
// empty folder to everything else (a df elsewhere on the machine is not held). Only a process that may mount
// one (root, where its container lets it use /dev/fuse) gets it; otherwise isMounted() is false and why()
// says what refused, for a clear skip. The held look-ups fail (no such file) at release().
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

class StalledFileSystem
{
public:
    explicit StalledFileSystem(const juce::File& folderToCover) : folder(folderToCover)
    {
        device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0 || pipe2(stop, O_CLOEXEC) != 0)
        {
            reason = std::string("/dev/fuse: ") + std::strerror(errno);
            return;
        }
        const auto options = "fd=" + std::to_string(device) +
                             ",rootmode=40000,user_id=" + std::to_string(getuid()) +
                             ",group_id=" + std::to_string(getgid());
        if (!folder.createDirectory() || ::mount("tonverra-stalled", folder.getFullPathName().toRawUTF8(),
                                                 "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        {
            reason = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        server = std::thread([this] { serve(); });
    }

    ~StalledFileSystem()
    {
        release();
        for (const int fd : {device, stop[0], stop[1]})
            if (fd >= 0)
                ::close(fd);
    }

    StalledFileSystem(const StalledFileSystem&) = delete;
    StalledFileSystem& operator=(const StalledFileSystem&) = delete;

    bool isMounted() const { return mounted; }
    const std::string& why() const { return reason; }
    /** How many look-ups it holds unanswered: a process waits in each. */
    int held() const { return heldCount.load(); }

    /** Answers every held look-up (no such file) and goes: the folder shows its own files again. */
    void release()
    {
        if (!mounted)
            return;
        mounted = false;
        const char byte = 0;
        (void)!::write(stop[1], &byte, 1);
        server.join();
        ::umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

private:
    void serve()
    {
        std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 64 * 1024);
        std::vector<uint64_t> holding;
        for (;;)
        {
            pollfd watched[] = {{device, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno != EINTR)
                break;
            if (watched[1].revents != 0)
                break;
            if ((watched[0].revents & POLLIN) == 0)
                continue;
            const auto size = ::read(device, buffer.data(), buffer.size());
            if (size < (ssize_t)sizeof(fuse_in_header))
                continue;
            fuse_in_header in{};
            std::memcpy(&in, buffer.data(), sizeof(in));
            const char* body = buffer.data() + sizeof(in);
            switch (in.opcode)
            {
            case FUSE_INIT:
            {
                fuse_init_in asked{};
                std::memcpy(&asked, body, std::min(sizeof(asked), (size_t)size - sizeof(in)));
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                out.minor = std::min<uint32_t>(asked.minor, FUSE_KERNEL_MINOR_VERSION);
                out.max_readahead = asked.max_readahead;
                out.max_background = 16;
                out.congestion_threshold = 12;
                out.max_write = 4096;
                answer(in.unique, 0, &out, sizeof(out));
                break;
            }
            case FUSE_LOOKUP:
                holding.push_back(in.unique);
                heldCount = (int)holding.size();
                break;
            case FUSE_GETATTR:
            {
                fuse_attr_out out{};
                out.attr.ino = FUSE_ROOT_ID;
                out.attr.mode = S_IFDIR | 0755;
                out.attr.nlink = 2;
                out.attr.uid = getuid();
                out.attr.gid = getgid();
                out.attr.blksize = 4096;
                answer(in.unique, 0, &out, sizeof(out));
                break;
            }
            case FUSE_STATFS:
            {
                fuse_statfs_out out{};
                out.st.bsize = out.st.frsize = 4096;
                out.st.namelen = 255;
                answer(in.unique, 0, &out, sizeof(out));
                break;
            }
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT: // a held look-up is answered at release, interrupted or not
                break;
            default:
                answer(in.unique, -ENOSYS, nullptr, 0);
            }
        }
        for (const auto unique : holding)
            answer(unique, -ENOENT, nullptr, 0);
    }

    void answer(uint64_t unique, int error, const void* body, size_t size)
    {
        std::vector<char> reply(sizeof(fuse_out_header) + size);
        const fuse_out_header out{(uint32_t)reply.size(), error, unique};
        std::memcpy(reply.data(), &out, sizeof(out));
        if (size > 0)
            std::memcpy(reply.data() + sizeof(out), body, size);
        (void)!::write(device, reply.data(), reply.size());
    }

    const juce::File folder;
    int device = -1;
    int stop[2] = {-1, -1};
    bool mounted = false;
    std::string reason;
    std::thread server;
    std::atomic<int> heldCount{0};
};

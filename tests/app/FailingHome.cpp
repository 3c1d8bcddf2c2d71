/*
 * Stands in front of the C library's file calls so that a test can make one folder's paths fail
 * with a chosen error number or hang until released. Stuck and Erring set one shared failing
 * folder under a lock, and the destructor clears it. Each wrapped call first resolves its path,
 * including paths given relative to an open folder or as a bare descriptor. It then asks failureOf
 * whether to fail, wait or go on, and only then calls the next definition of the same function,
 * found once through the dynamic loader.
 */
#include "FailingHome.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Read without the lock at every call: nothing is looked at unless a folder fails.
std::atomic<bool> anyFailing{false};
std::mutex failingLock;
std::condition_variable released;
// Under failingLock.
std::string failingPath;
// While true, matching calls block in failureOf until clearFailing sets it false and wakes them.
bool stuck = false;
FailingHome::Calls stuckCalls = FailingHome::Calls::all;
// A non-zero error number makes every matching call fail at once, whatever its kind and whatever
// stuckCalls says.
int erring = 0;

// Kind decides which calls a Stuck folder holds: looksAndRemovals holds only look and removal,
// writes holds only write, all holds every kind.
enum class Kind
{
    look,
    removal,
    write,
    other
};

// A plain prefix test would also match siblings. With failingPath "/h/x", "/h/x/a" matches, but
// "/h/xy" does not, because the character after the prefix is 'y', not '/'.
bool isUnder(const std::string& path, bool itselfToo)
{
    if (path.compare(0, failingPath.size(), failingPath) != 0)
        return false;
    return path.size() == failingPath.size() ? itselfToo : path[failingPath.size()] == '/';
}

// 0 where the call goes on, else the error it answers; a stuck call waits here first.
int failureOf(const std::string& path, Kind kind, bool itselfToo)
{
    std::unique_lock<std::mutex> hold(failingLock);
    if (failingPath.empty() || !isUnder(path, itselfToo))
        return 0;
    // Erring is checked before the stuck filter, so an erring folder fails every kind of call.
    if (erring != 0)
        return erring;
    if ((stuckCalls == FailingHome::Calls::looksAndRemovals &&
         (kind == Kind::write || kind == Kind::other)) ||
        (stuckCalls == FailingHome::Calls::writes && kind != Kind::write))
        return 0;
    // The predicate guards against spurious wake-ups; clearFailing sets stuck false before it
    // notifies.
    released.wait(hold, [] { return !stuck; });
    return 0;
}

// The path of a name relative to an open folder, or of an open file.
std::string pathAt(int folder, const char* name)
{
    if (name != nullptr && (folder == AT_FDCWD || *name == '/'))
        return name;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", folder);
    // readlink does not terminate its result, so the string is built from the returned length.
    const auto length = ::readlink(link, path, sizeof(path) - 1);
    const auto base = length > 0 ? std::string(path, (size_t)length) : std::string();
    return name != nullptr ? base + "/" + name : base;
}

// Nothing is made, looked up or locked unless a folder fails: a crash report passes its calls through here
// from a signal handler.
int failure(const char* path, Kind kind, bool itselfToo = true)
{
    // The relaxed fast path means calls cost one atomic load while no folder is set.
    return anyFailing.load() ? failureOf(path, kind, itselfToo) : 0;
}

int failureAt(int folder, const char* name, Kind kind)
{
    return anyFailing.load() ? failureOf(pathAt(folder, name), kind, true) : 0;
}

// The calls these stand in front of, looked up as the program starts: a lookup takes the loader's lock,
// which a crash report in a signal handler may find held.
template <typename Function> Function next(const char* name)
{
    // RTLD_NEXT skips these wrappers and finds the next definition in load order, normally the C
    // library's.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct RealCalls
{
    int (*stat)(const char*, struct stat*) = next<int (*)(const char*, struct stat*)>("stat");
    int (*stat64)(const char*, struct stat64*) = next<int (*)(const char*, struct stat64*)>("stat64");
    int (*open)(const char*, int, ...) = next<int (*)(const char*, int, ...)>("open");
    int (*open64)(const char*, int, ...) = next<int (*)(const char*, int, ...)>("open64");
    int (*openat)(int, const char*, int, ...) = next<int (*)(int, const char*, int, ...)>("openat");
    int (*openat64)(int, const char*, int, ...) = next<int (*)(int, const char*, int, ...)>("openat64");
    ssize_t (*write)(int, const void*, size_t) = next<ssize_t (*)(int, const void*, size_t)>("write");
    int (*mkdir)(const char*, mode_t) = next<int (*)(const char*, mode_t)>("mkdir");
    int (*rename)(const char*, const char*) = next<int (*)(const char*, const char*)>("rename");
    int (*renameat)(int, const char*, int,
                    const char*) = next<int (*)(int, const char*, int, const char*)>("renameat");
    int (*unlinkat)(int, const char*, int) = next<int (*)(int, const char*, int)>("unlinkat");
};

const RealCalls& real()
{
    // The function-local static fills every pointer on first use, and the lookup runs only once.
    static const RealCalls calls;
    return calls;
}

// Forces that first use during static initialisation, so a later call from a signal handler never
// enters dlsym.
[[maybe_unused]] const RealCalls& lookedUpAtStart = real();

int failWith(int error)
{
    errno = error;
    return -1;
}

void setFailing(const juce::File& folder, bool isStuck, FailingHome::Calls calls, int error)
{
    {
        const std::lock_guard<std::mutex> hold(failingLock);
        failingPath = folder.getFullPathName().toStdString();
        stuck = isStuck;
        stuckCalls = calls;
        erring = error;
        // anyFailing is set last, inside the lock, so a caller that sees it true and then takes
        // the lock finds every field set.
        anyFailing = true;
    }
}

void clearFailing()
{
    {
        const std::lock_guard<std::mutex> hold(failingLock);
        failingPath.clear();
        stuck = false;
        erring = 0;
        anyFailing = false;
    }
    // Waiters are woken after the lock is released, and each rechecks stuck under the lock before
    // returning.
    released.notify_all();
}

mode_t modeOf(int flags, va_list& rest)
{
    // The mode argument exists only when the flags create a file. Reading it otherwise would take
    // a variadic argument that was never passed, so 0 is used instead.
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(rest, int) : 0;
}
} // namespace

FailingHome::Stuck::Stuck(const juce::File& folder, Calls calls)
{
    setFailing(folder, true, calls, 0);
}

FailingHome::Stuck::~Stuck()
{
    letGo();
}

// Letting go early frees blocked calls before the object ends. The destructor clears again, so no
// call stays held past the object's life.
void FailingHome::Stuck::letGo()
{
    clearFailing();
}

FailingHome::Erring::Erring(const juce::File& folder, int errorNumber)
{
    setFailing(folder, false, Calls::all, errorNumber);
}

FailingHome::Erring::~Erring()
{
    clearFailing();
}

extern "C" int stat(const char* __restrict path, struct stat* __restrict status) noexcept
{
    if (const int error = failure(path, Kind::look))
        return failWith(error);
    return real().stat(path, status);
}

// The framework's looks.
extern "C" int stat64(const char* __restrict path, struct stat64* __restrict status) noexcept
{
    if (const int error = failure(path, Kind::look))
        return failWith(error);
    return real().stat64(path, status);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const auto mode = modeOf(flags, rest);
    va_end(rest);
    if (const int error = failure(path, Kind::other))
        return failWith(error);
    return real().open(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const auto mode = modeOf(flags, rest);
    va_end(rest);
    if (const int error = failure(path, Kind::other))
        return failWith(error);
    return real().open64(path, flags, mode);
}

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const auto mode = modeOf(flags, rest);
    va_end(rest);
    if (const int error = failureAt(folder, name, Kind::other))
        return failWith(error);
    return real().openat(folder, name, flags, mode);
}

extern "C" int openat64(int folder, const char* name, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const auto mode = modeOf(flags, rest);
    va_end(rest);
    if (const int error = failureAt(folder, name, Kind::other))
        return failWith(error);
    return real().openat64(folder, name, flags, mode);
}

extern "C" ssize_t write(int descriptor, const void* data, size_t size)
{
    // A write has no path, so the descriptor's own file path from /proc/self/fd decides.
    if (const int error = failureAt(descriptor, nullptr, Kind::write))
        return failWith(error);
    return real().write(descriptor, data, size);
}

// The mount point itself is the file system above's to answer.
extern "C" int mkdir(const char* path, mode_t mode) noexcept
{
    if (const int error = failure(path, Kind::other, false))
        return failWith(error);
    return real().mkdir(path, mode);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    // Only the destination is checked, so moving a file out of the failing folder goes on.
    if (const int error = failure(to, Kind::other))
        return failWith(error);
    return real().rename(from, to);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (const int error = failureAt(toFolder, to, Kind::other))
        return failWith(error);
    return real().renameat(fromFolder, from, toFolder, to);
}

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    // Removal is its own kind, so a looksAndRemovals Stuck can hold deletions while writes go on.
    if (const int error = failureAt(folder, name, Kind::removal))
        return failWith(error);
    return real().unlinkat(folder, name, flags);
}

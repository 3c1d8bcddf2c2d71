#include "core/FileReplacement.h"

#include "support/FileSizeLimit.h"
#include "support/ScratchMount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// Each fsync of this test program is recorded with the name its file had and its size at that moment,
// then done; a test may put a step of another run before it. A test may put a step before each flock that
// does not wait too.
namespace
{
struct Flush
{
    std::string path;
    off_t size;
};
std::mutex flushesLock;
std::vector<Flush> flushes;
std::function<void(const std::string& path)> beforeFlush;
std::function<void(int descriptor)> beforeLookingLock;

std::string pathOf(int descriptor)
{
    char path[4096] = {};
    const auto link = "/proc/self/fd/" + std::to_string(descriptor);
    const auto length = readlink(link.c_str(), path, sizeof(path) - 1);
    return length > 0 ? std::string(path, (size_t)length) : std::string();
}

// The step runs before the call while the object lives.
template <typename Step> struct StepBefore
{
    StepBefore(std::function<Step>& place, std::function<Step> step) : at(place) { at = std::move(step); }
    ~StepBefore() { at = nullptr; }
    std::function<Step>& at;
};
} // namespace

extern "C" int fsync(int descriptor)
{
    const auto path = pathOf(descriptor);
    struct stat status = {};
    fstat(descriptor, &status);
    {
        const std::lock_guard<std::mutex> lock(flushesLock);
        flushes.push_back({path, status.st_size});
    }
    if (beforeFlush)
        beforeFlush(path);
    return (int)syscall(SYS_fsync, descriptor);
}

// While a folder errs, every look at it or at a file under it answers the error, and so does every opening
// and making of a file or folder under it; making the folder itself answers that it is there, as the file
// system that holds a mount point answers: a mount whose disk fails or whose connection dropped.
namespace
{
// Read without the lock at every call: nothing is made or locked unless a folder errs, so that the calls of a
// signal handler pass as they are.
std::atomic<bool> anyErring{false};
std::mutex erringLock;
std::string erringFolder; // under erringLock
int erringWith = 0;       // under erringLock

int erringFor(const char* path, bool itselfToo)
{
    if (!anyErring.load())
        return 0;
    const std::lock_guard<std::mutex> lock(erringLock);
    const std::string named(path);
    if (erringFolder.empty() || named.compare(0, erringFolder.size(), erringFolder) != 0)
        return 0;
    return named.size() == erringFolder.size() ? (itselfToo ? erringWith : 0)
           : named[erringFolder.size()] == '/' ? erringWith
                                               : 0;
}

// Looked up as the program starts: a lookup takes the loader's lock, which a signal handler may find held.
template <typename Function> Function nextOf(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct RealCalls
{
    int (*stat)(const char*, struct stat*) = nextOf<int (*)(const char*, struct stat*)>("stat");
    int (*stat64)(const char*, struct stat64*) = nextOf<int (*)(const char*, struct stat64*)>("stat64");
    int (*mkdir)(const char*, mode_t) = nextOf<int (*)(const char*, mode_t)>("mkdir");
    int (*open)(const char*, int, ...) = nextOf<int (*)(const char*, int, ...)>("open");
};

const RealCalls& real()
{
    static const RealCalls calls;
    return calls;
}

[[maybe_unused]] const RealCalls& lookedUpAtStart = real();

struct ErringFolder
{
    ErringFolder(const juce::File& folder, int error)
    {
        const std::lock_guard<std::mutex> lock(erringLock);
        erringFolder = folder.getFullPathName().toStdString();
        erringWith = error;
        anyErring = true;
    }
    ~ErringFolder()
    {
        const std::lock_guard<std::mutex> lock(erringLock);
        erringFolder.clear();
        anyErring = false;
    }
};
} // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict status) noexcept
{
    if (const int error = erringFor(path, true))
        return errno = error, -1;
    return real().stat(path, status);
}

extern "C" int stat64(const char* __restrict path, struct stat64* __restrict status) noexcept
{
    if (const int error = erringFor(path, true))
        return errno = error, -1;
    return real().stat64(path, status);
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept
{
    if (const int error = erringFor(path, false))
        return errno = error, -1;
    return real().mkdir(path, mode);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(rest, int) : 0;
    va_end(rest);
    if (const int error = erringFor(path, true))
        return errno = error, -1;
    return real().open(path, flags, mode);
}

extern "C" int flock(int descriptor, int operation)
{
    if ((operation & LOCK_NB) != 0 && beforeLookingLock)
        beforeLookingLock(descriptor);
    return (int)syscall(SYS_flock, descriptor, operation);
}

namespace
{
// Each unreadable file is kept under a name of its own that still ends in its own extension and
// ".unreadable"; what was kept before stays as it was.
TEST(KeepUnreadableFileAside, EveryKeptFileGetsItsOwnNameWithTheExtensionLast)
{
    const struct
    {
        const char* file;
        std::vector<const char*> keptBefore;
        const char* expected;
    } cases[] = {
        {"Default.tnproject", {}, "Default.tnproject.unreadable"},
        {"Default.tnproject", {"Default.tnproject.unreadable"}, "Default-2.tnproject.unreadable"},
        {"Default.tnproject",
         {"Default.tnproject.unreadable", "Default-2.tnproject.unreadable"},
         "Default-3.tnproject.unreadable"},
        {"Tonverra.settings", {"Tonverra.settings.unreadable"}, "Tonverra-2.settings.unreadable"},
        {"My Set.v2.tnsetup", {"My Set.v2.tnsetup.unreadable"}, "My Set.v2-2.tnsetup.unreadable"},
        {"notes", {"notes.unreadable"}, "notes-2.unreadable"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        for (const auto* kept : c.keptBefore)
            folder.getChildFile(kept).replaceWithText(juce::String("kept before as ") + kept);
        const auto file = folder.getChildFile(c.file);
        file.replaceWithText("<unreadable");

        const auto aside = keepUnreadableFileAside(file);

        EXPECT_EQ(aside.getFullPathName(), folder.getChildFile(c.expected).getFullPathName());
        EXPECT_EQ(aside.loadFileAsString(), "<unreadable");
        EXPECT_FALSE(file.exists());
        for (const auto* kept : c.keptBefore)
            EXPECT_EQ(folder.getChildFile(kept).loadFileAsString(), juce::String("kept before as ") + kept);
        folder.deleteRecursively();
    }
}
// The new content is on the disk before it takes the old file's place: flushed whole while it still has
// its temporary name, so that a power cut leaves the old file or the new one, never an empty one.
TEST(ReplaceFileAtomically, TheNewContentIsFlushedWholeBeforeItsRename)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("Default.tnproject");
    target.replaceWithText("old");
    {
        const std::lock_guard<std::mutex> lock(flushesLock);
        flushes.clear();
    }
    const std::string content(70000, 'n');

    ASSERT_TRUE(replaceFileAtomically(target, [&](juce::OutputStream& out)
                                      { return out.write(content.data(), content.size()); }));

    EXPECT_EQ(target.loadFileAsString().toStdString(), content);
    const std::lock_guard<std::mutex> lock(flushesLock);
    ASSERT_EQ(flushes.size(), 1u);
    const auto flushed = juce::File(flushes[0].path);
    EXPECT_EQ(flushed.getParentDirectory(), folder);
    EXPECT_TRUE(flushed.getFileName().startsWith(".Default.tnproject.tonverra-write-")) << flushes[0].path;
    EXPECT_TRUE(flushed.getFileName().endsWith(".tmp")) << flushes[0].path;
    EXPECT_EQ(flushes[0].size, (off_t)content.size());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();
}

// A start that comes while a replacement flushes its new content (another copy of the program, the plug-in in
// a host) finds the writer's temporary held and leaves it, so that the rename puts the new file in place.
TEST(ReplaceFileAtomically, AStartWhileTheNewContentIsFlushedLeavesItToItsWriter)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("Default.tnproject");
    ASSERT_TRUE(target.replaceWithText("old"));
    int startsBetween = 0;
    juce::String whyNot;
    {
        const StepBefore<void(const std::string&)> start(beforeFlush,
                                                         [&](const std::string& path)
                                                         {
                                                             ++startsBetween;
                                                             removeStaleTemporaryFiles(folder);
                                                             EXPECT_TRUE(juce::File(path).existsAsFile())
                                                                 << "the start removed the one being written";
                                                         });
        EXPECT_TRUE(replaceFileAtomically(
            target, [](juce::OutputStream& out) { return out.writeText("new", false, false, nullptr); },
            &whyNot))
            << whyNot;
    }
    EXPECT_EQ(startsBetween, 1);
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();
}

// A start takes a temporary only where the name still leads to the file it found unheld: should the name
// lead to another file by the time it holds the one it opened (one a writer holds now, renamed to that name
// meanwhile), that file stays.
TEST(RemoveStaleTemporaryFiles, ANameThatLeadsToAnotherFileByTheTimeTheStartHoldsItsOwnStays)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const auto stale = folder.getChildFile(".Default.tnproject.tonverra-write-00000000000000aa.tmp");
    ASSERT_TRUE(stale.replaceWithText("a killed writer's"));
    const auto live = folder.getChildFile(".Live.tnproject.tonverra-write-00000000000000bb.tmp");
    ASSERT_TRUE(live.replaceWithText("being written"));
    const int holder = open(live.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    int swaps = 0;
    {
        const StepBefore<void(int)> swap(beforeLookingLock,
                                         [&](int descriptor)
                                         {
                                             if (pathOf(descriptor) != stale.getFullPathName().toStdString())
                                                 return;
                                             ++swaps;
                                             EXPECT_TRUE(live.moveFileTo(stale));
                                         });
        removeStaleTemporaryFiles(folder);
    }
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(stale.loadFileAsString(), "being written");
    close(holder);
    folder.deleteRecursively();
}

// What a write that was ended before its rename left goes at the next start: only the writer's own hidden
// temporary files, marked as only this program marks them, that nobody holds. A file that only looks like
// one (a user's own, or one an older writer left, which cannot be told from a user's), a folder of that
// name and one that a writer holds now (another copy of the program, the plug-in in a host) stay.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyTheWritersOwnThatNobodyHolds)
{
    const struct
    {
        const char* name;
        bool removed;
    } files[] = {
        {".Default.tnproject.tonverra-write-3f9a0c21b7d4e865.tmp", true},
        {".Tonverra.settings.tonverra-write-0000000000000007.tmp", true},
        {".My Set.tnproject.tonverra-write-a1b2c3d4e5f60718.tmp", true},
        {".backup-2024.tmp", false},                                        // a user's own
        {".Default.tnproject-3f9a0c21b7d4e865.tmp", false},                 // no mark
        {"Default.tnproject.tonverra-write-3f9a0c21b7d4e865.tmp", false},   // not hidden
        {".Default.tnproject.tonverra-write-3f9a.tmp", false},              // fewer digits than the writer's
        {".Default.tnproject.tonverra-write-3f9a0c21b7d4e8651.tmp", false}, // more
        {".Default.tnproject.tonverra-write-3F9A0C21B7D4E865.tmp", false},  // not the writer's digits
        {".Default.tnproject.tonverra-write-notes-and-more.tmp", false},    // no number
        {".Default.tnproject.tonverra-write-3f9a0c21b7d4e865.tmp.bak", false}, // another ending
        {"..tonverra-write-3f9a0c21b7d4e865.tmp", false},                      // no name
        {"Default.tnproject", false},
    };
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());
    for (const auto& f : files)
        folder.getChildFile(f.name).replaceWithText("content");
    const auto aFolder = folder.getChildFile(".Stage.tnproject.tonverra-write-0000000000001234.tmp");
    ASSERT_TRUE(aFolder.createDirectory());
    const auto held = folder.getChildFile(".Live.tnproject.tonverra-write-0000000000005678.tmp");
    held.replaceWithText("being written");
    const int holder = open(held.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    removeStaleTemporaryFiles(folder);

    for (const auto& f : files)
        EXPECT_EQ(folder.getChildFile(f.name).exists(), !f.removed) << f.name;
    EXPECT_TRUE(aFolder.isDirectory());
    EXPECT_TRUE(held.existsAsFile());
    close(holder);
    removeStaleTemporaryFiles(folder);
    EXPECT_FALSE(held.exists()) << "once its writer is gone";
    folder.deleteRecursively();
}

// A new file is written whole under its name, or not at all where a file of that name is already: that
// one stays as it was. Either way no temporary file is left beside it.
TEST(CreateFileAtomically, WritesOnlyWhereNoFileIs)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    const auto target = folder.getChildFile("Scripts/Arpeggio.lua");
    const auto writeNew = [](juce::OutputStream& out)
    {
        return out.writeText("new", false, false, nullptr);
    };

    juce::String whyNot;
    ASSERT_TRUE(createFileAtomically(target, writeNew, &whyNot)) << whyNot;
    EXPECT_EQ(target.loadFileAsString(), "new");

    ASSERT_TRUE(target.replaceWithText("the user's"));
    EXPECT_FALSE(createFileAtomically(target, writeNew, &whyNot));
    EXPECT_EQ(whyNot, "File exists");
    EXPECT_EQ(target.loadFileAsString(), "the user's");
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    folder.deleteRecursively();
}

// The files a folder holds, hidden ones included.
int filesIn(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories);
}

const std::string bigContent(70000, 'n');

bool writeBig(juce::OutputStream& out)
{
    return out.write(bigContent.data(), bigContent.size());
}

// A write that cannot be made says why in words the user reads, and leaves the old file whole with nothing
// beside it; the check of a folder says the same before anything is written.
TEST(FileReplacementFailures, AWriteThatCannotBeMadeSaysWhyAndKeepsTheOldFile)
{
    const struct
    {
        const char* what;
        // Makes the situation in the folder; answers the file to write there.
        std::function<juce::File(const juce::File&)> arrange;
        const char* reason;
        bool sizeLimited = false;
    } cases[] = {
        {"a folder has the file's name",
         [](const juce::File& folder)
         {
             folder.getChildFile("Default.tnproject/kept").create();
             return folder.getChildFile("Default.tnproject");
         },
         "a folder has that name"},
        {"a file stands where its folder should be",
         [](const juce::File& folder)
         {
             folder.getChildFile("TNProjects").replaceWithText("in the way");
             return folder.getChildFile("TNProjects/Default.tnproject");
         },
         "a file stands where a folder should be"},
        {"the program may write no file that large",
         [](const juce::File& folder)
         {
             folder.getChildFile("Default.tnproject").replaceWithText("old");
             return folder.getChildFile("Default.tnproject");
         },
         "the file would exceed the size limit set for the program", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        const auto target = c.arrange(folder);
        const auto before = target.loadFileAsString();
        const int filesBefore = filesIn(folder);

        juce::String whyNot, whyNotInFolder;
        bool written = false;
        {
            const auto limit = c.sizeLimited ? std::make_unique<FileSizeLimit>(1000) : nullptr;
            written = replaceFileAtomically(target, writeBig, &whyNot);
            whyNotInFolder = whyFolderTakesNoFiles(target.getParentDirectory());
        }

        EXPECT_FALSE(written);
        EXPECT_EQ(whyNot, c.reason);
        EXPECT_EQ(target.loadFileAsString(), before);
        EXPECT_EQ(filesIn(folder), filesBefore) << "no temporary file is left";
        // Only a folder that cannot be there, or a limit that no file passes, keeps every file out of it.
        EXPECT_EQ(whyNotInFolder, juce::String(c.reason) == "a folder has that name" ? "" : c.reason);
        folder.deleteRecursively();
    }
}

// A disk that answers every call with an error (a failing disk, a network mount whose server went or whose
// connection dropped) is told by that error, also where the folder is the mount point that the file system
// above still holds: no look that failed is taken for a file in a folder's place.
TEST(FileReplacementFailures, ADiskThatErrsIsToldByItsOwnError)
{
    const struct
    {
        const char* what;
        int error;
        const char* reason;
    } cases[] = {
        {"an input/output error", EIO, "the disk reported an input/output error"},
        {"a lost connection", ENOTCONN, "the connection to the folder's server was lost"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::TemporaryFile folderName;
        const auto home = folderName.getFile();
        ASSERT_TRUE(home.getChildFile("TNProjects").createDirectory());
        juce::StringArray told;
        {
            const ErringFolder erring(home, c.error);
            for (const auto& target :
                 {home.getChildFile("Tonverra.settings"), home.getChildFile("TNProjects/Default.tnproject"),
                  home.getChildFile("Notewright/new/script.lua")})
            {
                juce::String whyNot;
                EXPECT_FALSE(replaceFileAtomically(target, writeBig, &whyNot));
                told.add(target.getFileName() + ": " + whyNot);
                told.add(target.getParentDirectory().getFileName() +
                         " checked: " + whyFolderTakesNoFiles(target.getParentDirectory()));
            }
        }
        for (const auto& line : told)
            EXPECT_TRUE(line.endsWith(": " + juce::String(c.reason))) << line;
        home.deleteRecursively();
    }
}

// The two a user meets: a disk that is full to its last byte and a folder that is read-only. Each write
// says so, the old file stays whole and nothing is left beside it; the folder's check finds both, before
// anything is written. Where the test may not mount, it is skipped.
TEST(FileReplacementFailures, AFullDiskAndAReadOnlyFolderAreToldInTheUsersWords)
{
    const struct
    {
        const char* what;
        ScratchMount::Kind kind;
        const char* reason;
    } cases[] = {
        {"a full disk", ScratchMount::Kind::smallDisk, "no space left on the disk"},
        {"a read-only folder", ScratchMount::Kind::readOnly, "the folder is read-only"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::TemporaryFile folderName;
        const auto folder = folderName.getFile();
        ASSERT_TRUE(folder.createDirectory());
        const auto target = folder.getChildFile("Tonverra.settings");
        ASSERT_TRUE(target.replaceWithText("old"));
        {
            ScratchMount mount(folder, c.kind, "256k");
            if (!mount.isMounted())
            {
                folder.deleteRecursively();
                GTEST_SKIP() << mount.why();
            }
            if (c.kind == ScratchMount::Kind::smallDisk)
            {
                ASSERT_TRUE(mount.fill());
            }
            const int filesBefore = filesIn(folder);

            juce::String whyNot;
            EXPECT_FALSE(replaceFileAtomically(target, writeBig, &whyNot));
            EXPECT_EQ(whyNot, c.reason);
            EXPECT_EQ(target.loadFileAsString(), "old");
            EXPECT_EQ(whyFolderTakesNoFiles(folder), c.reason);
            EXPECT_EQ(filesIn(folder), filesBefore) << "no temporary file is left";
        }
        EXPECT_EQ(whyFolderTakesNoFiles(folder), "") << "once the mount is gone";
        folder.deleteRecursively();
    }
}
} // namespace

#include "app/RunMarker.h"

#include "core/FallbackFolder.h"
#include "core/SignalSafeWrite.h"
#include "core/WriteFailureReason.h"
#include "hosting/WordSize.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::function<void(RunMarker::Moment)> RunMarker::atMoment;

namespace
{
void reach(RunMarker::Moment moment)
{
    if (RunMarker::atMoment)
        RunMarker::atMoment(moment);
}

juce::String markPrefix()
{
    return "running" + getWordSizeDigits() + "-";
}

juce::String makingPrefix()
{
    return "newrun" + getWordSizeDigits() + "-";
}

// The word a run asked to quit leaves for the mark of the same name (noteAskedToQuit).
juce::String quitPrefix()
{
    return "quitasked" + getWordSizeDigits() + "-";
}

juce::String stampName()
{
    return "cleanend" + getWordSizeDigits();
}

juce::String readAll(int descriptor)
{
    juce::MemoryOutputStream text;
    char buffer[4096];
    for (off_t offset = 0;;)
    {
        const auto count = ::pread(descriptor, buffer, sizeof(buffer), offset);
        if (count <= 0)
            break;
        text.write(buffer, (size_t)count);
        offset += count;
    }
    return text.toString();
}

// The folders' lock files, held while a start or a clean end takes marks, so that they take their turns.
// A lock another process keeps for longer than any turn takes (a process stopped in its turn) is waited
// for two seconds, then passed by.
class Turn
{
public:
    explicit Turn(const OpenFolder (&folders)[2])
    {
        for (const auto& folder : folders)
        {
            const auto name = "runs" + getWordSizeDigits() + ".lock";
            int descriptor = folder.open(name, O_RDONLY | O_CREAT);
            if (descriptor < 0)
                descriptor = folder.open(name, O_RDONLY); // a read-only folder
            if (descriptor < 0)
                continue;
            int waited = 0;
            while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && waited < 2000)
            {
                if (waited == 0)
                    reach(RunMarker::Moment::waitingForTurn);
                juce::Thread::sleep(5);
                waited += 5;
            }
            held.push_back(descriptor);
        }
    }
    ~Turn()
    {
        for (const int descriptor : held)
            ::close(descriptor);
    }

private:
    std::vector<int> held;
    JUCE_DECLARE_NON_COPYABLE(Turn)
};

// A whole-file lock of the calling process (a record lock, of type F_WRLCK or, on a descriptor open for
// reading, F_RDLCK): one that no child inherits, however it was forked, and that the kernel lets go of as the
// process ends.
bool lockForProcess(int descriptor, short type)
{
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(descriptor, F_SETLK, &whole) == 0;
}

// Whether the run of a held mark is over: a child forked in the run holds the lock it inherited for as long
// as it lives. It is when the process its name names is gone and no process holds the mark's record lock
// (which a run under way holds also where that name means another process, in another process namespace).
bool runHasEnded(int descriptor, const juce::String& name)
{
    const auto pid = name.fromFirstOccurrenceOf(markPrefix(), false, false).getIntValue();
    return pid > 0 && ::kill((pid_t)pid, 0) != 0 && errno == ESRCH && lockForProcess(descriptor, F_RDLCK);
}

// The content of a mark whose run ended without its end's save, which is removed. None for a mark held
// by a run under way, one removed meanwhile (its run ended cleanly, or another start took it), and one
// that cannot be removed (which would be counted again at every start).
std::optional<juce::String> take(const OpenFolder& folder, const juce::String& name)
{
    const int found = folder.open(name, O_RDONLY);
    if (found < 0)
        return std::nullopt;
    reach(RunMarker::Moment::markOpened);
    std::optional<juce::String> content;
    struct stat opened = {}, named = {};
    if ((::flock(found, LOCK_EX | LOCK_NB) == 0 || runHasEnded(found, name)) &&
        ::fstat(found, &opened) == 0 && opened.st_nlink > 0 &&
        ::fstatat(folder.get(), name.toRawUTF8(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
    {
        const auto text = readAll(found);
        if (folder.remove(name))
            content = text;
    }
    ::close(found);
    return content;
}

// A mark being made whose maker is gone (it ended before its mark was renamed into place); the process
// named in it is asked only once the file is unheld, so a mark still being made is never removed.
void removeIfStale(const OpenFolder& folder, const juce::String& name)
{
    const int found = folder.open(name, O_RDONLY);
    if (found < 0)
        return;
    const auto pid = name.fromFirstOccurrenceOf(makingPrefix(), false, false).getIntValue();
    if (::flock(found, LOCK_EX | LOCK_NB) == 0 && pid > 0 && ::kill((pid_t)pid, 0) != 0 && errno == ESRCH)
        folder.remove(name);
    ::close(found);
}
} // namespace

RunMarker::RunMarker(const juce::File& userFolder, const juce::File& fallbackFolder)
    : places{userFolder, fallbackFolder}
{
}

RunMarker::~RunMarker()
{
    // An end that did not save leaves the mark for the next start.
    if (descriptor >= 0)
        ::close(descriptor);
}

void RunMarker::findFolders()
{
    if (!folders[0].isOpen())
        folders[0] = OpenFolder::at(places[0]);
    if (!folders[1].isOpen())
        folders[1] = FallbackFolder::open(places[1], FallbackFolder::Opening::findOnly);
}

juce::StringArray RunMarker::begin(bool lastEndBlamed)
{
    places[0].createDirectory();
    findFolders();
    const Turn turn(folders);
    auto row = takeUncleanEnds();
    reach(Moment::marksTaken);
    // A crash blamed on a plug-in left that one out: whatever came before, the cause is known.
    if (lastEndBlamed)
        row = {};
    juce::StringArray leaveOut;
    // Two in a row, whatever each was (a crash too bad to report looks like a kill): their plug-ins stay
    // out, and a new row begins.
    if (row.inARow >= 2)
    {
        leaveOut = row.plugins;
        row = {};
    }
    if (!mark(0, row))
    {
        if (!folders[1].isOpen())
            folders[1] =
                FallbackFolder::open(places[1], FallbackFolder::Opening::makeWhereMissing, &unmarkedReason);
        if (folders[1].isOpen() && !mark(1, row))
            unmarkedReason = writeFailureReason(errno);
    }
    return leaveOut;
}

RunMarker::Row RunMarker::takeUncleanEnds()
{
    Row row;
    const auto stamp = cleanEndStamp();
    for (const auto& folder : folders)
    {
        for (const auto& name : folder.names())
        {
            if (!name.startsWith(markPrefix()) && !name.startsWith(makingPrefix()))
                continue;
            // Nothing of the program's is a folder of a mark's name; an empty one is removed, anything in
            // one is not the program's to remove.
            if (folder.hasFolder(name))
            {
                folder.removeEmptyFolder(name);
                continue;
            }
            if (name.startsWith(makingPrefix()))
            {
                removeIfStale(folder, name);
                continue;
            }
            const auto content = take(folder, name);
            if (!content)
                continue;
            // A run asked to quit whose end could not remove its mark did not end unexpectedly.
            const auto quitWord = quitPrefix() + name.fromFirstOccurrenceOf(markPrefix(), false, false);
            if (folders[0].hasFile(quitWord) || folders[1].hasFile(quitWord))
            {
                folders[0].remove(quitWord);
                folders[1].remove(quitWord);
                continue;
            }
            // The unclean ends before its run, the last clean end its start saw, the plug-ins of those
            // runs (a count, then one a line), then those its own run loaded.
            juce::StringArray lines;
            lines.addLines(*content);
            const int carried = juce::jlimit(0, juce::jmax(0, lines.size() - 3), lines[2].getIntValue());
            // A clean end since its start broke the row it went on.
            const bool goesOn = lines[1] == stamp;
            row.inARow = juce::jmax(row.inARow, goesOn ? lines[0].getIntValue() + 1 : 1);
            for (int line = goesOn ? 3 : 3 + carried; line < lines.size(); ++line)
                if (lines[line].isNotEmpty())
                    row.plugins.addIfNotAlreadyThere(lines[line]);
        }
    }
    // The words of runs whose marks are gone (removed by their ends after all, or taken above).
    for (const auto& folder : folders)
        for (const auto& name : folder.names())
            if (name.startsWith(quitPrefix()))
            {
                const auto mark = markPrefix() + name.fromFirstOccurrenceOf(quitPrefix(), false, false);
                if (!folders[0].hasFile(mark) && !folders[1].hasFile(mark))
                    folder.remove(name);
            }
    return row;
}

bool RunMarker::mark(int index, const Row& before)
{
    const auto& folder = folders[index];
    const auto name =
        juce::String((int)::getpid()) + "-" + juce::String::toHexString(juce::Random().nextInt64());
    const auto making = makingPrefix() + name;
    const int made = folder.open(making, O_RDWR | O_CREAT | O_EXCL);
    if (made < 0)
        return false;
    juce::String text;
    text << before.inARow << "\n" << cleanEndStamp() << "\n" << before.plugins.size() << "\n";
    for (const auto& plugin : before.plugins)
        text << plugin << "\n";
    for (const auto& plugin : loaded)
        text << plugin << "\n";
    const auto target = markPrefix() + name;
    // The flock first, then the record lock only tried. Held by the process too, so that a start tells a run
    // under way from a child it forked (see take); where the file system takes no such lock beside the flock,
    // the mark counts while anything holds it. Linux's NFS client carries a flock out as a record lock of the
    // open file: one that waited after the process's own record lock would wait on it for ever.
    const bool held = ::flock(made, LOCK_EX) == 0;
    if (held)
        lockForProcess(made, F_WRLCK);
    if (!held || !writeAllBytes(made, text.toRawUTF8(), text.getNumBytesAsUTF8()) ||
        ::renameat(folder.get(), making.toRawUTF8(), folder.get(), target.toRawUTF8()) != 0)
    {
        const int error = errno;
        folder.remove(making);
        ::close(made);
        errno = error;
        return false;
    }
    descriptor = made;
    markFolder = index;
    markFile = places[index].getChildFile(target);
    return true;
}

void RunMarker::loading(const juce::String& identifier)
{
    const auto line = identifier.replaceCharacters("\r\n", "  ");
    if (loaded.contains(line))
        return;
    loaded.add(line);
    // Written at the mark's end, where the last write left the descriptor.
    const auto text = line + "\n";
    if (descriptor >= 0)
        writeAllBytes(descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void RunMarker::end()
{
    if (ended.exchange(true))
        return;
    findFolders(); // a fallback folder another run made meanwhile holds marks too
    const Turn turn(folders);
    // Removed while held, so that a start that waited for it finds it gone.
    if (descriptor >= 0)
    {
        markRemoved = folders[markFolder].remove(markFile.getFileName());
        ::close(descriptor);
        descriptor = -1;
    }
    // The ends before this clean one are no longer in a row with any that comes later: their marks go,
    // and the runs under way now will not carry on a row their starts found.
    takeUncleanEnds();
    const auto stamp =
        juce::String((int)::getpid()) + "-" + juce::String::toHexString(juce::Random().nextInt64());
    // Where the user folder takes no stamp, the fallback folder does.
    if (!folders[0].replace(stampName(), stamp) && !folders[1].isOpen())
        folders[1] = FallbackFolder::open(places[1], FallbackFolder::Opening::makeWhereMissing);
    folders[1].replace(stampName(), stamp);
}

namespace
{
bool leaveWord(const OpenFolder& folder, const juce::String& name)
{
    const int word = folder.open(name, O_WRONLY | O_CREAT);
    if (word < 0)
        return false;
    ::close(word);
    return true;
}
} // namespace

bool RunMarker::noteAskedToQuit() const
{
    if (markFile == juce::File())
        return false;
    // Its own opening of the folder: end may be opening the same one meanwhile on another thread.
    return leaveWord(FallbackFolder::open(places[1], FallbackFolder::Opening::makeWhereMissing),
                     quitPrefix() + markFile.getFileName().fromFirstOccurrenceOf(markPrefix(), false, false));
}

bool RunMarker::noteAskedToQuitInUserFolder() const
{
    if (markFile == juce::File() || isMarkInFallbackFolder())
        return false;
    return leaveWord(OpenFolder::at(places[0]),
                     quitPrefix() + markFile.getFileName().fromFirstOccurrenceOf(markPrefix(), false, false));
}

juce::String RunMarker::cleanEndStamp() const
{
    juce::StringArray stamps;
    for (const auto& folder : folders)
        stamps.add(folder.read(stampName()).value_or(juce::String()).trim());
    return stamps.joinIntoString("|");
}

// The standalone's projects: named snapshots of the project settings in the
// user directory.
#include "app/ProjectFile.h"
#include "app/RunMarker.h"
#include "app/TonverraInterface.h"
#include "app/UnsavedAtEndNote.h"

#include "core/DetachedLogWriter.h"
#include "core/FallbackFolder.h"
#include "core/FileReplacement.h"
#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "core/UserFileName.h"
#include "core/WriteFailureReason.h"

#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "hosting/PluginManager.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/VSTHost.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const projectFolderName = "TNProjects";

// How long a quit's cut waits for what it leaves in the user folder, which may not answer: well within the
// cut's own limit, so that it can still say what did not land.
constexpr int cutWaitMs = 6000;

// Why a quit's cut did not save a file whose write had not begun, and what fits a disk that slow.
const char* const tooSlowForTheQuit = "the disk was too slow to take it before the quit had to end";
const char* const slowDiskAdvice =
    "A disk this slow may be failing or overloaded, or be a network share whose "
    "server is slow or gone: check that disk or share.";

// On a thread of its own, or here where none can be started.
void detached(std::function<void()> task)
{
    try
    {
        std::thread(task).detach();
    }
    catch (const std::system_error&)
    {
        task();
    }
}

juce::String notedOnlyInRuntimeFolderText(const UnsavedAtEndNote& note, const juce::String& whyNot)
{
    return getProductName() + " could note what it could not save only in " +
           note.inRuntimeFolder().getFullPathName() + ", not in " + note.inUserFolder().getFullPathName() +
           " (" + whyNot +
           "): its next start tells it only if it comes before you log out, as logging out removes "
           "that folder.";
}

// The error of a disk or of its connection met looking at the file or reading it, in the user's words; empty
// where the file could be looked at and read, as what it holds or its absence is then the reason.
juce::String failingDiskAt(const juce::File& file)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat status
    {
    };
    int error = ::stat(path, &status) == 0 ? 0 : errno;
    if (error == 0 && S_ISREG(status.st_mode))
    {
        const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
        char byte = 0;
        error = descriptor < 0 ? errno : (::read(descriptor, &byte, 1) < 0 ? errno : 0);
        if (descriptor >= 0)
            ::close(descriptor);
    }
    return error == EIO || error == ENOTCONN ? writeFailureReason(error) : juce::String();
}

juce::String notNotedText(const UnsavedAtEndNote& note, const juce::String& whyNot,
                          const juce::String& whyNotInRuntimeFolder)
{
    return getProductName() +
           " could not note this for its next start either: " + note.inUserFolder().getFullPathName() + " (" +
           whyNot + ") could not be written, nor " + note.inRuntimeFolder().getFullPathName() + " (" +
           whyNotInRuntimeFolder + ").";
}
} // namespace

juce::File TonverraInterface::getProjectFolder()
{
    return getUserFolder(projectFolderName);
}

juce::File TonverraInterface::getProjectFile(const juce::String& name) const
{
    return UserFileName::resolve(userDirectory.getChildFile(projectFolderName), name, ProjectFile::extension);
}

bool TonverraInterface::isValidProjectName(const juce::String& name)
{
    return ProjectFile::isValidName(name);
}

juce::StringArray TonverraInterface::getProjectNames()
{
    const auto folder = getProjectFolder();
    folder.createDirectory();
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                  false, juce::String("*") + ProjectFile::extension))
        names.add(file.getFileNameWithoutExtension());
    names.sort(true);
    return names;
}

bool TonverraInterface::createProject(const juce::String& name, bool fromCurrent)
{
    if (!isValidProjectName(name))
        return false;
    getProjectFolder().createDirectory();
    const auto file = getProjectFile(name);
    if (file.exists()) // a folder in its place takes no project either
        return false;
    if (fromCurrent)
        storeMidiProcessorStates(); // the hosted plug-ins and scripts as they are now
    juce::PropertySet empty(false);
    juce::String whyNot;
    if (ProjectFile::write(file, fromCurrent ? projectSettings : empty, &whyNot))
        return true;
    // One notice for a folder that takes no project, however many names are tried.
    tellUser("A new project could not be created in " + file.getParentDirectory().getFullPathName() + " (" +
             whyNot + "). " +
             writeFailureAdvice(whyNot, "Check that the folder can be written and the disk is not full."));
    return false;
}

bool TonverraInterface::saveProject()
{
    if (!isValidProjectName(currentProjectName))
    {
        tellUser("The project settings could not be saved: no project is open. Choose or create a project, "
                 "then save again.");
        return false;
    }
    getProjectFolder().createDirectory();
    globalSettings.setValue("project", currentProjectName);
    storeMidiProcessorStates();
    // Replaced in one step: the saved project stays whole until the new one is written.
    const auto file = getProjectFile(currentProjectName);
    juce::String whyNot;
    {
        const juce::ScopedLock lock(fileLock);
        const bool atEnd = endSave == EndSave::underway;
        if (atEnd && !beginEndWrite(projectEndWrite))
            return false; // the quit's cut has told it
        const bool written = ProjectFile::write(file, projectSettings, &whyNot);
        if (!written && atEnd)
            noteUnsavedAtEnd(unsavedProject(file, whyNot, adviceAfterFailedWrite(file, "project", whyNot)));
        if (written && atEnd)
            withdrawStatesSavedAfterAll();
        if (atEnd)
            settleEndWrite(projectEndWrite);
        if (written)
            return true;
    }
    if (file.isDirectory())
        tellUser("Project " + currentProjectName + " could not be saved: " + file.getFullPathName() +
                 " is a folder, not a project file. Move or rename that folder, then save again.");
    else
        tellUser(
            "Project " + currentProjectName + " could not be saved to " + file.getFullPathName() + " (" +
            whyNot + "). " + (file.existsAsFile() ? "The last saved version is still there. " : "") +
            writeFailureAdvice(
                whyNot, "Check that its folder can be written and the disk is not full, then save again."));
    return false;
}

void TonverraInterface::saveWithoutPlugins(PluginRestoreGuard::Ending ending,
                                           const std::function<void()>& movedOn)
{
    const juce::ScopedLock lock(fileLock);
    // Every plug-in whose state this end has not taken, wherever the message thread is held: in one's
    // state call at the save, or in any other call of a plug-in before the save began. An editor's close
    // comes after the save, which has taken every state by then. Kept before any file is written, the log
    // included, so that a save cut while it writes still tells them.
    std::vector<Unsaved> statesNotTaken;
    for (auto& slot : slotStates)
        if (slot.plugin.isNotEmpty() && !slot.takenAtEnd)
        {
            statesNotTaken.push_back(unsavedPluginState(slot.plugin, ending));
            slot.toldLost = statesNotTaken.back().nextStart;
        }
    for (const auto& unsaved : statesNotTaken)
        keepUnsavedAtEnd(unsaved);
    log("Quit held up: saving the settings and the project as they are");
    for (const auto& unsaved : statesNotTaken)
        log("Error: " + unsaved.nextStart);
    restoreGuard->noteQuitCut(ending);
    const auto step = [&movedOn]
    {
        if (movedOn)
            movedOn();
    };
    juce::String whyNot;
    if (isValidProjectName(currentProjectName) && beginEndWrite(projectEndWrite))
    {
        const auto file = getProjectFile(currentProjectName);
        if (!ProjectFile::write(file, projectSettings, &whyNot))
            noteUnsavedAtEnd(unsavedProject(file, whyNot, adviceAfterFailedWrite(file, "project", whyNot)));
        settleEndWrite(projectEndWrite);
        step();
    }
    if (beginEndWrite(settingsEndWrite))
    {
        if (!settingsFile.write(globalSettings, &whyNot))
            noteUnsavedAtEnd(
                unsavedSettings(whyNot, adviceAfterFailedWrite(settingsFile.getFile(), "settings", whyNot)));
        settleEndWrite(settingsEndWrite);
        step();
    }
    writeUnsavedAtEndNote();
    step();
    endAsSaved();
}

int TonverraInterface::endSaveCut()
{
    // A saver stuck in a write to the log holds the log's lock: the cut's lines wait for it on a thread of
    // their own.
    DetachedLogWriter logAside(
        [log = logger](const juce::String& line)
        {
            if (log != nullptr)
                log->logMessage(line);
        });
    logOfTheCut = &logAside;
    // Said first, from names known since the files were chosen, before anything that may wait on the disk: on
    // a home that does not answer, even a look at whether a folder is there waits for ever. A file whose
    // write has not begun never is written now; one whose write is under way may yet land before the end.
    std::vector<Unsaved> cut;
    {
        const std::lock_guard<std::mutex> lock(endLock);
        saveCut = true;
        if (isValidProjectName(currentProjectName))
        {
            const auto file = getProjectFile(currentProjectName);
            if (projectEndWrite == EndWrite::notBegun)
                cut.push_back(unsavedProject(file, tooSlowForTheQuit, slowDiskAdvice));
            else if (projectEndWrite == EndWrite::underway)
                cut.push_back(perhapsUnsavedProject(file));
        }
        if (settingsEndWrite == EndWrite::notBegun)
            cut.push_back(unsavedSettings(tooSlowForTheQuit, slowDiskAdvice));
        else if (settingsEndWrite == EndWrite::underway)
            cut.push_back(perhapsUnsavedSettings());
    }
    for (const auto& unsaved : cut)
        noteUnsavedAtEnd(unsaved);
    log("Quit cut short: the save did not finish in time");
    leaveCutForNextStart();
    logOfTheCut = nullptr;
    return endStatus();
}

void TonverraInterface::leaveCutForNextStart()
{
    juce::StringArray texts;
    {
        const std::lock_guard<std::mutex> lock(endLock);
        texts = unsavedAtEnd;
    }
    const bool toNote = !isPlugin() && !texts.isEmpty();
    // First what lands at once, in the runtime folder on a disk of its own, in place (a rename on a slow disk
    // takes as long as the saves did): the word that the run was asked to quit, and the note. That folder
    // goes as the user logs out.
    const auto marker = runMarker;
    const bool askedToQuitNoted = marker != nullptr && marker->noteAskedToQuit();
    const UnsavedAtEndNote note(userDirectory, fallbackDirectory);
    juce::String whyNotInRuntimeFolder;
    const bool notedInRuntimeFolder =
        toNote && note.writeAtCut(texts, UnsavedAtEndNote::Place::runtimeFolder, whyNotInRuntimeFolder);
    // Then, each on a thread of its own so that none waits on another or holds the cut for ever, what the
    // user folder keeps beyond the session, where a home that answers late still takes it: the note, the word
    // beside the mark, and the mark's end with its clean-end stamp.
    struct Waited
    {
        std::atomic<bool> noted{false}, notedInUserFolder{false}, wordLeft{false}, wordInUserFolder{false},
            markEnded{false};
        juce::String whyNotInUserFolder; // once noted
    };
    const auto waited = std::make_shared<Waited>();
    if (toNote)
        detached(
            [waited, note, texts]
            {
                waited->notedInUserFolder =
                    note.writeAtCut(texts, UnsavedAtEndNote::Place::userFolder, waited->whyNotInUserFolder);
                waited->noted = true;
            });
    else
        waited->noted = true;
    if (marker != nullptr && marker->hasMarkLeft() && !marker->isMarkInFallbackFolder())
        detached(
            [waited, marker]
            {
                waited->wordInUserFolder = marker->noteAskedToQuitInUserFolder();
                waited->wordLeft = true;
            });
    else
        waited->wordLeft = true;
    if (marker != nullptr)
        detached(
            [waited, marker]
            {
                marker->end();
                waited->markEnded = true;
            });
    const auto markDone = [&]
    {
        return marker == nullptr || waited->markEnded || !marker->hasMarkLeft();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cutWaitMs);
    while (!(waited->noted && markDone() && (waited->wordLeft || !marker->hasMarkLeft())) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const auto say = [this](const juce::String& text)
    {
        std::fputs((text + "\n").toRawUTF8(), stderr);
        log("Error: " + text);
    };
    if (marker != nullptr && marker->hasMarkLeft())
    {
        const auto markFolder = marker->getMarkFile().getParentDirectory().getFullPathName();
        auto text = getProductName() + " could not remove its mark of this run from " + markFolder +
                    " before the quit had to end" +
                    (waited->markEnded ? juce::String() : juce::String(" (the disk did not answer in time)"));
        // A mark in the user folder outlasts the runtime folder, and a word only there with it.
        if (marker->isMarkInFallbackFolder() ? askedToQuitNoted : waited->wordInUserFolder.load())
            text << ". It noted there that the run was asked to quit, so the next start does not count "
                    "it as an unexpected end.";
        else if (askedToQuitNoted)
            text << ". It noted only in " << fallbackDirectory.getFullPathName()
                 << " that the run was asked to quit, so a start before you log out does not count it as an "
                    "unexpected end; logging out removes that folder, and a start after that counts it as "
                    "one.";
        else
            text << ", nor note that the run was asked to quit, so the next start counts it as an "
                    "unexpected end.";
        say(text);
    }
    if (!toNote)
        return;
    if (waited->notedInUserFolder)
        say(getProductName() + " noted what it could not save in " + note.inUserFolder().getFullPathName() +
            ", and tells it at its next start.");
    else if (notedInRuntimeFolder)
        say(notedOnlyInRuntimeFolderText(note, waited->noted
                                                   ? waited->whyNotInUserFolder
                                                   : juce::String("the disk did not answer in time")));
    else
        say(notNotedText(note,
                         waited->noted ? waited->whyNotInUserFolder
                                       : juce::String("the disk did not answer in time"),
                         whyNotInRuntimeFolder));
}

bool TonverraInterface::beginEndWrite(EndWrite& write)
{
    const std::lock_guard<std::mutex> lock(endLock);
    if (saveCut)
        return false;
    if (write == EndWrite::notBegun)
        write = EndWrite::underway;
    return true;
}

void TonverraInterface::settleEndWrite(EndWrite& write)
{
    const std::lock_guard<std::mutex> lock(endLock);
    write = EndWrite::settled;
}

juce::String TonverraInterface::adviceAfterFailedWrite(const juce::File& file, const juce::String& fileWord,
                                                       const juce::String& whyNot)
{
    // A folder in the file's place gets no advice: the start that tells this meets the folder too, and says
    // what it did with it. A disk that errs answers no look at what stands there either.
    if (const auto diskAdvice = writeFailureAdvice(whyNot, {}); diskAdvice.isNotEmpty())
        return diskAdvice;
    return file.isDirectory()
               ? "A folder stands where the " + fileWord + " file should be."
               : juce::String("Check that its folder can be written and the disk is not full.");
}

TonverraInterface::Unsaved TonverraInterface::unsavedProject(const juce::File& file,
                                                             const juce::String& whyNot,
                                                             const juce::String& advice) const
{
    const auto where = " to " + file.getFullPathName() + " (" + whyNot + ")";
    return {getProductName() + " could not save the project " + currentProjectName + where +
                ", so the changes made to it in this run are lost.",
            "When " + getProductName() + " last ended, the project " + currentProjectName +
                " could not be saved" + where + ", so the changes made to it in that run are lost. " +
                advice};
}

TonverraInterface::Unsaved TonverraInterface::unsavedSettings(const juce::String& whyNot,
                                                              const juce::String& advice) const
{
    const auto where = " to " + settingsFile.getFile().getFullPathName() + " (" + whyNot + ")";
    return {getProductName() + " could not save its settings" + where +
                ", so the settings changed in this run are lost.",
            "When " + getProductName() + " last ended, the settings could not be saved" + where +
                ", so the settings changed in that run are lost. " + advice};
}

TonverraInterface::Unsaved TonverraInterface::perhapsUnsavedProject(const juce::File& file) const
{
    const auto where =
        " to " + file.getFullPathName() + " (the disk was still writing it when the quit had to end)";
    return {getProductName() + ": the project " + currentProjectName + " may not have been saved" + where +
                ", so the changes made to it in this run may be missing.",
            "When " + getProductName() + " last ended, the project " + currentProjectName +
                " may not have been saved" + where +
                ", so the changes made to it in that run may be missing. " + slowDiskAdvice};
}

TonverraInterface::Unsaved TonverraInterface::perhapsUnsavedSettings() const
{
    const auto where = " to " + settingsFile.getFile().getFullPathName() +
                       " (the disk was still writing them when the quit had to end)";
    return {getProductName() + ": the settings may not have been saved" + where +
                ", so the settings changed in this run may be missing.",
            "When " + getProductName() + " last ended, the settings may not have been saved" + where +
                ", so the settings changed in that run may be missing. " + slowDiskAdvice};
}

TonverraInterface::Unsaved TonverraInterface::unsavedPluginState(const juce::String& identifier,
                                                                 PluginRestoreGuard::Ending ending) const
{
    const auto what = "the plug-in " + identifier + " had not handed over its state when " +
                      (ending == PluginRestoreGuard::Ending::displayLost
                           ? "the display went away and " + getProductName() + " had to end without it"
                           : juce::String("the quit was held up and had to save without it")) +
                      ", so what was changed inside the plug-in since the project was last saved is lost.";
    return {getProductName() + ": " + what,
            "When " + getProductName() + " last ended, " + what +
                " The project keeps the plug-in's state as it was saved last.",
            false};
}

void TonverraInterface::noteUnsavedAtEnd(const Unsaved& unsaved)
{
    keepUnsavedAtEnd(unsaved);
    log("Error: " + unsaved.nextStart);
}

void TonverraInterface::keepUnsavedAtEnd(const Unsaved& unsaved)
{
    if (unsaved.fileLost)
        fileLostAtEnd = true;
    bool isNew = false;
    {
        const std::lock_guard<std::mutex> lock(endLock);
        isNew = unsavedAtEnd.addIfNotAlreadyThere(unsaved.nextStart);
    }
    // The window is gone by now: standard error is where the one who quit may still look. Said before the
    // log line, which a disk that holds the save up may hold up too.
    if (isNew && !isPlugin())
        std::fputs((unsaved.now + "\n").toRawUTF8(), stderr);
}

void TonverraInterface::withdrawStatesSavedAfterAll()
{
    bool withdrawn = false;
    for (auto& slot : slotStates)
    {
        if (!slot.takenAtEnd || slot.toldLost.isEmpty())
            continue;
        {
            const std::lock_guard<std::mutex> lock(endLock);
            unsavedAtEnd.removeString(slot.toldLost);
        }
        slot.toldLost.clear();
        withdrawn = true;
        // The last word on standard error about that state is the true one.
        const auto text = getProductName() + ": the plug-in " + slot.plugin +
                          " handed over its state after all, and the project was saved with it, so nothing "
                          "changed inside the plug-in is lost.";
        if (!isPlugin())
            std::fputs((text + "\n").toRawUTF8(), stderr);
        log(text);
    }
    if (withdrawn)
        writeUnsavedAtEndNote();
}

void TonverraInterface::writeUnsavedAtEndNote()
{
    juce::StringArray texts;
    {
        const std::lock_guard<std::mutex> lock(endLock);
        texts = unsavedAtEnd;
    }
    if (isPlugin())
        return;
    const UnsavedAtEndNote note(userDirectory, fallbackDirectory);
    if (texts.isEmpty())
    {
        // Nothing is left of what it said.
        if (endNote != juce::File() && note.remove(endNote))
            endNote = juce::File();
        return;
    }
    juce::String whyNot, whyNotInRuntimeFolder;
    const auto written = note.write(texts, whyNot, &whyNotInRuntimeFolder);
    if (written == juce::File())
    {
        const auto text = notNotedText(note, whyNot, whyNotInRuntimeFolder);
        log("Error: " + text);
        std::fputs((text + "\n").toRawUTF8(), stderr);
        return;
    }
    // A note in the other place no longer says all there is, or says more.
    if (endNote != juce::File() && endNote != written)
        note.remove(endNote);
    endNote = written;
    if (written != note.inUserFolder())
    {
        const auto text = notedOnlyInRuntimeFolderText(note, whyNot);
        std::fputs((text + "\n").toRawUTF8(), stderr);
        log("Error: " + text);
    }
}

void TonverraInterface::tellUnsavedAtLastEnd()
{
    for (const auto& text : UnsavedAtEndNote(userDirectory).take())
        tellUser(text);
}

void TonverraInterface::tellIfUserFolderTakesNoFiles()
{
    const auto why = whyFolderTakesNoFiles(userDirectory);
    if (why.isEmpty())
        return;
    // The folder that keeps the records of the run meanwhile may be one it cannot have too.
    juce::String whyNoFallback;
    const auto fallback =
        FallbackFolder::open(fallbackDirectory, FallbackFolder::Opening::makeWhereMissing, &whyNoFallback);
    // On the same full disk as the user folder (no runtime folder of its own), it opens but keeps nothing.
    if (fallback.isOpen())
        whyNoFallback = fallback.whyTakesNoFiles();
    crashNetToldOff = whyNoFallback.isNotEmpty();
    const auto diskAdvice = writeFailureAdvice(why, {});
    if (isPlugin())
    {
        // In a host, the settings and states go with the host's project: what is lost is the net under the
        // crashes of the plug-ins it hosts, which only its records can spread.
        if (crashNetToldOff)
            tellUser(getProductName() + " cannot keep its records of crashes in " +
                     userDirectory.getFullPathName() + " (" + why + ") nor in " +
                     fallbackDirectory.getFullPathName() + " (" + whyNoFallback +
                     "), so should a plug-in it hosts make " +
                     (getHostName().isNotEmpty() ? getHostName() : juce::String("the host")) + " crash, " +
                     getProductName() + " cannot leave that plug-in out the next time it is loaded. " +
                     writeFailureAdvice(why, "Make room on the disk or make the folder writable."));
        return;
    }
    tellUser(getProductName() + " cannot write to " + userDirectory.getFullPathName() + " (" + why +
             "), so the changes you make will not be kept: settings, projects and plug-in states. " +
             (diskAdvice.isNotEmpty()
                  ? diskAdvice + " " + getProductName() + " saves them when it quits."
                  : "Make room on the disk or make the folder writable before you quit, as " +
                        getProductName() + " saves them when it quits.") +
             (whyNoFallback.isEmpty()
                  ? juce::String()
                  : " Nor can it keep its records of this run in " + fallbackDirectory.getFullPathName() +
                        " (" + whyNoFallback + "), so should a plug-in make " + getProductName() +
                        " crash, the next start cannot leave that plug-in out, and what the quit cannot "
                        "save is told only as it ends."));
}

bool TonverraInterface::loadProject(const juce::String& name, bool startServicesAfterwards)
{
    if (name == currentProjectName)
        return true;
    if (!isValidProjectName(name))
        return false;

    const auto file = getProjectFile(name);
    if (!file.existsAsFile())
        return false;
    const auto document = ProjectFile::parse(file.loadFileAsString());
    if (document == nullptr)
    {
        log("Error: Project " + name + " could not be read");
        return false; // nothing saved, closed or replaced
    }

    if (currentProjectName.isNotEmpty())
        saveProject();
    closeHostedPlugins();
    {
        const juce::ScopedLock lock(fileLock);
        ProjectFile::readInto(*document, projectSettings);
        const std::lock_guard<std::mutex> named(endLock);
        currentProjectName = name;
        globalSettings.setValue("project", name);
    }
    if (startServicesAfterwards)
        startServices();
    return true;
}

void TonverraInterface::openProjectAtStart()
{
    createProject("Default", true);
    const juce::String named = globalSettings.getValue("project", "Default");
    if (loadProject(named, false))
        return;

    // Opening another project without a word would leave the user looking for their settings.
    juce::String text = "The project " + named + " could not be opened: " + whyProjectCannotOpen(named) + " ";
    if (named != "Default" && isValidProjectName(named) && getProjectFile(named).existsAsFile())
        text << "The file was left as it is. ";
    if (named != "Default" && loadProject("Default", false))
        text << "The project Default was opened instead.";
    else
        text << openFreshDefault(false);
    tellUser(text);
}

juce::String TonverraInterface::whyProjectCannotOpen(const juce::String& name)
{
    const auto file = isValidProjectName(name) ? getProjectFile(name) : juce::File();
    if (file == juce::File())
        return "its name cannot be a file of " + getProjectFolder().getFullPathName() + ".";
    // A failing disk makes the file look missing or empty, which it is not.
    const auto failing = failingDiskAt(file);
    if (failing.isNotEmpty())
        return file.getFullPathName() + " could not be read (" + failing + ").";
    if (file.isDirectory())
        return file.getFullPathName() + " is a folder, not a project file.";
    if (!file.existsAsFile())
        return file.getFullPathName() + " is missing.";
    const auto why = whyNoOutsideXml(file.loadFileAsString());
    return file.getFullPathName() + " could not be read" + (why.isNotEmpty() ? ": " + why : juce::String()) +
           ".";
}

bool TonverraInterface::isProjectNameTaken(const juce::String& name)
{
    return isValidProjectName(name) && getProjectFile(name).exists();
}

juce::String TonverraInterface::openFreshDefault(bool startServicesAfterwards)
{
    // The program always works on a named project, so that SAVE and the save at exit have somewhere
    // to write; a Default that cannot be read is kept aside for the user rather than overwritten.
    juce::String text;
    const auto file = getProjectFile("Default");
    if (file.exists())
    {
        const auto what = file.isDirectory() ? juce::String("folder") : juce::String("unreadable Default");
        const auto aside = keepUnreadableFileAside(file);
        text << (aside != juce::File() ? "The " + what + " was kept as " + aside.getFullPathName() + ". "
                                       : "The " + what + " could not be kept aside. ");
    }
    if (createProject("Default", false) && loadProject("Default", startServicesAfterwards))
        return text + "A new, empty project Default was started.";

    if (currentProjectName.isNotEmpty())
        saveProject();
    closeHostedPlugins();
    {
        const juce::ScopedLock lock(fileLock);
        const juce::ScopedLock sl(projectSettings.getLock());
        projectSettings.clear();
        const std::lock_guard<std::mutex> named(endLock);
        currentProjectName = "Default";
        globalSettings.setValue("project", currentProjectName);
    }
    if (startServicesAfterwards)
        startServices();
    return text + "Every project setting starts from its default.";
}

bool TonverraInterface::deleteProject(const juce::String& name)
{
    if (!isValidProjectName(name) || !getProjectFolder().isDirectory())
        return false;
    const auto file = getProjectFile(name);
    if (!file.existsAsFile())
        return false;
    if (name == currentProjectName && !loadProject("Default", true))
        tellUser("The project Default could not be opened: " + whyProjectCannotOpen("Default") + " " +
                 openFreshDefault(true));
    return file.deleteFile();
}

bool TonverraInterface::renameProject(const juce::String& oldName, const juce::String& newName)
{
    if (!isValidProjectName(oldName) || !isValidProjectName(newName) || !getProjectFolder().isDirectory())
        return false;
    const auto from = getProjectFile(oldName);
    const auto to = getProjectFile(newName);
    const juce::ScopedLock lock(fileLock);
    if (!from.existsAsFile() || to.existsAsFile() || !from.moveFileTo(to))
        return false;
    // The project being worked on follows its file: the next save writes the new name, and what the
    // user changed since the last save stays as it is.
    if (oldName == currentProjectName)
    {
        const std::lock_guard<std::mutex> named(endLock);
        currentProjectName = newName;
        globalSettings.setValue("project", newName);
    }
    return true;
}

void TonverraInterface::storeMidiProcessorStates()
{
    madeProgress();
    if (instrumentManager != nullptr)
        instrumentManager->saveState();
    madeProgress();
    if (effectManager != nullptr)
        effectManager->saveState();
    if (engine == nullptr)
        return;
    for (int slot = 1; slot <= 3; ++slot)
    {
        madeProgress();
        setProjectValue("midiprocessor" + juce::String(slot),
                        storedNotewrightState(slot, getMidiProcessor(slot).get()));
    }
}

void TonverraInterface::stateTaken(bool instrument)
{
    // A hosted plug-in may never hand its state over: a quit cut before the end's save has it names it.
    if (endSave != EndSave::underway)
        return;
    const juce::ScopedLock lock(fileLock);
    slotStates[instrument ? 0 : 1].takenAtEnd = true;
}

void TonverraInterface::stateUnreadable(const juce::String& name, StateHeld held, StateAsked when)
{
    const auto what = "plug-in " + name + " handed over a state that could not be read";
    if (when == StateAsked::atChange)
    {
        // The slot keeps one state: the new choice's replaces the one the project held of this plug-in.
        const juce::String since = held == StateHeld::savedLast       ? "since the project was last saved "
                                   : held == StateHeld::takenAtChange ? "since it last made way for another "
                                                                        "choice "
                                                                      : "";
        tellUser("The " + what + " as it made way for the new choice: what was changed inside the plug-in " +
                 since + "is lost.");
        return;
    }
    const juce::String kept =
        held == StateHeld::savedLast
            ? ", so the project keeps the plug-in's state as the project saved it last: what was changed "
              "inside the plug-in since then is "
        : held == StateHeld::takenAtChange
            ? ", so the project keeps the plug-in's state as it took it when the plug-in last made way for "
              "another choice: what was changed inside the plug-in since then is "
            : ", and the project holds no state of it: what was changed inside the plug-in is ";
    // At the quit no window shows it any more: standard error does, and the next start.
    if (endSave == EndSave::underway && !isPlugin())
        noteUnsavedAtEnd({getProductName() + ": as the quit saved the project, the " + what + kept + "lost.",
                          "When " + getProductName() + " last ended, the " + what + kept + "lost.", false});
    else
        tellUser("The " + what + kept + "not saved.");
}

void TonverraInterface::slotHolds(bool instrument, const juce::String& identifier)
{
    const juce::ScopedLock lock(fileLock);
    slotStates[instrument ? 0 : 1] = {identifier, false, {}};
}

void TonverraInterface::closeHostedPlugins()
{
    if (getPlayer() == nullptr)
        return;
    if (instrumentManager != nullptr)
        getPluginHost(true).close();
    if (effectManager != nullptr)
        getPluginHost(false).close();
}

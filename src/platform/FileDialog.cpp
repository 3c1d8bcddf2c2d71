#include "platform/FileDialog.h"

#include "platform/DesktopDialogWindow.h"
#include "platform/ProbeChildProcess.h"
#include "platform/TaskOwnTime.h"

#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// More than any path the dialog can print.
constexpr size_t answerLimit = 64 * 1024;
// A look at the dialog each 20 ms takes at most 4 KiB of what it prints: a dialog that prints without end
// holds the message thread no longer than that.
constexpr int lookIntervalMs = 20, bytesPerLook = 4096;
// A window manager brings back a minimised window well within this of being asked to.
constexpr juce::uint32 raiseWithinMs = 3000;
// The first line of what the dialog says on its standard error, which names why one ended without an answer;
// the rest (its toolkit's warnings, say) is read and dropped.
constexpr size_t errorLineLimit = 300;

// Looked up here: the framework asks a "which" child, copying the process for it.
juce::File findOnPath(const juce::String& name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath(folder))
        {
            const auto candidate = juce::File(folder).getChildFile(name);
            if (candidate.existsAsFile() && access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }
    return {};
}

// The bytes as text, each byte that is no part of a UTF-8 character marked with U+FFFD.
juce::String shown(const char* bytes, size_t size)
{
    juce::String text;
    for (size_t at = 0; at < size;)
    {
        const auto lead = (unsigned char)bytes[at];
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xe  ? 3
                              : (lead >> 3) == 0x1e ? 4
                                                    : 0;
        if (length > 0 && at + length <= size &&
            juce::CharPointer_UTF8::isValidString(bytes + at, (int)length))
        {
            text += juce::String::fromUTF8(bytes + at, (int)length);
            at += length;
        }
        else
        {
            text += juce::String::charToString((juce::juce_wchar)0xfffd);
            ++at;
        }
    }
    return text;
}

// Where the dialog opens: the start itself, else the folder it lies in, else the home folder.
juce::File openingPlace(const juce::File& start)
{
    if (start.exists())
        return start;
    if (start.getParentDirectory().exists())
        return start.getParentDirectory();
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

// Tells each who heard that the dialog showed no window that this is no longer so.
void withdraw(const std::vector<FileDialog::Telling>& toldNoWindow)
{
    for (const auto& tell : toldNoWindow)
        tell({}, FileDialog::Told::showsWindowOrEnded);
}

// Takes the input of every window of the program while the desktop's dialog is open: a click or a key there
// brings the dialog to the front instead.
class InputBlocker : public juce::Component
{
public:
    explicit InputBlocker(std::function<void()> onAttempt) : attempt(std::move(onAttempt)) {}
    void inputAttemptWhenModal() override { attempt(); }

private:
    std::function<void()> attempt;
};

// The one open dialog, watched from the message thread: the desktop's dialog, its pipe and its end, or the
// framework's own box. It deletes itself once it has answered or its owner has gone.
class OpenDialog : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    static inline OpenDialog* current = nullptr;

    OpenDialog(juce::Component& ownerComponent, FileDialog::Choose kind, FileDialog::Answer whenAnswered,
               FileDialog::Telling whenTold)
        : owner(&ownerComponent), what(kind), answer(std::move(whenAnswered)), tell(std::move(whenTold))
    {
        current = this;
    }

    ~OpenDialog() override
    {
        stopTimer();
        current = nullptr;
        // At the program's end the manager of modal windows may have gone first.
        if (juce::ModalComponentManager::getInstanceWithoutCreating() != nullptr)
            blocker.exitModalState(0);
        // The dialog that still runs ends with the process record.
    }

    void startDesktopDialog(const juce::File& program, const juce::StringArray& arguments,
                            const juce::String& title, juce::uint64 window)
    {
        dialog.keepStandardErrorApart(); // its toolkit's warnings are no answer; its first line tells a break
        dialog.endWithThisProcess();     // a host that ends without closing the plug-in leaves no chooser
        // Its window is looked for among the X server's: a toolkit that would show it on Wayland keeps to X.
        dialog.setVariable("GDK_BACKEND", "x11");
        dialog.setVariable("QT_QPA_PLATFORM", "xcb");
        if (window != 0)
            dialog.setVariable("WINDOWID",
                               juce::String(window)); // kdialog and zenity's other dialogs take it
        programName = program.getFileName();
        // One that cannot start has ended at the first look, with no answer and this reason.
        if (dialog.start(program.getFullPathName(), arguments, &whyNotStarted))
        {
            dialogWindow = std::make_unique<DesktopDialogWindow>(*owner, dialog.getProcessId(), title);
            ownTime.emplace(dialog.getProcessId());
        }
        startTimer(lookIntervalMs);
    }

    void startOwnBox(FileDialog::Choose what, const juce::String& title, const juce::File& start,
                     const juce::String& filters)
    {
        box = std::make_unique<juce::FileChooser>(title, start, filters, false);
        const int flags =
            juce::FileBrowserComponent::openMode |
            (what == FileDialog::Choose::folder ? juce::FileBrowserComponent::canSelectDirectories
                                                : juce::FileBrowserComponent::canSelectFiles);
        // The box's own modal state keeps the windows from input; its answer is taken at the next look.
        box->launchAsync(flags,
                         [this](const juce::FileChooser& chooser)
                         {
                             boxAnswer = chooser.getResult();
                             boxAnswered = true;
                         });
        startTimer(lookIntervalMs);
    }

    void raise()
    {
        if (dialogWindow != nullptr)
        {
            dialogWindow->look();
            dialogWindow->raise();
        }
        else if (box != nullptr)
            juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
    }

    // Asked for again: brought to the front. Where it shows no window once the raise has had time to act (a
    // minimised window comes back meanwhile), the asker hears why nothing came up, while it exists.
    void askedAgain(juce::Component& asker, FileDialog::Telling tellAsker)
    {
        raise();
        if (dialogWindow == nullptr || !tellAsker)
            return;
        askedBy = &asker;
        askerTell = std::move(tellAsker);
        askedAt = juce::Time::getMillisecondCounter();
        // Without a window found there is nothing a raise could bring back.
        if (!dialogWindow->hasWindows())
            answerAsker();
    }

    std::vector<FileDialog::Telling> takeToldNoWindow() { return std::exchange(toldNoWindow, {}); }

    // The next look takes what is found here: the answer, or the window.
    bool showsNoWindowNow()
    {
        if (dialogWindow == nullptr || dialog.hasEnded())
            return false;
        dialogWindow->look();
        return !dialogWindow->isOnScreen();
    }

private:
    // Where it cannot be brought to the front, as it has shown no window in time or its window has gone,
    // why the one asked for is not opened; else nothing.
    juce::String whyNotInFront() const
    {
        if (dialogWindow->isOnScreen() || !(toldSlow || everOnScreen))
            return {};
        return "The desktop's file chooser (" + programName +
               ") is open already but shows no window. What you choose there is taken when it shows one.";
    }

    // Tells the one who asked for it again why it did not come up, where it did not; true when it told.
    bool answerAsker()
    {
        auto say = std::move(askerTell);
        askerTell = {};
        const auto why = whyNotInFront();
        if (why.isEmpty() || askedBy == nullptr)
            return false;
        toldNoWindow.push_back(say);
        say(why, FileDialog::Told::showsNoWindow);
        return true;
    }

    void timerCallback() override
    {
        // Its answer would go to nobody: it is ended, and a user who may still wait for it (the page was left
        // while its window was away) hears so where anything is left to hear it.
        if (owner == nullptr)
        {
            const bool running = dialogWindow != nullptr && !dialog.hasEnded();
            auto say = std::move(tell);
            const auto name = programName;
            const auto noLongerSo = std::move(toldNoWindow);
            delete this;
            withdraw(noLongerSo);
            if (running && say)
                say("The desktop's file chooser (" + name +
                        ") was closed, as the page or dialog it was opened from was closed.",
                    FileDialog::Told::closed);
            return;
        }
        if (box != nullptr)
        {
            if (boxAnswered)
                finish({boxAnswer, {}});
            return;
        }
        readWaiting(bytesPerLook);
        // The windows wait for the dialog only while it is on screen: one that shows nothing locks nothing,
        // and one whose window has gone (hidden, or a wrapper's first window closed) no longer does.
        if (dialogWindow != nullptr)
        {
            dialogWindow->look();
            const bool onScreen = dialogWindow->isOnScreen();
            everOnScreen = everOnScreen || onScreen;
            if (onScreen != blocker.isCurrentlyModal(false))
            {
                if (onScreen)
                    blocker.enterModalState(false);
                else
                    blocker.exitModalState(0);
            }
            // A box that says it shows no window would stay over a page that waits for it.
            if (onScreen && !toldNoWindow.empty())
            {
                withdraw(std::exchange(toldNoWindow, {}));
                return; // what was told may have closed the owner
            }
            if (askerTell && (onScreen || juce::Time::getMillisecondCounter() - askedAt > raiseWithinMs) &&
                answerAsker())
                return; // what was told may have closed the owner
            // Counted on the dialog's own time, as a loaded machine makes a dialog slow to show and no less
            // wanted; it stays open, as a window it shows later is the user's to answer.
            if (!everOnScreen && !toldSlow && !dialog.hasEnded() &&
                ownTime->elapsedMs() > FileDialog::showWithinMs)
            {
                toldSlow = true;
                if (tell)
                {
                    toldNoWindow.push_back(tell); // the notice goes once the chooser shows its window or ends
                    tell("The desktop's file chooser (" + programName + ") did not open within " +
                             juce::String(FileDialog::showWithinMs / 1000) +
                             " seconds. If it opens later, what you choose there is still taken, as long as "
                             "the page or dialog you opened it from stays open.",
                         FileDialog::Told::notice);
                }
                return; // what was told may have closed the owner
            }
        }
        if (dialog.hasEnded())
        {
            // All it wrote is in the pipes now, at most the pipes' size.
            readWaiting(-1);
            finish(readingAtEnd());
        }
    }

    // Only the dialog's own cancel (exit code 1, zenity's and kdialog's alike, once its window was on screen)
    // is silent: any other end without an answer is a dialog that could not start or broke (GTK's "cannot
    // open display" ends with 1 too), which the user would otherwise take for a button that does nothing.
    FileDialog::Reading readingAtEnd()
    {
        if (dialog.endedWithExitCode(1) && everOnScreen)
            return {};
        auto reading =
            dialog.endedWithSuccess() ? FileDialog::answerIn(printed, what) : FileDialog::Reading();
        if (reading.chosen != juce::File() || reading.whyNot.isNotEmpty())
            return reading;
        const auto said = shown(static_cast<const char*>(errorStart.getData()), errorStart.getSize()).trim();
        const auto end = dialog.getProcessId() != 0 ? "it " + dialog.describeEnd()
                                                    : "it could not be started (" + whyNotStarted + ")";
        reading.whyNot = "The desktop's file chooser (" + programName + ") gave no answer: " + end +
                         (said.isNotEmpty() ? ", saying \"" + said + "\"." : juce::String("."));
        return reading;
    }

    // What is in the pipes now, without waiting; at most limit bytes of each unless limit is negative.
    void readWaiting(int limit)
    {
        char byte = 0;
        for (int count = 0;
             (limit < 0 || count < limit) && dialog.readByte(byte, 0) == ProbeChildProcess::Read::byte;
             ++count)
            if (printed.getSize() < answerLimit)
                printed.append(&byte, 1);
        for (int count = 0;
             (limit < 0 || count < limit) && dialog.readErrorByte(byte, 0) == ProbeChildProcess::Read::byte;
             ++count)
        {
            errorLineDone = errorLineDone || byte == '\n' || errorStart.getSize() >= errorLineLimit;
            if (!errorLineDone)
                errorStart.append(&byte, 1);
        }
    }

    void finish(FileDialog::Reading reading) // a copy: it outlives this
    {
        auto deliver = std::move(answer);
        auto say = std::move(tell);
        const auto noLongerSo = std::move(toldNoWindow);
        const juce::Component::SafePointer<juce::Component> stillThere = owner;
        delete this; // the answer may open the next dialog
        // Before the answer, which would otherwise come under a box that says the dialog shows no window.
        withdraw(noLongerSo);
        if (stillThere == nullptr)
            return;
        if (reading.whyNot.isNotEmpty())
        {
            if (say)
                say(reading.whyNot, FileDialog::Told::fault);
        }
        else if (deliver)
            deliver(reading.chosen);
    }

    juce::Component::SafePointer<juce::Component> owner;
    const FileDialog::Choose what;
    FileDialog::Answer answer;
    FileDialog::Telling tell;
    ProbeChildProcess dialog;
    std::unique_ptr<DesktopDialogWindow> dialogWindow;
    juce::String programName, whyNotStarted;
    std::optional<TaskOwnTime> ownTime;
    bool everOnScreen = false, toldSlow = false;
    // Who asked for it again while it was open, and when, until told or it came up.
    juce::Component::SafePointer<juce::Component> askedBy;
    FileDialog::Telling askerTell;
    juce::uint32 askedAt = 0;
    // Those told that it shows no window, or has not opened in time, until it shows one or ends.
    std::vector<FileDialog::Telling> toldNoWindow;
    juce::MemoryBlock printed, errorStart;
    bool errorLineDone = false;
    InputBlocker blocker{[this]
                         {
                             raise();
                         }};
    std::unique_ptr<juce::FileChooser> box;
    juce::File boxAnswer;
    bool boxAnswered = false;
};
} // namespace

juce::StringArray FileDialog::argumentsFor(const juce::String& dialog, Choose what, const juce::String& title,
                                           const juce::File& start, const juce::String& filters,
                                           juce::uint64 window)
{
    const auto place = openingPlace(start);
    juce::StringArray arguments;
    if (dialog == "kdialog")
    {
        if (title.isNotEmpty())
            arguments.add("--title=" + title);
        if (window != 0)
        {
            arguments.add("--attach");
            arguments.add(juce::String(window));
        }
        arguments.add(what == Choose::folder ? "--getexistingdirectory" : "--getopenfilename");
        arguments.add(place.getFullPathName());
        arguments.add("(" + filters.replaceCharacter(';', ' ') + ")");
        return arguments;
    }
    arguments.add("--file-selection");
    if (title.isNotEmpty())
        arguments.add("--title=" + title);
    if (what == Choose::folder)
        arguments.add("--directory");
    if (filters.isNotEmpty() && filters != "*" && filters != "*.*")
        arguments.add("--file-filter=" +
                      juce::StringArray::fromTokens(filters, ";,|", "\"").joinIntoString(" "));
    // A folder's path ending in "/" opens the dialog in it; the framework changes this process's working
    // folder to say so.
    arguments.add("--filename=" + (place.isDirectory()
                                       ? place.getFullPathName().trimCharactersAtEnd("/") + "/"
                                       : place.getFullPathName()));
    return arguments;
}

FileDialog::Reading FileDialog::answerIn(const juce::MemoryBlock& printed, Choose what)
{
    const auto* text = static_cast<const char*>(printed.getData());
    auto size = printed.getSize();
    // The dialog ends its one name with a line end: all before it is the name, a line end in it too.
    if (size > 0 && text[size - 1] == '\n')
        --size;
    if (size == 0)
        return {};
    if (std::memchr(text, 0, size) != nullptr)
        return {{}, "The file chooser answered with a NUL byte, which no name holds."};
    // A name that is not UTF-8 has no text the program could hand on whole.
    if (!juce::CharPointer_UTF8::isValidString(text, (int)size))
        return {{}, "\"" + shown(text, size) + "\" cannot be taken: its name is not UTF-8 text."};
    const auto path = juce::String::fromUTF8(text, (int)size);
    if (!path.startsWithChar('/'))
        return {{}, "The file chooser answered \"" + path + "\", which is not a full path."};
    const juce::File chosen(path);
    const bool folderAsked = what == Choose::folder;
    if (folderAsked ? chosen.isDirectory() : chosen.existsAsFile())
        return {chosen, {}};
    // Where something of the other kind is there, the user is told what it is.
    juce::String why = "it is a folder, not a file.";
    if (!chosen.exists())
        why = juce::String("no such ") + (folderAsked ? "folder" : "file") + " exists.";
    else if (folderAsked)
        why = "it is a file, not a folder.";
    return {{}, "\"" + path + "\" cannot be taken: " + why};
}

bool FileDialog::isOpen()
{
    return OpenDialog::current != nullptr;
}

bool FileDialog::showsNoWindow()
{
    return OpenDialog::current != nullptr && OpenDialog::current->showsNoWindowNow();
}

void FileDialog::close()
{
    if (OpenDialog::current == nullptr)
        return;
    const auto noLongerSo = OpenDialog::current->takeToldNoWindow();
    delete OpenDialog::current;
    withdraw(noLongerSo);
}

bool FileDialog::open(juce::Component& owner, Choose what, const juce::String& title, const juce::File& start,
                      const juce::String& filters, Answer answer, Telling tell)
{
    if (OpenDialog::current != nullptr)
    {
        // A user who lost the open one finds it again, or hears why it cannot be found.
        OpenDialog::current->askedAgain(owner, std::move(tell));
        return false;
    }
    auto* dialog = new OpenDialog(owner, what, std::move(answer), std::move(tell)); // deletes itself

    const auto zenity = findOnPath("zenity");
    const auto kdialog = findOnPath("kdialog");
    const bool kdeSession =
        juce::SystemStats::getEnvironmentVariable("KDE_FULL_SESSION", {}).equalsIgnoreCase("true");
    const auto& program =
        kdialog != juce::File() && (kdeSession || zenity == juce::File()) ? kdialog : zenity;
    if (program != juce::File())
    {
        const auto window = DesktopDialogWindow::ownerWindowOf(owner);
        dialog->startDesktopDialog(
            program, argumentsFor(program.getFileName(), what, title, start, filters, window), title, window);
    }
    else
        dialog->startOwnBox(what, title, start, filters);
    return true;
}

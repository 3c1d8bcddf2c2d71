#include "platform/FileDialog.h"
#include "platform/ProbeChildProcess.h"

#include "support/GuiTestSupport.h"
// After the test framework, whose own names the X headers' macros would replace.
#include "platform/IgnoredXErrors.h"
#include "support/PrivateDisplay.h"
#include "support/StalledFileSystem.h"
#include "support/StandInDialogs.h"
#include "support/WindowManagerAtoms.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <pthread.h>

// After the test framework, whose own names the X headers' macros would replace.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace
{
const juce::String zenity = "zenity", kdialog = "kdialog";
const juce::String home = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFullPathName();

juce::MemoryBlock bytes(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

// Whether the process runs: one that has ended but is not yet reaped (its parent gone, say) does not.
bool runs(pid_t pid)
{
    const auto status = juce::File("/proc/" + juce::String(pid) + "/stat").loadFileAsString();
    return status.isNotEmpty() && !status.fromLastOccurrenceOf(")", false, false).trimStart().startsWith("Z");
}

// glibc runs pthread_atfork's handlers on a fork, not on posix_spawn.
std::atomic<int> forks{0};

// A chooser opened for an owner of the test's own; the answer or the refusal, once it has come. What comes
// after it has gone (a test that failed with its chooser open) is dropped.
struct Request
{
    Request() = default;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
    ~Request() { *alive = false; }

    bool open(juce::Component& owner, const juce::File& start = {})
    {
        return FileDialog::open(
            owner, FileDialog::Choose::file, "T", start, "*.so",
            [this, alive = alive](const juce::File& chosen)
            {
                if (!*alive)
                    return;
                answer = chosen;
                if (onAnswer)
                    onAnswer();
            },
            [this, alive = alive](const juce::String& what, FileDialog::Told kind)
            {
                if (!*alive)
                    return;
                refusal = what;
                told.push_back(what);
                kinds.push_back(kind);
            });
    }
    bool hasEnded() const { return answer.has_value() || refusal.has_value(); }
    std::optional<juce::File> answer;
    std::optional<juce::String> refusal; // the last word told
    std::vector<juce::String> told;
    std::vector<FileDialog::Told> kinds;
    std::function<void()> onAnswer; // as the answer comes
    const std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

juce::File created(const juce::File& file)
{
    file.create();
    return file;
}

class FileDialogTest : public GuiTest
{
public:
    static void SetUpTestSuite()
    {
        // Before the framework opens the display: a bare one lacks the window manager's atoms it looks up.
        static const WindowManagerAtoms atoms;
        GuiTest::SetUpTestSuite();
    }

protected:
    void TearDown() override
    {
        // A test that failed with its dialog open ends it here: its owner is gone.
        owner.reset();
        EXPECT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    }

    StandInDialogs dialogs;
    // A file there is to choose.
    const juce::File plugin = created(dialogs.folder.getChildFile("b.so"));
    std::unique_ptr<juce::Component> owner = std::make_unique<juce::Component>();
};
} // namespace

// The arguments the framework gives each dialog: the title, where it opens (a start that is missing opens in
// its folder or else at home), the filters, the folder mode and the window it stays above.
TEST_F(FileDialogTest, GivesEachDialogTheFrameworksArguments)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const auto path = folder.getFullPathName();
    const auto missing = juce::File("/nonexistent-tonverra/folder");
    struct Case
    {
        const juce::String& dialog;
        FileDialog::Choose what;
        juce::File start;
        juce::String filters;
        juce::uint64 window;
        juce::StringArray arguments;
    };
    const Case cases[] = {
        {zenity,
         FileDialog::Choose::file,
         folder,
         "*.so",
         77,
         {"--file-selection", "--title=T", "--file-filter=*.so", "--filename=" + path + "/"}},
        {zenity,
         FileDialog::Choose::folder,
         missing,
         "*",
         0,
         {"--file-selection", "--title=T", "--directory", "--filename=" + home + "/"}},
        {zenity,
         FileDialog::Choose::file,
         folder,
         "*.so;*.vst",
         0,
         {"--file-selection", "--title=T", "--file-filter=*.so *.vst", "--filename=" + path + "/"}},
        {kdialog,
         FileDialog::Choose::file,
         folder,
         "*.so;*.vst",
         77,
         {"--title=T", "--attach", "77", "--getopenfilename", path, "(*.so *.vst)"}},
        {kdialog,
         FileDialog::Choose::folder,
         folder.getChildFile("missing"),
         {},
         0,
         {"--title=T", "--getexistingdirectory", path, "()"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDialog::argumentsFor(c.dialog, c.what, "T", c.start, c.filters, c.window), c.arguments)
            << c.arguments.joinIntoString("|");
}

// What a dialog prints before its line end is the chosen name, taken whole where it names an existing file
// (or folder) of the kind asked for, line breaks in it too; else nothing is taken, and the user is told why:
// of something of the other kind, what it is.
TEST_F(FileDialogTest, TakesTheWholeNameOfAnExistingChoiceOrSaysWhyNot)
{
    const auto base = dialogs.folder.getChildFile("chosen");
    const auto odd = base.getChildFile("odd 'name' [x] $HOME.so"),
               newLine = base.getChildFile("new\nline.so");
    const auto folder = base.getChildFile("My\nPlugins");
    // Beside each name with a line break, what its first line names.
    for (const auto& made : {base.getChildFile("My"), folder})
        ASSERT_TRUE(made.createDirectory());
    for (const auto& made : {odd, newLine, base.getChildFile("new")})
        ASSERT_TRUE(made.create());
    const auto path = [](const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    };
    const auto file = FileDialog::Choose::file;
    struct Case
    {
        std::string printed;
        FileDialog::Choose what;
        juce::File chosen;
        const char* why; // a part of the reason; none where nothing is to be told
    };
    const Case cases[] = {
        {path(odd) + "\n", file, odd, nullptr},
        {path(odd), file, odd, nullptr},
        {path(newLine) + "\n", file, newLine, nullptr},
        {path(folder) + "\n", FileDialog::Choose::folder, folder, nullptr},
        {"", file, {}, nullptr},
        {path(odd) + "\n" + path(newLine) + "\n", file, {}, "no such file exists"},
        {path(base.getChildFile("gone")) + "\n", FileDialog::Choose::folder, {}, "no such folder exists"},
        {path(folder) + "\n", file, {}, "cannot be taken: it is a folder, not a file."},
        {path(odd) + "\n", FileDialog::Choose::folder, {}, "cannot be taken: it is a file, not a folder."},
        {"\n" + path(odd) + "\n", file, {}, "not a full path"},
        {"relative/b.so\n", file, {}, "not a full path"},
        {"~/b.so\n", file, {}, "not a full path"},
        {path(base) + std::string("/b\0.so\n", 6), file, {}, "NUL byte"},
        {path(base) + "/\xff\xfe.so\n", file, {}, "its name is not UTF-8 text"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.printed);
        const auto reading = FileDialog::answerIn(bytes(c.printed), c.what);
        EXPECT_EQ(reading.chosen.getFullPathName(), c.chosen.getFullPathName());
        if (c.why == nullptr)
            EXPECT_EQ(reading.whyNot, "");
        else
            EXPECT_TRUE(reading.whyNot.contains(c.why)) << reading.whyNot;
    }
    // The bytes that are no text are marked in the name the user is shown.
    const auto marked = FileDialog::answerIn(bytes(path(base) + "/\xff\xfe\xc3\xa9.so\n"), file).whyNot;
    EXPECT_TRUE(
        marked.startsWith("\"" + base.getFullPathName() + "/" +
                          juce::String(juce::CharPointer_UTF8("\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9.so\""))))
        << marked;
}

// The dialog on PATH is started without forking this process and without waiting for it: open returns while
// it is open, and its choice comes later, also past its toolkit's warnings. kdialog stands in where zenity is
// missing.
TEST_F(FileDialogTest, StartsTheDialogOnPathWithoutForkingAndTakesOnlyItsChoice)
{
    // The framework forks a child about the desktop's theme as it makes its desktop, which the program has
    // long made before any chooser: made before the count starts.
    juce::Desktop::getInstance();
    pthread_atfork([] { ++forks; }, nullptr, nullptr);
    const auto chosen = created(dialogs.folder.getChildFile("odd 'name' [x] $HOME.so"));
    const juce::String printChosen = "read -r answer < \"${0%/*}/answer\"; printf '%s\\n' \"$answer\"";
    struct Case
    {
        const juce::String& name;
        juce::String script; // empty: the stand-in program, which waits to be released
        bool answers;
        juce::File result;
    };
    const Case cases[] = {
        {zenity, {}, true, chosen},
        {zenity, "echo 'Gtk-WARNING: no display' >&2; " + printChosen, true, chosen},
        {kdialog, {}, true, chosen},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + " " + c.script);
        dialogs.reset();
        dialogs.remove(zenity);
        if (c.script.isEmpty())
            dialogs.install(c.name);
        else
            dialogs.installScript(c.name, c.script);
        if (c.answers)
            dialogs.answerWith(chosen.getFullPathName() + "\n");
        else
            dialogs.folder.getChildFile("answer").deleteFile();

        Request request;
        ASSERT_TRUE(request.open(*owner, dialogs.folder));
        EXPECT_TRUE(FileDialog::isOpen());
        if (c.script.isEmpty())
        {
            ASSERT_TRUE(pumpUntil([&] { return dialogs.hasStarted(); }, 20000));
            EXPECT_EQ(dialogs.arguments()[0], c.name == zenity ? "--file-selection" : "--title=T");
            pumpFor(100);
            EXPECT_FALSE(request.answer.has_value()) << "nothing before the user answers";
            EXPECT_TRUE(FileDialog::isOpen());
            dialogs.release();
        }
        ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
        EXPECT_EQ(request.answer->getFullPathName(), c.result.getFullPathName());
        EXPECT_FALSE(FileDialog::isOpen());
    }
    EXPECT_EQ(forks.load(), 0);
}

// A dialog that cannot start (its program cannot be run, its libraries are missing, it cannot open the
// display) or that ends otherwise without an answer (on a signal, even after printing a name; with exit code
// 0 and nothing printed; with exit code 1, its cancel's, where it never showed a window) is told with its
// name, how it ended and the first line it wrote to its standard error. Standard error is read as it comes: a
// dialog that writes much there is not held up, and its answer is taken.
TEST_F(FileDialogTest, OnlyTheDialogsOwnCancelIsSilentAndAnyOtherEndWithoutAnAnswerIsTold)
{
    const juce::String missingLibrary = "zenity: error while loading shared libraries: libgtk-3.so.0: cannot "
                                        "open shared object file: No such file or directory";
    const juce::String warnings = "i=0; while [ $i -lt 3000 ]; do echo \"Gtk-WARNING **: line $i of many "
                                  "warnings\" >&2; i=$((i+1)); done; ";
    struct Case
    {
        const juce::String& name;
        juce::String script; // empty: a program the system cannot run
        std::optional<juce::File> answer;
        juce::String told;
    };
    const juce::String gaveNone = "The desktop's file chooser (zenity) gave no answer: ";
    const Case cases[] = {
        {zenity,
         "echo 'cannot open display: :0' >&2; exit 1",
         {},
         gaveNone + "it ended with exit code 1, saying \"cannot open display: :0\"."},
        {kdialog,
         "exit 1",
         {},
         "The desktop's file chooser (kdialog) gave no answer: it ended with exit code 1."},
        {zenity, warnings + "printf '%s\\n' '" + plugin.getFullPathName() + "'", plugin, {}},
        {zenity,
         "echo '" + missingLibrary + "' >&2; exit 127",
         {},
         gaveNone + "it ended with exit code 127, saying \"" + missingLibrary + "\"."},
        {zenity,
         "echo 'first line' >&2; echo 'second line' >&2; printf '/a/b.so\\n'; kill -9 $$",
         {},
         gaveNone + "it ended on signal 9 (Killed), saying \"first line\"."},
        {zenity, "kill -SEGV $$", {}, gaveNone + "it ended on signal 11 (Segmentation fault)."},
        {zenity, "exit 0", {}, gaveNone + "it ended with exit code 0."},
        {zenity, {}, {}, gaveNone + "it ended with exit code 127, saying \""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + " " + c.script);
        for (const auto& name : {zenity, kdialog})
            dialogs.remove(name);
        if (c.script.isNotEmpty())
            dialogs.installScript(c.name, c.script);
        else
        {
            // An interpreter that is not there: the system cannot run it.
            const auto file = dialogs.folder.getChildFile(c.name);
            ASSERT_TRUE(file.replaceWithText("#!/nonexistent/sh\n"));
            ASSERT_TRUE(file.setExecutePermission(true));
        }
        Request request;
        ASSERT_TRUE(request.open(*owner));
        ASSERT_TRUE(pumpUntil([&] { return request.hasEnded(); }, 30000));
        EXPECT_EQ(request.answer, c.answer);
        if (c.told.isEmpty())
            EXPECT_FALSE(request.refusal.has_value()) << *request.refusal;
        else
        {
            ASSERT_TRUE(request.refusal.has_value());
            EXPECT_TRUE(request.refusal->startsWith(c.told)) << *request.refusal;
            EXPECT_EQ(request.kinds, std::vector<FileDialog::Told>{FileDialog::Told::fault});
        }
        ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    }
}

// Which dialog asks: kdialog in a KDE session, zenity elsewhere; each where the other is missing.
TEST_F(FileDialogTest, KdialogInAKdeSessionZenityElsewhereEachWhereTheOtherIsMissing)
{
    const struct
    {
        juce::StringArray installed;
        bool kdeSession;
        const char* asks;
    } cases[] = {
        {{zenity, kdialog}, true, "kdialog"},
        {{zenity, kdialog}, false, "zenity"},
        {{zenity}, true, "zenity"},
        {{kdialog}, false, "kdialog"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.installed.joinIntoString(", ") + (c.kdeSession ? " in a KDE session" : ""));
        for (const auto& name : {zenity, kdialog})
            dialogs.remove(name);
        // Each stand-in names itself as the choice.
        for (const auto& name : c.installed)
            dialogs.installScript(name, "printf '%s\\n' \"$0\"");
        if (c.kdeSession)
            setenv("KDE_FULL_SESSION", "true", 1);
        else
            unsetenv("KDE_FULL_SESSION");
        Request request;
        ASSERT_TRUE(request.open(*owner));
        ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
        EXPECT_EQ(*request.answer, dialogs.folder.getChildFile(c.asks));
        ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    }
}

// An owner that goes while its dialog is open (the page behind it closed) gets no answer, and the dialog on
// screen is ended by that alone, long before it would end of itself, which is told as a closing, to reach
// what is left; the next owner's dialog opens as usual.
TEST_F(FileDialogTest, AnOwnerThatGoesEndsItsDialogWhichIsToldClosed)
{
    // A dialog on screen, which nothing but its owner's going ends.
    if (!hasDisplay())
        GTEST_SKIP() << "no display";
    dialogs.install(zenity);
    dialogs.showWindow();
    dialogs.answerWith(plugin.getFullPathName() + "\n");
    // A page in a window, as the program's are: the framework's display is open to find the dialog's window.
    owner->setSize(200, 100);
    owner->addToDesktop(0);
    Request request;
    ASSERT_TRUE(request.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return dialogs.windowId() != 0; }, 20000));
    owner.reset();
    EXPECT_TRUE(pumpUntil([&] { return !dialogs.isRunning(); }, 20000)) << "the dialog outlived its owner";
    EXPECT_FALSE(FileDialog::isOpen());
    pumpFor(100);
    EXPECT_FALSE(request.answer.has_value());
    EXPECT_EQ(request.told,
              std::vector<juce::String>{"The desktop's file chooser (zenity) was closed, as the "
                                        "page or dialog it was opened from was closed."});
    EXPECT_EQ(request.kinds, std::vector<FileDialog::Told>{FileDialog::Told::closed});

    dialogs.reset();
    owner = std::make_unique<juce::Component>();
    ASSERT_TRUE(request.open(*owner));
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
}

// The chooser ends with the process that opened it, however that ends with the chooser open and nothing
// closed: exit(0), a crash, a kill; and not before it, when the thread that started the chooser ends first.
TEST_F(FileDialogTest, AChooserEndsWithTheProcessThatOpenedIt)
{
    dialogs.install(zenity);
    const struct
    {
        std::string ending;
        const char* ended;
    } cases[] = {
        {"exit", "ended with exit code 0"},
        {"crash", "ended on signal 6 (Aborted)"},
        {"killed", "ended on signal 9 (Killed)"},
        {"thread", "ended with exit code 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ending);
        dialogs.reset();
        ProbeChildProcess host;
        ASSERT_TRUE(host.start(TN_CHOOSER_OWNER, {c.ending, dialogs.folder.getFullPathName()}));
        ASSERT_TRUE(pumpUntil([&] { return dialogs.hasStarted(); }, 20000));
        const auto chooser = dialogs.processId();
        if (c.ending == "killed")
            host.kill();
        ASSERT_TRUE(host.waitForEnd(20000));
        EXPECT_EQ(host.describeEnd(), c.ended);
        EXPECT_TRUE(pumpUntil([&] { return !runs(chooser); }, 20000)) << "the chooser outlived its owner";
    }
}

// A chooser the kernel holds (stuck reading a file system whose server went, which even SIGKILL waits for)
// holds no window of the program's as it is ended, by Open New or as its page goes, which is told at once;
// it cannot answer any more, and its process is reaped, with no zombie left, once the file system lets it go.
TEST_F(FileDialogTest, EndingAChooserTheKernelHoldsKeepsTheWindowsAnswering)
{
    const auto stalledFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                   .getNonexistentChildFile("tonverra-stalled-", "", false);
    for (const bool pageGoes : {false, true})
    {
        SCOPED_TRACE(pageGoes ? "the page left" : "Open New");
        StalledFileSystem stalled(stalledFolder);
        if (!stalled.isMounted())
        {
            stalledFolder.deleteRecursively();
            GTEST_SKIP() << "no file system of the test's own: " << stalled.why();
        }
        dialogs.reset();
        dialogs.installScript(zenity, "echo $$ > \"${0%/*}/started\"; read -r line < '" +
                                          stalledFolder.getFullPathName() + "/name'; echo /b.so");
        Request request;
        ASSERT_TRUE(request.open(*owner));
        ASSERT_TRUE(pumpUntil([&] { return stalled.held() == 1 && dialogs.hasStarted(); }, 20000));
        const auto chooser = dialogs.processId();

        const auto before = juce::Time::getMillisecondCounter();
        if (pageGoes)
        {
            owner.reset();
            ASSERT_TRUE(pumpUntil([&] { return !request.told.empty(); }, 20000));
            EXPECT_EQ(request.kinds, std::vector<FileDialog::Told>{FileDialog::Told::closed});
        }
        else
            FileDialog::close();
        EXPECT_LT(juce::Time::getMillisecondCounter() - before, 1000u)
            << "the windows waited for the chooser";
        EXPECT_FALSE(FileDialog::isOpen());
        stalled.release();
        EXPECT_TRUE(pumpUntil([&] { return !juce::File("/proc/" + juce::String(chooser)).exists(); }, 20000))
            << "the chooser was left behind";
        EXPECT_FALSE(request.answer.has_value());
        owner = std::make_unique<juce::Component>();
    }
    stalledFolder.deleteRecursively();
}

// A program that quits with a chooser the kernel holds open ends at once, its chooser ended and left to be
// reaped once it can end, where its end waited for the chooser.
TEST_F(FileDialogTest, QuittingWithAChooserTheKernelHoldsEndsAtOnce)
{
    const auto stalledFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                   .getNonexistentChildFile("tonverra-stalled-", "", false);
    StalledFileSystem stalled(stalledFolder);
    if (!stalled.isMounted())
    {
        stalledFolder.deleteRecursively();
        GTEST_SKIP() << "no file system of the test's own: " << stalled.why();
    }
    dialogs.installScript(zenity, "echo $$ > \"${0%/*}/started\"; read -r line < '" +
                                      stalledFolder.getFullPathName() + "/name'");
    ProbeChildProcess program;
    ASSERT_TRUE(program.start(TN_CHOOSER_OWNER, {"quit", dialogs.folder.getFullPathName()}));
    ASSERT_TRUE(pumpUntil([&] { return stalled.held() == 1 && dialogs.hasStarted(); }, 20000));
    const auto chooser = dialogs.processId();

    const auto before = juce::Time::getMillisecondCounter();
    dialogs.folder.getChildFile("quit").create();
    ASSERT_TRUE(program.waitForEnd(20000));
    EXPECT_LT(juce::Time::getMillisecondCounter() - before, 2000u) << "the quit waited for the chooser";
    EXPECT_EQ(program.describeEnd(), "ended with exit code 0");
    stalled.release();
    EXPECT_TRUE(pumpUntil([&] { return !runs(chooser); }, 20000)) << "the chooser outlived the program";
    stalledFolder.deleteRecursively();
}

namespace
{
// The program's window with a button, on the test's display, and the test's own connection to look at the
// windows' stacking and hints as a window manager would.
class FileDialogDisplay : public FileDialogTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        // On the display named now, which a test may have started of its own.
        atoms = std::make_unique<WindowManagerAtoms>();
        ASSERT_TRUE(atoms->isOpen());
        x = atoms->getDisplay();
        owner->setSize(400, 300);
        owner->addAndMakeVisible(button);
        button.setBounds(50, 50, 100, 40);
        button.onClick = [this]
        {
            ++clicks;
        };
        owner->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        owner->setVisible(true);
        ASSERT_TRUE(pumpUntil([this] { return owner->isShowing(); }, 5000));
        ownerWindow = (Window)(juce::pointer_sized_uint)owner->getWindowHandle();
    }

    Window topWindow()
    {
        XSync(x, False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window top = 0;
        XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                top = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return top;
    }

    Window transientFor(Window window)
    {
        XSync(x, False);
        Window above = 0;
        return XGetTransientForHint(x, window, &above) != 0 ? above : 0;
    }

    // The stand-in chooser opened for the program's window with its window shown, plugin its answer once
    // released; its window, 0 where it showed none.
    Window openShownChooser(Request& request)
    {
        dialogs.install(zenity);
        dialogs.showWindow();
        dialogs.answerWith(plugin.getFullPathName() + "\n");
        if (!request.open(*owner) || !pumpUntil([&] { return dialogs.windowId() != 0; }, 20000))
            return 0;
        return (Window)dialogs.windowId();
    }

    bool isViewable(Window window)
    {
        XSync(x, False);
        const IgnoredXErrors ignored(x);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // A click on the button as the window system hands it to the program.
    void clickButton()
    {
        auto* peer = owner->getPeer();
        const juce::Point<float> at(100.0f, 70.0f);
        const auto now = juce::Time::currentTimeMillis();
        for (const bool down : {true, false})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                                   down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, now + (down ? 0 : 50));
        pumpFor(50);
    }

    std::unique_ptr<WindowManagerAtoms> atoms;
    Display* x = nullptr;
    juce::TextButton button{"Button"};
    int clicks = 0;
    Window ownerWindow = 0;
};
} // namespace

// zenity's file chooser takes neither WINDOWID nor --attach: its window is made transient for the program's
// here. While it is open the program takes no input: a click on the program's window, or a second chooser
// asked for, brings the open one to the front.
TEST_F(FileDialogDisplay, TheChooserStaysAboveItsWindowWhichTakesNoInputMeanwhile)
{
    dialogs.install(zenity);
    dialogs.showWindow();
    dialogs.answerWith(plugin.getFullPathName() + "\n");
    Request request, second;
    ASSERT_TRUE(request.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return dialogs.windowId() != 0; }, 20000));
    const auto dialogWindow = (Window)dialogs.windowId();
    EXPECT_TRUE(pumpUntil([&] { return transientFor(dialogWindow) == ownerWindow; }, 10000))
        << "transient for " << transientFor(dialogWindow) << ", the program's window is " << ownerWindow;

    XRaiseWindow(x, ownerWindow);
    ASSERT_EQ(topWindow(), ownerWindow);
    EXPECT_FALSE(second.open(*owner)) << "one chooser at a time";
    EXPECT_TRUE(pumpUntil([&] { return topWindow() == dialogWindow; }, 10000)) << "the open one comes up";

    XRaiseWindow(x, ownerWindow);
    ASSERT_EQ(topWindow(), ownerWindow);
    clickButton();
    EXPECT_EQ(clicks, 0) << "the window takes no input";
    EXPECT_TRUE(pumpUntil([&] { return topWindow() == dialogWindow; }, 10000)) << "a click brings it up";

    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
    EXPECT_FALSE(second.answer.has_value());
    clickButton();
    EXPECT_EQ(clicks, 1) << "the window takes input again";
}

// Exit code 1 without an answer is the chooser's own cancel, said nothing of, only where its window was on
// screen; one that never showed a window and ends so (GTK's "cannot open display" does) is told.
TEST_F(FileDialogDisplay, ExitCodeOneIsACancelOnlyWhereTheChoosersWindowWasOnScreen)
{
    dialogs.install(zenity);
    dialogs.folder.getChildFile("answer").deleteFile(); // released, it ends with exit code 1
    for (const bool shown : {true, false})
    {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        dialogs.reset();
        dialogs.folder.getChildFile("window").deleteFile();
        if (shown)
            dialogs.showWindow();
        Request request;
        ASSERT_TRUE(request.open(*owner));
        ASSERT_TRUE(pumpUntil([&] { return dialogs.hasStarted(); }, 20000));
        if (shown)
        {
            ASSERT_TRUE(pumpUntil(
                [&]
                {
                    const int before = clicks;
                    clickButton();
                    return clicks == before;
                },
                20000))
                << "the chooser's window holds the program's";
        }
        dialogs.release();
        ASSERT_TRUE(pumpUntil([&] { return request.hasEnded(); }, 20000));
        if (shown)
        {
            EXPECT_EQ(request.answer, juce::File());
            EXPECT_TRUE(request.told.empty()) << request.told.front();
        }
        else
            EXPECT_EQ(request.told, std::vector<juce::String>{"The desktop's file chooser (zenity) gave no "
                                                              "answer: it ended with exit code 1."});
        ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    }
}

// A chooser slow to show its window (a hung or loaded desktop) locks nothing meanwhile: the program's window
// takes input, and once the chooser has had the limit of its own time with nothing shown the user is told.
// It stays open (a chooser asked for again meanwhile is told so): the window it shows later withdraws the
// notice and holds the program's window again, and its answer is taken.
TEST_F(FileDialogDisplay, AChooserSlowToShowIsToldAndItsWindowShownLaterIsAnswered)
{
    dialogs.install(zenity); // shows no window until the test makes one
    dialogs.answerWith(plugin.getFullPathName() + "\n");
    Request request;
    ASSERT_TRUE(request.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return dialogs.hasStarted(); }, 20000));
    clickButton();
    EXPECT_EQ(clicks, 1) << "the window takes input while no chooser is on screen";
    ASSERT_TRUE(pumpUntil([&] { return !request.told.empty(); }, FileDialog::showWithinMs + 30000));
    EXPECT_EQ(request.told, std::vector<juce::String>{
                                "The desktop's file chooser (zenity) did not open within 10 seconds. If "
                                "it opens later, what you choose there is still taken, as long as the page "
                                "or dialog you opened it from stays open."});
    EXPECT_EQ(request.kinds, std::vector<FileDialog::Told>{FileDialog::Told::notice}) << "nothing failed";
    pumpFor(200);
    EXPECT_TRUE(FileDialog::isOpen());
    EXPECT_TRUE(dialogs.isRunning()) << "the chooser is not ended for being slow";
    clickButton();
    EXPECT_EQ(clicks, 2);
    // A chooser asked for again meanwhile is not opened, and the user hears why.
    Request again;
    EXPECT_FALSE(again.open(*owner));
    EXPECT_EQ(again.told, std::vector<juce::String>{"The desktop's file chooser (zenity) is open already but "
                                                    "shows no window. What you choose there is taken when it "
                                                    "shows one."});

    dialogs.showWindow();
    ASSERT_TRUE(pumpUntil([&] { return dialogs.windowId() != 0; }, 20000));
    EXPECT_TRUE(pumpUntil([&] { return transientFor((Window)dialogs.windowId()) == ownerWindow; }, 10000));
    clickButton();
    EXPECT_EQ(clicks, 2) << "the window takes no input while the chooser is on screen";
    EXPECT_EQ(request.kinds, (std::vector<FileDialog::Told>{FileDialog::Told::notice,
                                                            FileDialog::Told::showsWindowOrEnded}))
        << "the notice is not withdrawn as the window comes";
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
    EXPECT_EQ(request.kinds.size(), 2u);
}

// The limit counts the chooser's own time, not the time it waited for a processor: a chooser starved of one
// well past the limit of the clock's time (by busy threads beside it on its processor, as on a loaded
// machine) shows its window without a word to the user, and is answered.
TEST_F(FileDialogDisplay, AChooserStarvedOfTheProcessorIsNotToldSlow)
{
    dialogs.install(zenity);
    dialogs.showWindow();
    dialogs.folder.getChildFile("starve").replaceWithText("2500");
    dialogs.answerWith(plugin.getFullPathName() + "\n");
    Request request;
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(request.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return dialogs.windowId() != 0; }, 300000));
    EXPECT_GT(juce::Time::getMillisecondCounter() - start, (juce::uint32)FileDialog::showWithinMs)
        << "the chooser was not held up past the limit";
    EXPECT_TRUE(pumpUntil([&] { return transientFor((Window)dialogs.windowId()) == ownerWindow; }, 10000));
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
    EXPECT_TRUE(request.told.empty()) << request.told.front();
}

// A window that another process makes for the chooser, in a session of its own (a desktop portal's, named
// with the chooser's title), is the chooser's: it is kept above the program's window, which takes no input
// while it is on screen, and the chooser is neither told as not open nor ended; its answer is taken.
TEST_F(FileDialogDisplay, AWindowAnotherProcessMakesForTheChooserIsTheChoosers)
{
    dialogs.install(zenity);
    dialogs.folder.getChildFile("outside").create();
    dialogs.showWindow();
    dialogs.answerWith(plugin.getFullPathName() + "\n");
    Request request;
    ASSERT_TRUE(request.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return dialogs.windowId() != 0; }, 20000));
    EXPECT_TRUE(pumpUntil([&] { return transientFor((Window)dialogs.windowId()) == ownerWindow; }, 10000));
    clickButton();
    EXPECT_EQ(clicks, 0) << "the window takes no input while the chooser's window is on screen";
    // Past the limit: nothing is told and nothing ended.
    pumpFor(FileDialog::showWithinMs + 2000);
    EXPECT_TRUE(request.told.empty()) << request.told.front();
    EXPECT_TRUE(dialogs.isRunning());
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
}

// The program's window waits for the chooser only while the chooser's window is on screen: a chooser that
// takes its window away and runs on (a wrapper whose first window was short-lived, one that hides before a
// slow end) leaves it taking input, and its window coming back holds it again. One who heard that it shows
// no window hears that this is untrue the moment its window is back, or as it answers, before its answer is
// taken.
TEST_F(FileDialogDisplay, TheWindowsWaitForTheChooserOnlyWhileItsWindowIsOnScreen)
{
    Request request;
    const auto chooser = openShownChooser(request);
    ASSERT_NE(chooser, 0u);
    ASSERT_TRUE(pumpUntil([&] { return transientFor(chooser) == ownerWindow; }, 10000));
    clickButton();
    EXPECT_EQ(clicks, 0);
    const auto clickCounts = [this]
    {
        const int before = clicks;
        clickButton();
        return clicks > before;
    };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        dialogs.folder.getChildFile("window").deleteFile(); // the chooser hides its window and runs on
        EXPECT_TRUE(pumpUntil(clickCounts, 10000)) << "the window takes input once the chooser's has gone";
        Request again;
        EXPECT_FALSE(again.open(*owner));
        EXPECT_TRUE(pumpUntil([&] { return again.told.size() == 1; }, 20000))
            << "asked for again, the user hears why nothing comes up";
        dialogs.showWindow();
        EXPECT_TRUE(pumpUntil([&] { return !clickCounts(); }, 10000))
            << "the window waits again while the chooser's is back";
        EXPECT_TRUE(pumpUntil([&] { return again.kinds.size() == 2; }, 10000));
        EXPECT_EQ(again.kinds, (std::vector<FileDialog::Told>{FileDialog::Told::showsNoWindow,
                                                              FileDialog::Told::showsWindowOrEnded}))
            << "that it shows no window stays said with its window back";
    }
    dialogs.folder.getChildFile("window").deleteFile();
    ASSERT_TRUE(pumpUntil(clickCounts, 10000));
    Request last;
    EXPECT_FALSE(last.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return last.told.size() == 1; }, 20000));
    std::vector<FileDialog::Told> heardBeforeTheAnswer;
    request.onAnswer = [&]
    {
        heardBeforeTheAnswer = last.kinds;
    };
    EXPECT_TRUE(dialogs.isRunning());
    EXPECT_TRUE(request.told.empty());
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
    EXPECT_EQ(heardBeforeTheAnswer, (std::vector<FileDialog::Told>{FileDialog::Told::showsNoWindow,
                                                                   FileDialog::Told::showsWindowOrEnded}))
        << "that it shows no window stays said as its answer comes";
}

// A desktop that animates a window's coming back (as one un-minimising does) brings the chooser asked for
// again on screen a while after it was asked to: it is judged once the raise had time to act, and nothing
// is said. Here the test is that desktop (this display has no window manager): it hears the request and
// has the stand-in show its window that long after.
TEST_F(FileDialogDisplay, AChooserThatComesBackAWhileAfterItWasAskedForIsNotToldAsShowingNoWindow)
{
    Request request;
    const auto chooser = openShownChooser(request);
    ASSERT_NE(chooser, 0u);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask); // what is asked of a window manager
    const Atom activate = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    const auto askedToActivate = [&]
    {
        bool asked = false;
        XEvent event{};
        while (XCheckTypedEvent(x, ClientMessage, &event))
            asked = asked || (event.xclient.message_type == activate && event.xclient.window == chooser);
        return asked;
    };
    const auto windowsWait = []
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    };
    ASSERT_TRUE(pumpUntil(windowsWait, 10000)) << "the chooser's window was not found";
    for (const int backAfterMs : {0, 1500})
    {
        SCOPED_TRACE(backAfterMs);
        dialogs.folder.getChildFile("window").deleteFile(); // off screen, as a minimised window is
        ASSERT_TRUE(pumpUntil([&] { return !isViewable(chooser) && !windowsWait(); }, 10000));
        askedToActivate(); // nothing asked before

        Request again;
        EXPECT_FALSE(again.open(*owner));
        ASSERT_TRUE(pumpUntil(askedToActivate, 10000)) << "the chooser was not asked to come back";
        pumpFor(backAfterMs);
        dialogs.showWindow();
        EXPECT_TRUE(pumpUntil([&] { return isViewable(chooser); }, 10000));
        EXPECT_TRUE(pumpUntil(windowsWait, 10000)) << "the windows do not wait for it again";
        pumpFor(200);
        EXPECT_TRUE(again.told.empty()) << again.told.front();
    }
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
}

// A window manager's list may name a window its client has taken away meanwhile; looking for the chooser's
// window among them must not end a process whose handler of X errors is Xlib's own (a host's, say).
TEST_F(FileDialogDisplay, AWindowGoneFromTheListIsPassedOverUnderXlibsOwnHandler)
{
    const Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, gone);
    const Atom clientList = XInternAtom(x, "_NET_CLIENT_LIST", False);
    XChangeProperty(x, DefaultRootWindow(x), clientList, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&gone), 1);
    XSync(x, False);
    const auto handler = XSetErrorHandler(nullptr);

    dialogs.install(zenity);
    dialogs.answerWith(plugin.getFullPathName() + "\n");
    Request request;
    ASSERT_TRUE(request.open(*owner));
    ASSERT_TRUE(pumpUntil([&] { return dialogs.hasStarted(); }, 20000));
    pumpFor(200); // the chooser looks for its window meanwhile
    dialogs.release();
    EXPECT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));

    XSetErrorHandler(handler);
    XDeleteProperty(x, DefaultRootWindow(x), clientList);
    XSync(x, False);
}

namespace
{
// The program's window and the chooser on a display of the test's own where a window manager runs, as on a
// desktop: the suite's display has none. The display is started before the framework opens its own
// connection, and kept while that lives (to the process's end); the window manager is stopped by its process
// id after each test.
class FileDialogManagedDisplay : public FileDialogDisplay, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no display";
        // PATH holds the stand-ins alone meanwhile.
        const juce::String path = "/usr/local/bin:/usr/bin:/bin";
        const auto find = [&path](const juce::String& name)
        {
            for (const auto& folder : juce::StringArray::fromTokens(path, ":", {}))
                if (juce::File(folder).getChildFile(name).existsAsFile())
                    return juce::File(folder).getChildFile(name);
            return juce::File();
        };
        const auto manager = find(GetParam());
        if (manager == juce::File() || find("Xvfb") == juce::File())
            GTEST_SKIP() << GetParam() << " or Xvfb is not installed";
        // Where the framework opened the suite's display before (tests run together in one process), the
        // chooser is looked for there.
        static bool frameworkElsewhere = false;
        if (frameworkElsewhere)
            GTEST_SKIP() << "the framework opened the suite's display before this test: run it alone";
        static PrivateDisplay* screen = nullptr;
        if (screen == nullptr)
        {
            suiteDisplay = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
            const auto stands = juce::SystemStats::getEnvironmentVariable("PATH", {});
            setenv("PATH", path.toRawUTF8(), 1);
            screen = new PrivateDisplay(); // lives as long as the framework's connection to it
            setenv("PATH", stands.toRawUTF8(), 1);
            ASSERT_TRUE(screen->getName().isNotEmpty());
            setenv("DISPLAY", screen->getName().toRawUTF8(), 1);
        }
        managerHome.createDirectory();
        // Fluxbox's default style would put a message window about its missing wallpaper program on the
        // screen.
        managerHome.getChildFile(".fluxbox/overlay").getParentDirectory().createDirectory();
        managerHome.getChildFile(".fluxbox/overlay").replaceWithText("background: unset\n");
        windowManager.setVariable("HOME", managerHome.getFullPathName());
        windowManager.discardStandardError();
        ASSERT_TRUE(windowManager.start(manager.getFullPathName(), juce::String(GetParam()) == "openbox"
                                                                       ? juce::StringArray{"--sm-disable"}
                                                                       : juce::StringArray{}));
        {
            const WindowManagerAtoms watch;
            const auto check = XInternAtom(watch.getDisplay(), "_NET_SUPPORTING_WM_CHECK", False);
            ASSERT_TRUE(pumpUntil(
                [&]
                {
                    Atom type = None;
                    int format = 0;
                    unsigned long count = 0, after = 0;
                    unsigned char* data = nullptr;
                    XGetWindowProperty(watch.getDisplay(), DefaultRootWindow(watch.getDisplay()), check, 0, 1,
                                       False, XA_WINDOW, &type, &format, &count, &after, &data);
                    if (data != nullptr)
                        XFree(data);
                    return count == 1;
                },
                30000))
                << GetParam() << " did not start";
        }
        FileDialogDisplay::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The framework's windows are on this display unless it opened its own before this test.
        XWindowAttributes attributes{};
        const IgnoredXErrors ignored(x);
        if (XGetWindowAttributes(x, ownerWindow, &attributes) == 0 || windowOfPid(ownerWindow) != getpid())
        {
            frameworkElsewhere = true;
            setenv("DISPLAY", suiteDisplay.toRawUTF8(), 1);
            GTEST_SKIP() << "the framework opened the suite's display before this test: run it alone";
        }
    }

    void TearDown() override
    {
        FileDialogDisplay::TearDown();
        windowManager.kill();
        windowManager.waitForEnd(10000);
        managerHome.deleteRecursively();
    }

    pid_t windowOfPid(Window window)
    {
        const auto property = XInternAtom(x, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(x, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            count == 1 && data != nullptr)
            pid = (pid_t) * reinterpret_cast<unsigned long*>(data);
        if (data != nullptr)
            XFree(data);
        return pid;
    }

    static inline juce::String suiteDisplay;
    ProbeChildProcess windowManager;
    const juce::File managerHome = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                       .getNonexistentChildFile("tonverra-wm-", "", false);
};
} // namespace

// A chooser the user minimised is off screen: the windows do not wait for it meanwhile, though a window
// manager keeps a minimised window in its list. Asked for again, it comes back with nothing said, and the
// windows wait for it again; its answer is taken.
TEST_P(FileDialogManagedDisplay, AMinimisedChooserAskedForAgainComesBackWithNothingSaid)
{
    Request request;
    const auto chooser = openShownChooser(request);
    ASSERT_NE(chooser, 0u);
    ASSERT_TRUE(pumpUntil([&] { return isViewable(chooser); }, 20000));
    // A window manager may minimise the program's window with the chooser that stays above it, which then
    // takes no click of the user's: whether the windows wait is read from the framework.
    const auto windowsWait = []
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
    };
    EXPECT_TRUE(pumpUntil(windowsWait, 10000)) << "the windows wait for the chooser";

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        XIconifyWindow(x, chooser, DefaultScreen(x));
        XSync(x, False);
        ASSERT_TRUE(pumpUntil([&] { return !isViewable(chooser); }, 20000))
            << "the chooser was not minimised";
        EXPECT_TRUE(pumpUntil([&] { return !windowsWait(); }, 10000))
            << "the windows wait for a chooser that is minimised";

        Request again;
        EXPECT_FALSE(again.open(*owner));
        EXPECT_TRUE(pumpUntil([&] { return isViewable(chooser); }, 20000)) << "the chooser did not come back";
        pumpFor(200);
        EXPECT_TRUE(again.told.empty()) << again.told.front();
        EXPECT_TRUE(pumpUntil(windowsWait, 10000)) << "the windows do not wait for it again";
    }
    dialogs.release();
    ASSERT_TRUE(pumpUntil([&] { return request.answer.has_value(); }, 20000));
    EXPECT_EQ(*request.answer, plugin);
    EXPECT_TRUE(request.told.empty());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FileDialogManagedDisplay, ::testing::Values("openbox", "fluxbox"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

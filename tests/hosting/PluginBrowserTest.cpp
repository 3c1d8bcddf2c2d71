#include "ui/plugins/PluginBrowser.h"
#include "ui/plugins/FailedPluginsComponent.h"
#include "ui/plugins/PluginFolderManager.h"
#include "ui/plugins/PluginScanDialog.h"

#include "ValidationTestSupport.h"
#include "app/ControllerTestSupport.h"
#include "engine/TactusPlayer.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/DebiansPlugins.h"
#include "support/StandInDialogs.h"
#include "support/WaitFor.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/help/HelpOverlay.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/ToolkitFixture.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace
{
// Sets an environment variable for the life of the object.
struct ScopedVariable
{
    ScopedVariable(const char* variable, const juce::String& value) : name(variable)
    {
        if (const char* old = std::getenv(name))
            previous = old, hadValue = true;
        setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            setenv(name, previous.toRawUTF8(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    juce::String previous;
    bool hadValue = false;
};

juce::PluginDescription describe(const juce::String& name, const juce::String& file, int uid, bool instrument,
                                 const juce::String& format = "VST")
{
    juce::PluginDescription d;
    d.name = name;
    d.fileOrIdentifier = file;
    d.uniqueId = uid;
    d.isInstrument = instrument;
    d.pluginFormatName = format;
    return d;
}

juce::String xmlOf(std::initializer_list<juce::PluginDescription> descriptions)
{
    juce::KnownPluginList list;
    for (const auto& d : descriptions)
        list.addType(d);
    return list.createXml()->toString();
}

juce::StringArray namesOf(const juce::KnownPluginList& list)
{
    juce::StringArray names;
    for (const auto& d : list.getTypes())
        names.add(d.name);
    return names;
}

// The plug-in names in a stored list, in their stored order.
juce::StringArray namesInSetting(juce::PropertySet& settings, const juce::String& key)
{
    juce::StringArray names;
    if (const auto xml = settings.getXmlValue(key))
        for (auto* plugin : xml->getChildIterator())
            names.add(plugin->getStringAttribute("name"));
    return names;
}

// The dialogs on the content, oldest first.
std::vector<DialogOverlayComponent*> dialogsOn(juce::Component& content)
{
    std::vector<DialogOverlayComponent*> dialogs;
    for (auto* child : content.getChildren())
        if (auto* dialog = dynamic_cast<DialogOverlayComponent*>(child))
            dialogs.push_back(dialog);
    return dialogs;
}

juce::String titleOf(DialogOverlayComponent& dialog)
{
    return dialog.getHeader()->getTitleLabel()->getText();
}

juce::String alertTextOf(DialogOverlayComponent& dialog)
{
    auto* alert = dynamic_cast<AlertComponent*>(dialog.getContent());
    return alert != nullptr ? alert->getMessage() : juce::String();
}

// A plug-in file that fails to load, named as long as real ones often are.
const char* const failingName = "a-synthesizer-with-a-rather-long-file-name-x86_64-linux-gnu.so";

// True when the label, its text fitted into the lines its height holds at its font and never squeezed,
// shows every character of its text.
bool drawsWholeText(juce::Label& label)
{
    const auto font = label.getFont();
    const int lines = juce::jmax(1, (int)((float)label.getHeight() / font.getHeight()));
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, label.getText(), 0.0f, 0.0f, (float)label.getWidth(), (float)label.getHeight(),
                         juce::Justification::centredLeft, lines, 1.0f);
    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (!glyphs.getGlyph(i).isWhitespace())
            drawn << juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    return drawn == label.getText().removeCharacters(" ");
}
} // namespace

// Run under a virtual display like the program, with a temporary home, fixture plug-ins and Debian's
// dpf plug-ins; the program itself validates the plug-ins as the probe child.
class PluginBrowserDisplay : public ToolkitTest
{
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        useTonverraProduct();
        window = std::make_unique<juce::Component>();
        content = std::make_unique<juce::Component>();
        window->setSize(960, 690);
        content->setBounds(0, 0, 960, 690);
        window->addAndMakeVisible(content.get());
        fixture = std::make_unique<ControllerFixture>();
        fixture->start();
        // Children the framework or the system libraries may have started are not the browser's.
        baseline = childProcessIds();
    }

    void TearDown() override
    {
        closeBrowser();
        EXPECT_TRUE(pumpUntil([this] { return !hasValidationChild(); }, 15000)) << "a child was left behind";
        content.reset();
        window.reset();
        fixture.reset();
        ToolkitTest::TearDown();
    }

    bool hasValidationChild() const
    {
        for (int pid : childProcessIds())
            if (std::find(baseline.begin(), baseline.end(), pid) == baseline.end())
                return true;
        return false;
    }

    PluginBrowser& openBrowser()
    {
        browser = std::make_unique<PluginBrowser>(&archive, *fixture->controller, [this] { closed = true; });
        browser->setDefaultHelperExecutable(probeProgram());
        browser->setBounds(content->getLocalBounds());
        content->addAndMakeVisible(browser.get());
        return *browser;
    }

    void closeBrowser() { browser.reset(); }

    juce::PropertySet& settings() { return fixture->controller->getGlobalSettings(); }

    void click(juce::Button* button)
    {
        ASSERT_NE(button, nullptr);
        button->triggerClick();
        pumpFor(30);
    }

    // Waits until the progress window of the running scan or add has closed.
    bool waitForDialog(TNThreadWithAlertWindow* dialog, int timeoutMs = 60000)
    {
        return dialog != nullptr && pumpUntil([&] { return dialog->getAlertWindow() == nullptr; }, timeoutMs);
    }

    std::unique_ptr<juce::Component> window, content;
    std::unique_ptr<ControllerFixture> fixture;
    std::unique_ptr<PluginBrowser> browser;
    bool closed = false;
    ScratchFolder scratch, extra;
    std::vector<int> baseline;
};

// Each progress window opens with its title and a finished sentence, until the work says more.
TEST_F(PluginBrowserDisplay, ProgressWindowsOpenWithTheirTitleAndText)
{
    TestScanControl cancelled;
    cancelled.cancel = true;
    std::unique_ptr<TNThreadWithAlertWindow> dialogs[] = {
        std::make_unique<PluginScanDialog>(content.get(), probeProgram(), &cancelled, juce::StringArray()),
        std::make_unique<AddPluginDialog>(content.get(), probeProgram(), &cancelled,
                                          fixturePlugin("fx_effect"))};
    const char* const expected[][2] = {{"Searching...", "Searching for plugins..."},
                                       {"Adding plugin", "Verifying plugin..."}};
    for (size_t i = 0; i < std::size(dialogs); ++i)
    {
        SCOPED_TRACE(expected[i][0]);
        dialogs[i]->runThread(nullptr, 1);
        auto* alert = dynamic_cast<TNAlertWindowImplementation*>(dialogs[i]->getAlertWindow());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(titleOf(*alert), expected[i][0]);
        EXPECT_EQ(alert->getAlert()->getMessage(), expected[i][1]);
        dialogs[i].reset();
    }
}

TEST_F(PluginBrowserDisplay, FirstStartShowsAnEmptyTableAndSavesEmptyLists)
{
    auto& page = openBrowser();
    EXPECT_EQ(page.getName(), "PluginBrowser");
    EXPECT_TRUE(fixture->controller->getPlayer()->isRecognitionSuspended()) << "while the page exists";
    EXPECT_EQ(page.getTable().getModel()->getNumRows(), 0);
    auto* root = page.getTree().getRootItem();
    ASSERT_EQ(root->getNumSubItems(), 1);
    EXPECT_TRUE(root->getSubItem(0)->isOpen());
    EXPECT_EQ(root->getSubItem(0)->getUniqueName(), "All Plugins");
    EXPECT_EQ(root->getSubItem(0)->getNumSubItems(), 4);

    click(page.getButton("Close"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(settings().getValue("pluginFolders64", "absent"), "");
    EXPECT_TRUE(namesInSetting(settings(), "plugins64").isEmpty());
    ASSERT_NE(settings().getXmlValue("plugins64"), nullptr);
    ASSERT_NE(settings().getXmlValue("selectedplugins64"), nullptr);

    closeBrowser();
    EXPECT_FALSE(fixture->controller->getPlayer()->isRecognitionSuspended());
}

// The lists come from the settings file, which anything can edit: lists nested past any real one are
// refused before the framework's parser recurses through them, and the browser starts empty.
TEST_F(PluginBrowserDisplay, ListsNestedPastTheBoundStartEmpty)
{
    const auto deep = juce::String::repeatedString("<KNOWNPLUGINS>", 30000) +
                      juce::String::repeatedString("</KNOWNPLUGINS>", 30000);
    settings().setValue("plugins64", deep);
    settings().setValue("selectedplugins64", deep);
    auto& page = openBrowser();
    EXPECT_EQ(page.getTable().getModel()->getNumRows(), 0);
}

TEST_F(PluginBrowserDisplay, ShowTogglesHideByFileAndCategoriesFilterByFormatAndKind)
{
    const auto shell = describe("Shell A", "/plugins/shell.so", 1, false);
    const auto shellB = describe("Shell B", "/plugins/shell.so", 2, false);
    const auto synth = describe("Synth", "/plugins/synth.so", 3, true);
    const auto unit = describe("Unit Synth", "AudioUnit:Synths/aumu,abcd,Quor", 4, true, "AudioUnit");
    const auto bass = describe("Bass Synth", "/plugins/bass.so", 5, true);
    settings().setValue("plugins64", xmlOf({shell, shellB, synth, unit, bass}));
    settings().setValue("selectedplugins64", xmlOf({shell, shellB, unit, bass}));
    settings().setValue("pluginFolders64", ";/opt/vst;;/opt/vst; ;/home/me/vst");

    auto& page = openBrowser();
    EXPECT_EQ(page.getScanFolders(), juce::StringArray({"/opt/vst", "/home/me/vst"}))
        << "blank and repeated folders are dropped";
    EXPECT_EQ(page.getHiddenPlugins(), std::set<juce::String>{"/plugins/synth.so"});

    struct Case
    {
        PluginBrowser::ModelIndex model;
        int rows;
    };
    for (const auto& c : {Case{PluginBrowser::allModel, 5}, Case{PluginBrowser::instrumentsModel, 3},
                          Case{PluginBrowser::effectsModel, 2}, Case{PluginBrowser::vstiModel, 2},
                          Case{PluginBrowser::vstModel, 2}})
        EXPECT_EQ(page.getModel(c.model).getNumRows(), c.rows) << "model " << (int)c.model;
    juce::StringArray rows;
    for (int row = 0; row < page.getModel(PluginBrowser::allModel).getNumRows(); ++row)
    {
        juce::PluginDescription d;
        page.getModel(PluginBrowser::allModel).getDescription(row, d);
        rows.add(d.name);
    }
    EXPECT_EQ(rows.joinIntoString("|"), "Bass Synth|Synth|Unit Synth|Shell A|Shell B")
        << "VST instruments, other instruments, then effects, each in alphabetical order";

    // Switching one toggle of a file off hides every plug-in of that file.
    page.getTable().updateContent();
    auto& all = page.getModel(PluginBrowser::allModel);
    auto* toggle = all.getToggle(shell);
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->getToggleState());
    click(toggle);
    EXPECT_EQ(page.getHiddenPlugins().count("/plugins/shell.so"), 1u);
    page.getTable().updateContent();
    EXPECT_FALSE(all.getToggle(shellB)->getToggleState()) << "after a redraw";

    // A double-click on a row turns its file's toggle back on.
    for (int row = 0; row < all.getNumRows(); ++row)
    {
        juce::PluginDescription d;
        all.getDescription(row, d);
        if (d.name == "Shell B")
            all.cellDoubleClicked(row, PluginListModel::nameColumn,
                                  juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &page, &page, {}, {}, {}, 2,
                                                   false));
    }
    EXPECT_EQ(page.getHiddenPlugins().count("/plugins/shell.so"), 0u);

    // The category labels switch the table's model.
    pumpFor(50); // the tree makes its item components when it lays itself out
    auto* vstiItem = page.getTree().getRootItem()->getSubItem(0)->getSubItem(2);
    auto* row = page.getTree().getItemComponent(vstiItem); // holds the item's own component
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->getNumChildComponents(), 1);
    auto* vstiLabel = dynamic_cast<ItemLabel*>(row->getChildComponent(0));
    ASSERT_NE(vstiLabel, nullptr);
    vstiLabel->select();
    EXPECT_EQ(page.getTable().getModel(), &page.getModel(PluginBrowser::vstiModel));
    EXPECT_EQ(vstiLabel->findColour(juce::Label::backgroundColourId), accentColour);

    click(page.getButton("Close"));
    EXPECT_EQ(namesInSetting(settings(), "selectedplugins64").joinIntoString("|"),
              "Bass Synth|Shell A|Shell B|Unit Synth")
        << "in the order of the known list";
    EXPECT_EQ(settings().getValue("pluginFolders64"), "/opt/vst;/home/me/vst");
}

// Debian's LSP, DPF and ZynAddSubFX plug-ins, and copies of each in a second folder, or in two others: in
// the table at its width, no two rows of different plug-ins, nor the rows of two copies, read alike.
TEST_F(PluginBrowserDisplay, EveryRowOfDebiansPluginsAndTheirCopiesReadsApart)
{
    if (!debiansPluginFolder.getChildFile("lsp-plugins").isDirectory())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";
    const auto scanned = describeEveryPluginIn(debiansPluginFolder);
    // No copies, copies in a folder of their own, and copies in a folder like the one they came from.
    const std::function<juce::String(const juce::File&)> copies[] = {
        [](const juce::File&) { return juce::String(); },
        [](const juce::File& file) { return "/home/me/.vst/" + file.getFileName(); },
        [&](const juce::File& file)
        {
            return "/opt/vst-copies/" + file.getRelativePathFrom(debiansPluginFolder);
        }};
    // Each case's copies: none, one of the kinds above, or two copies of each, one of either kind.
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}};
    for (int c = 0; c < (int)cases.size(); ++c)
    {
        SCOPED_TRACE(c);
        juce::KnownPluginList known;
        for (const auto& d : scanned)
        {
            known.addType(d);
            for (const int kind : cases[(size_t)c])
            {
                auto copy = d;
                copy.fileOrIdentifier = copies[kind](juce::File(d.fileOrIdentifier));
                if (copy.fileOrIdentifier.isNotEmpty())
                    known.addType(copy);
            }
        }
        settings().setValue("plugins64", known.createXml()->toString());
        settings().removeValue("selectedplugins64");
        auto& page = openBrowser();
        auto& table = page.getTable();
        auto& model = page.getModel(PluginBrowser::allModel);
        ASSERT_EQ(model.getNumRows(), known.getNumTypes());
        const int width = table.getHeader().getColumnWidth(PluginListModel::nameColumn);
        std::map<juce::String, juce::String> wholeOfShown;
        int compressorRow = 0;
        for (int row = 0; row < model.getNumRows(); ++row)
        {
            const auto whole = model.getNameText(row), shown = model.getShownNameText(row, width);
            const auto [it, isNew] = wholeOfShown.emplace(shown, whole);
            EXPECT_TRUE(isNew) << shown << " stands for " << it->second << " and " << whole;
            if (whole.startsWith("Sidechain Multiband Compressor") && compressorRow == 0)
                compressorRow = row;
        }
        // Seen where the longest names are.
        table.updateContent();
        table.scrollToEnsureRowIsOnscreen(compressorRow + 20);
        const auto suffix = "copies-" + juce::String(c);
        writeSnapshot(snapshot(*window), "-" + suffix);
        writeSnapshot(snapshot(*window, 2.0f), "-" + suffix + "@2x");
        closeBrowser();
    }
}

TEST_F(PluginBrowserDisplay, EmptySelectionHidesEverythingAndClearEmptiesTheLists)
{
    settings().setValue("plugins64", xmlOf({describe("Echo", "/p/echo.so", 1, false)}));
    settings().setValue("selectedplugins64", xmlOf({}));
    auto& page = openBrowser();
    EXPECT_EQ(page.getHiddenPlugins().count("/p/echo.so"), 1u);

    click(page.getButton("Clear"));
    auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(alertTextOf(*dialogs[0]), "Are you sure you want to clear the plugins?");
    click(dialogs[0]->getButton(0));
    EXPECT_EQ(page.getTable().getModel()->getNumRows(), 0);
    EXPECT_TRUE(namesInSetting(settings(), "plugins64").isEmpty()) << "written at once";
    EXPECT_EQ(page.getHiddenPlugins().size(), 1u) << "the hidden set is kept";
}

TEST_F(PluginBrowserDisplay, FolderEditorKeepsOneOfEachFolderAndOnlyAChangeStartsAScan)
{
    const ScopedVariable vstPath("VST_PATH", scratch.folder.getFullPathName());
    auto& page = openBrowser();

    click(page.getButton("Manage Folders"));
    auto* editor = page.getFolderManager();
    ASSERT_NE(editor, nullptr);
    writeSnapshot(snapshot(*window), "-editor");
    // It says which folders are scanned whatever its list holds; with nothing chosen nothing can go.
    EXPECT_TRUE(editor->getNote().getText().contains("default plug-in folders are always scanned"));
    EXPECT_TRUE(editor->getDefaultFolderList().getText().contains(scratch.folder.getFullPathName()));
    EXPECT_FALSE(editor->getRemoveButton()->isEnabled());
    click(editor->getCancelButton());
    EXPECT_EQ(page.getFolderManager(), nullptr);
    pumpFor(50);
    EXPECT_EQ(page.getScanDialog(), nullptr) << "nothing changed, nothing scanned";

    click(page.getButton("Manage Folders"));
    editor = page.getFolderManager();
    editor->chooseFolder = [&](FileDialog::Answer answer)
    {
        answer(extra.folder);
    };
    click(editor->getAddButton());
    click(editor->getAddButton());
    EXPECT_EQ(editor->getWorkingCopy(), juce::StringArray({extra.folder.getFullPathName()}));
    EXPECT_TRUE(page.getScanFolders().isEmpty()) << "a working copy until Save";
    click(editor->getSaveButton());
    EXPECT_EQ(page.getScanFolders(), juce::StringArray({extra.folder.getFullPathName()}));
    EXPECT_EQ(settings().getValue("pluginFolders64"), extra.folder.getFullPathName());
    ASSERT_TRUE(pumpUntil([&] { return page.getScanDialog() != nullptr; }, 2000))
        << "a changed list is scanned";
    ASSERT_TRUE(waitForDialog(page.getScanDialog()));

    click(page.getButton("Manage Folders"));
    editor = page.getFolderManager();
    editor->getList().selectRow(0);
    EXPECT_TRUE(editor->getRemoveButton()->isEnabled());
    click(editor->getRemoveButton());
    EXPECT_TRUE(editor->getWorkingCopy().isEmpty());
    EXPECT_FALSE(editor->getRemoveButton()->isEnabled());
    click(editor->getSaveButton());
    EXPECT_EQ(settings().getValue("pluginFolders64"), "");
}

// The desktop's chooser is watched from the message thread, and the page or the folder editor that opened it
// may go before it answers (the user leaves the page while the chooser shows no window): the chooser is
// closed and the user told so over the window, its answer reaches nobody, and the program goes on.
TEST_F(PluginBrowserDisplay, APageThatGoesWhileItsChooserIsOpenClosesItAndSaysSo)
{
    const juce::String closed =
        "The desktop's file chooser (zenity) was closed, as the page or dialog it was "
        "opened from was closed.";
    const StandInDialogs choosers;
    choosers.install("zenity");
    choosers.answerWith(extra.folder.getFullPathName() + "\n");
    auto& page = openBrowser();

    click(page.getButton("Manage Folders"));
    auto* editor = page.getFolderManager();
    ASSERT_NE(editor, nullptr);
    click(editor->getAddButton());
    ASSERT_TRUE(pumpUntil([&] { return choosers.hasStarted(); }, 20000));
    EXPECT_TRUE(FileDialog::isOpen()) << "the click has returned with the chooser open";
    // What the editor's Cancel does; a click on it waits for the chooser, and a host may close the editor.
    editor->buttonClicked(editor->getCancelButton());
    EXPECT_EQ(page.getFolderManager(), nullptr);
    ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    EXPECT_TRUE(pumpUntil([&] { return !choosers.isRunning(); }, 20000)) << "the chooser runs on";
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 1; }, 10000)) << "nothing was told";
    EXPECT_EQ(titleOf(*dialogsOn(*content)[0]), "File Chooser");
    EXPECT_EQ(alertTextOf(*dialogsOn(*content)[0]), closed);
    writeSnapshot(snapshot(*window), "-chooserclosed");
    writeSnapshot(snapshot(*window, 2.0f), "-chooserclosed@2x");
    click(dialogsOn(*content)[0]->getButton(0));
    EXPECT_TRUE(page.getScanFolders().isEmpty());

    choosers.reset();
    choosers.answerWith(fixturePlugin("fx_effect") + "\n");
    click(page.getButton("Add File"));
    ASSERT_TRUE(pumpUntil([&] { return choosers.hasStarted(); }, 20000));
    EXPECT_TRUE(FileDialog::isOpen());
    closeBrowser();
    ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 1; }, 10000)) << "nothing was told";
    EXPECT_EQ(alertTextOf(*dialogsOn(*content)[0]), closed);
    click(dialogsOn(*content)[0]->getButton(0));

    // The next page's chooser answers it.
    auto& next = openBrowser();
    choosers.reset();
    click(next.getButton("Add File"));
    ASSERT_TRUE(pumpUntil([&] { return choosers.hasStarted(); }, 20000));
    choosers.release();
    ASSERT_TRUE(pumpUntil([&] { return next.getAddDialog() != nullptr; }, 20000));
    ASSERT_TRUE(waitForDialog(next.getAddDialog()));
    EXPECT_EQ(namesOf(next.getKnownPlugins()), juce::StringArray({"TN Test Effect"}));
}

// Add File and Add Folder with a chooser that cannot start (its libraries missing, as the system's loader
// says) each tell it in an "Error" box over the page, where the click did nothing before.
TEST_F(PluginBrowserDisplay, AChooserThatCannotStartIsToldAtAddFileAndAddFolder)
{
    const StandInDialogs choosers;
    const juce::String said = "zenity: error while loading shared libraries: libgtk-3.so.0: cannot open "
                              "shared object file: No such file or directory";
    choosers.installScript("zenity", "echo '" + said + "' >&2; exit 127");
    auto& page = openBrowser();
    click(page.getButton("Manage Folders"));
    auto* editor = page.getFolderManager();
    ASSERT_NE(editor, nullptr);
    const auto before = dialogsOn(*content).size();
    for (juce::Button* button :
         std::initializer_list<juce::Button*>{page.getButton("Add File"), editor->getAddButton()})
    {
        SCOPED_TRACE(button->getButtonText().toStdString());
        click(button);
        ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == before + 1; }, 20000));
        auto* box = dialogsOn(*content).back();
        EXPECT_EQ(titleOf(*box), "Error");
        EXPECT_EQ(
            alertTextOf(*box),
            "The desktop's file chooser (zenity) gave no answer: it ended with exit code 127, saying \"" +
                said + "\".");
        writeSnapshot(snapshot(*window), "-chooserbroken");
        writeSnapshot(snapshot(*window, 2.0f), "-chooserbroken@2x");
        click(box->getButton(0));
        ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == before; }, 10000));
    }
}

// A chooser that has shown no window for the limit of its own time is told over the page, in a box that
// calls nothing an error, as nothing failed; it stays open. Its end without ever showing a window, with
// the code of a cancel, is no cancel of the user's, and is told.
TEST_F(PluginBrowserDisplay, AChooserSlowToOpenIsToldAndStaysOpen)
{
    const StandInDialogs choosers;
    choosers.install("zenity"); // shows no window
    auto& page = openBrowser();
    const auto before = dialogsOn(*content).size();
    click(page.getButton("Add File"));
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == before + 1; },
                          FileDialog::showWithinMs + 30000));
    auto* box = dialogsOn(*content).back();
    EXPECT_EQ(titleOf(*box), "File Chooser");
    EXPECT_EQ(alertTextOf(*box), "The desktop's file chooser (zenity) did not open within 10 seconds. If it "
                                 "opens later, what you choose there is still taken, as long as the page or "
                                 "dialog you opened it from stays open.");
    writeSnapshot(snapshot(*window), "-chooserslow");
    writeSnapshot(snapshot(*window, 2.0f), "-chooserslow@2x");
    click(box->getButton(0));
    EXPECT_TRUE(FileDialog::isOpen());
    choosers.release(); // with no answer: exit code 1
    ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 20000));
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == before + 1; }, 10000));
    EXPECT_EQ(titleOf(*dialogsOn(*content).back()), "Error");
    EXPECT_EQ(alertTextOf(*dialogsOn(*content).back()),
              "The desktop's file chooser (zenity) gave no answer: it ended with exit code 1.");
}

// A chooser that never shows a window (a hung desktop's) does not stand in the way of every later one: asked
// for again, the box that says it shows no window offers to close it and open a new one, whose answer is
// taken; "Wait" leaves it open.
TEST_F(PluginBrowserDisplay, AChooserThatShowsNoWindowIsReplacedFromTheBox)
{
    const StandInDialogs choosers;
    choosers.install("zenity"); // shows no window
    auto& page = openBrowser();
    click(page.getButton("Add File"));
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 1; }, FileDialog::showWithinMs + 30000));
    click(dialogsOn(*content)[0]->getButton(0));
    const auto hung = choosers.processId();
    const auto askAgain = [&]
    {
        click(page.getButton("Add File"));
        return pumpUntil([&] { return dialogsOn(*content).size() == 1; }, 20000);
    };

    ASSERT_TRUE(askAgain());
    auto* box = dialogsOn(*content)[0];
    EXPECT_EQ(titleOf(*box), "File Chooser");
    EXPECT_EQ(alertTextOf(*box),
              "The desktop's file chooser (zenity) is open already but shows no window. What "
              "you choose there is taken when it shows one. Open New closes it and opens a "
              "new one.");
    ASSERT_NE(box->getButton(1), nullptr);
    EXPECT_EQ(box->getButton(0)->getButtonText(), "Open New");
    EXPECT_EQ(box->getButton(1)->getButtonText(), "Wait");
    writeSnapshot(snapshot(*window), "-choosernowindow");
    writeSnapshot(snapshot(*window, 2.0f), "-choosernowindow@2x");
    click(box->getButton(1));
    EXPECT_TRUE(dialogsOn(*content).empty());
    EXPECT_TRUE(choosers.isRunning()) << "Wait closed the chooser";

    ASSERT_TRUE(askAgain());
    choosers.reset();
    choosers.answerWith(fixturePlugin("fx_effect") + "\n");
    click(dialogsOn(*content)[0]->getButton(0));
    EXPECT_TRUE(pumpUntil([&] { return kill(hung, 0) != 0; }, 20000)) << "the hung chooser runs on";
    ASSERT_TRUE(pumpUntil([&] { return choosers.hasStarted(); }, 20000)) << "no new chooser";
    EXPECT_NE(choosers.processId(), hung);
    choosers.release();
    ASSERT_TRUE(pumpUntil([&] { return page.getAddDialog() != nullptr; }, 20000));
    ASSERT_TRUE(waitForDialog(page.getAddDialog()));
    EXPECT_EQ(namesOf(page.getKnownPlugins()), juce::StringArray({"TN Test Effect"}));
}

// The box that says the chooser open already shows no window goes the moment that is untrue: as the chooser
// shows its window at last (after the slow notice and a second Add File), and as it answers without ever
// showing one. Its choice is added, and its default, Open New, is never there to start a second chooser
// for a choice already made.
TEST_F(PluginBrowserDisplay, TheBoxThatSaysTheChooserShowsNoWindowGoesOnceItShowsOneOrAnswers)
{
    const juce::String showsNoWindow =
        "The desktop's file chooser (zenity) is open already but shows no window.";
    for (const bool showsWindow : {true, false})
    {
        SCOPED_TRACE(showsWindow ? "its window shown late" : "answered with no window");
        const StandInDialogs choosers;
        choosers.install("zenity"); // shows no window until it is told to
        choosers.answerWith(fixturePlugin("fx_effect") + "\n");
        auto& page = openBrowser();
        click(page.getButton("Add File"));
        ASSERT_TRUE(
            pumpUntil([&] { return dialogsOn(*content).size() == 1; }, FileDialog::showWithinMs + 30000))
            << "no slow notice";
        click(dialogsOn(*content)[0]->getButton(0));
        click(page.getButton("Add File"));
        ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 1; }, 20000));
        ASSERT_TRUE(alertTextOf(*dialogsOn(*content)[0]).startsWith(showsNoWindow));
        const auto chooser = choosers.processId();

        if (showsWindow)
        {
            choosers.showWindow();
            ASSERT_TRUE(pumpUntil([&] { return choosers.windowId() != 0; }, 20000));
            EXPECT_TRUE(pumpUntil([&] { return dialogsOn(*content).empty(); }, 10000))
                << "the box stayed over the page with the chooser's window on screen";
        }
        choosers.reset(); // a chooser started from now on would be a second one
        choosers.release();
        ASSERT_TRUE(pumpUntil([&] { return page.getAddDialog() != nullptr; }, 20000));
        for (auto* box : dialogsOn(*content))
            if (alertTextOf(*box).startsWith(showsNoWindow))
            {
                ADD_FAILURE() << "the box stayed over the page after the chooser answered";
                click(box->getButton(0)); // Open New, as Return would
            }
        ASSERT_TRUE(waitForDialog(page.getAddDialog()));
        pumpFor(300);
        EXPECT_FALSE(choosers.hasStarted()) << "a second chooser was started";
        EXPECT_FALSE(FileDialog::isOpen());
        EXPECT_EQ(kill(chooser, 0), -1) << "the chooser runs on";
        EXPECT_EQ(namesOf(page.getKnownPlugins()), juce::StringArray({"TN Test Effect"}));
        closeBrowser();
        settings().removeValue("plugins64");
    }
}

// The notice that the chooser did not open in time goes the moment it does (its words were of a chooser that
// might still come), and as the chooser answers without ever showing a window, before its choice is added.
TEST_F(PluginBrowserDisplay, TheSlowNoticeGoesOnceTheChooserShowsItsWindowOrAnswers)
{
    const juce::String slow = "The desktop's file chooser (zenity) did not open within";
    const auto noticeOnPage = [&]
    {
        for (auto* box : dialogsOn(*content))
            if (alertTextOf(*box).startsWith(slow))
                return true;
        return false;
    };
    for (const bool showsWindow : {true, false})
    {
        SCOPED_TRACE(showsWindow ? "its window shown late" : "answered with no window");
        const StandInDialogs choosers;
        choosers.install("zenity"); // shows no window until it is told to
        choosers.answerWith(fixturePlugin("fx_effect") + "\n");
        auto& page = openBrowser();
        click(page.getButton("Add File"));
        ASSERT_TRUE(pumpUntil(noticeOnPage, FileDialog::showWithinMs + 30000)) << "no slow notice";
        if (showsWindow)
        {
            choosers.showWindow();
            ASSERT_TRUE(pumpUntil([&] { return choosers.windowId() != 0; }, 20000));
            EXPECT_TRUE(pumpUntil([&] { return !noticeOnPage(); }, 10000))
                << "the notice stayed over the page with the chooser's window on screen";
        }
        choosers.release();
        ASSERT_TRUE(pumpUntil([&] { return page.getAddDialog() != nullptr; }, 20000));
        EXPECT_FALSE(noticeOnPage()) << "the notice stayed over the page after the chooser answered";
        ASSERT_TRUE(waitForDialog(page.getAddDialog()));
        EXPECT_EQ(namesOf(page.getKnownPlugins()), juce::StringArray({"TN Test Effect"}));
        closeBrowser();
        settings().removeValue("plugins64");
    }
}

// Open New in the box that says the chooser shows no window closes the chooser only where that is still
// true as it is pressed: a chooser that answered after the last look at it (the box had not gone yet) has
// its choice added, and no second chooser is started.
TEST_F(PluginBrowserDisplay, OpenNewPressedAsTheChooserAnswersTakesTheAnswerAndOpensNoOther)
{
    const StandInDialogs choosers;
    choosers.install("zenity");
    choosers.showWindow();
    choosers.answerWith(fixturePlugin("fx_effect") + "\n");
    auto& page = openBrowser();
    click(page.getButton("Add File"));
    ASSERT_TRUE(pumpUntil([&] { return choosers.windowId() != 0; }, 20000));
    pumpFor(300);                                        // the chooser's window is found
    choosers.folder.getChildFile("window").deleteFile(); // and hidden: asked for again, it shows none
    pumpFor(300);
    click(page.getButton("Add File"));
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 1; }, 20000));
    auto* box = dialogsOn(*content)[0];
    ASSERT_EQ(box->getButton(0)->getButtonText(), "Open New");

    // The chooser answers and ends while the program has not looked at it since.
    const auto chooser = choosers.processId();
    choosers.reset();
    choosers.release();
    // Waited for without running the message loop, which would look.
    ASSERT_TRUE(waitFor(
        [&]
        {
            const auto stat = juce::File("/proc/" + juce::String(chooser) + "/stat").loadFileAsString();
            return stat.fromLastOccurrenceOf(")", false, false).trimStart().startsWith("Z");
        },
        20000))
        << "the chooser did not end";
    box->buttonClicked(box->getButton(0)); // Open New, pressed before the next look

    ASSERT_TRUE(pumpUntil([&] { return page.getAddDialog() != nullptr; }, 20000)) << "the choice was lost";
    ASSERT_TRUE(waitForDialog(page.getAddDialog()));
    EXPECT_EQ(namesOf(page.getKnownPlugins()), juce::StringArray({"TN Test Effect"}));
    EXPECT_FALSE(choosers.hasStarted()) << "a second chooser was started";
    EXPECT_FALSE(FileDialog::isOpen());
}

// A chosen folder is added whole, a line break in its name too, or refused with the reason: never the folder
// the first line of its name names, never one that is not there, never one the stored list cannot keep.
TEST_F(PluginBrowserDisplay, AChosenFolderIsAddedWholeOrRefusedWithTheReason)
{
    const StandInDialogs choosers;
    const auto whole = extra.folder.getChildFile("My\nPlugins"), firstLine = extra.folder.getChildFile("My");
    const auto kept = extra.folder.getChildFile("a;b");
    for (const auto& folder : {whole, firstLine, kept})
        ASSERT_TRUE(folder.createDirectory());
    auto& page = openBrowser();
    click(page.getButton("Manage Folders"));
    auto* editor = page.getFolderManager();
    ASSERT_NE(editor, nullptr);
    const auto lastDialog = [this]
    {
        return dialogsOn(*content).back();
    };

    // The desktop's chooser names the folder with the line break in its name, then one that is not there.
    choosers.installScript("zenity", "printf '%s\\n' '" + whole.getFullPathName() + "'");
    click(editor->getAddButton());
    ASSERT_TRUE(pumpUntil([] { return !FileDialog::isOpen(); }, 20000));
    EXPECT_EQ(editor->getWorkingCopy(), juce::StringArray({whole.getFullPathName()}));
    EXPECT_EQ(dialogsOn(*content).size(), 1u) << "only the folder editor";

    const auto gone = extra.folder.getChildFile("gone");
    choosers.installScript("zenity", "printf '%s\\n' '" + gone.getFullPathName() + "'");
    click(editor->getAddButton());
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 2; }, 20000));
    EXPECT_EQ(titleOf(*lastDialog()), "Error");
    EXPECT_EQ(alertTextOf(*lastDialog()),
              "\"" + gone.getFullPathName() + "\" cannot be taken: no such folder exists.");
    click(lastDialog()->getButton(0));

    // A file where a folder is asked for is told as a file.
    const auto file = extra.folder.getChildFile("a.so");
    ASSERT_TRUE(file.create());
    choosers.installScript("zenity", "printf '%s\\n' '" + file.getFullPathName() + "'");
    click(editor->getAddButton());
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 2; }, 20000));
    EXPECT_EQ(alertTextOf(*lastDialog()),
              "\"" + file.getFullPathName() + "\" cannot be taken: it is a file, not a folder.");
    writeSnapshot(snapshot(*window), "-fileasfolder");
    writeSnapshot(snapshot(*window, 2.0f), "-fileasfolder@2x");
    click(lastDialog()->getButton(0));

    // A name that is not UTF-8 text, its two bytes shown marked.
    choosers.installScript("zenity", "printf '%s/\\377\\376\\n' '" + extra.folder.getFullPathName() + "'");
    click(editor->getAddButton());
    ASSERT_TRUE(pumpUntil([&] { return dialogsOn(*content).size() == 2; }, 20000));
    EXPECT_EQ(alertTextOf(*lastDialog()),
              "\"" + extra.folder.getFullPathName() + "/" +
                  juce::String(juce::CharPointer_UTF8("\xef\xbf\xbd\xef\xbf\xbd")) +
                  "\" cannot be taken: its name is not UTF-8 text.");
    writeSnapshot(snapshot(*window), "-notutf8");
    writeSnapshot(snapshot(*window, 2.0f), "-notutf8@2x");
    click(lastDialog()->getButton(0));

    // The same said of a folder handed to the editor by another way.
    struct Case
    {
        juce::File folder;
        juce::String why;
    };
    const Case cases[] = {
        {gone, "no such folder exists."},
        {file, "it is a file, not a folder."},
        {kept, "the list cannot keep a name with \";\" in it."},
    };
    for (const auto& c : cases)
    {
        editor->chooseFolder = [&](FileDialog::Answer answer)
        {
            answer(c.folder);
        };
        click(editor->getAddButton());
        ASSERT_EQ(dialogsOn(*content).size(), 2u) << c.folder.getFullPathName();
        EXPECT_EQ(alertTextOf(*lastDialog()),
                  "\"" + c.folder.getFullPathName() + "\" cannot be added: " + c.why);
        writeSnapshot(snapshot(*window), "-folderrefused");
        writeSnapshot(snapshot(*window, 2.0f), "-folderrefused@2x");
        click(lastDialog()->getButton(0));
    }
    EXPECT_EQ(editor->getWorkingCopy(), juce::StringArray({whole.getFullPathName()}));
}

// The scan of the default folder (VST_PATH) and an extra folder, with good, failing, crashing and hanging
// plug-ins and two of Debian's dpf plug-ins.
TEST_F(PluginBrowserDisplay, FolderScanListsTheGoodPluginsAndFlagsTheRest)
{
    const ScopedVariable vstPath("VST_PATH", scratch.folder.getFullPathName());
    scratch.copyFixture("fx_effect", "fx_effect.so");
    scratch.copyFixture("fx_crash", "fx_crash.so");
    scratch.copyFixture("fx_hang", "fx_hang.so");
    extra.copyFixture("fx_synth", "fx_synth.so");
    // A library that is no plug-in, as a set of plug-ins' shared code is, and under a long name a plug-in
    // that fails to load because a library it needs is missing.
    extra.copyFixture("fx_noentry", "lsp-plugins-vst2-1.2.5.so");
    extra.copyFixture("fx_needslib", failingName);
    const bool withDpf = juce::File(dpfPlugin("Kars")).existsAsFile();
    if (withDpf)
        for (const char* name : {"Kars", "MVerb"})
            juce::File(dpfPlugin(name))
                .createSymbolicLink(extra.folder.getChildFile(juce::String(name) + "-vst.so"), false);
    settings().setValue("pluginFolders64", extra.folder.getFullPathName());

    auto& page = openBrowser();
    click(page.getButton("Scan"));
    auto* scan = page.getScanDialog();
    ASSERT_NE(scan, nullptr);
    auto* alert = dynamic_cast<TNAlertWindowImplementation*>(scan->getAlertWindow());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(titleOf(*alert), "Searching...");
    // The dialog keeps its width from its first text on, whatever file it names; a long name is cut short on
    // its one line.
    std::set<std::pair<int, int>> widths; // of the box and of its text's area
    int overflows = 0;
    bool longNameSeen = false;
    const auto look = [&]
    {
        widths.insert({alert->getBox()->getWidth(), alert->getAlert()->getWidth()});
        const auto& text = *alert->getAlert();
        overflows += text.getLayout().getNumLines() == 1 &&
                             text.getLayout().getWidth() <= (float)text.getWidth() - 30.0f
                         ? 0
                         : 1;
        if (!longNameSeen && text.getMessage().contains("a-synthesizer"))
        {
            longNameSeen = true;
            writeSnapshot(snapshot(*window), "-scanning-long-name");
            writeSnapshot(snapshot(*window, 2.0f), "-scanning-long-name@2x");
        }
    };
    // The hanging plug-in holds the scan for its ten seconds: time to see the progress.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            look();
            return alert->getAlert()->getMessage().startsWith("Scanning ");
        },
        20000));
    writeSnapshot(snapshot(*window), "-scanning");
    writeSnapshot(snapshot(*window, 2.0f), "-scanning@2x");
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            if (scan->getAlertWindow() == nullptr)
                return true;
            look();
            return false;
        },
        60000));
    EXPECT_EQ(widths.size(), 1u) << "the dialog changed its width with its texts";
    EXPECT_EQ(overflows, 0) << "a name ran past its line";

    juce::StringArray expected{"TN Test Effect", "TN Test Synth"};
    if (withDpf)
        expected.addArray({"Kars", "MVerb"});
    auto found = namesOf(page.getKnownPlugins());
    found.sort(true);
    expected.sort(true);
    EXPECT_EQ(found, expected);
    const auto path = [](const ScratchFolder& in, const char* name)
    {
        return in.folder.getChildFile(name).getFullPathName();
    };
    EXPECT_EQ(page.getFailedFiles().joinIntoString("|"), path(extra, failingName));
    EXPECT_EQ(page.getCrashedFiles().joinIntoString("|"),
              path(scratch, "fx_crash.so") + "|" + path(scratch, "fx_hang.so"));

    const auto log = fixture->logLines();
    ASSERT_TRUE(log.contains("Failed plugins:"));
    EXPECT_EQ(log[log.indexOf("Failed plugins:") + 1],
              " - " + extra.folder.getChildFile(failingName).getFullPathName());
    EXPECT_FALSE(log.joinIntoString("\n").contains("lsp-plugins-vst2"));
    EXPECT_TRUE(log.contains("Crashed plugins:"));

    const auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(titleOf(*dialogs[0]), "Failed to load the following plugins");
    auto* failedList = dynamic_cast<FailedPluginsComponent*>(dialogs[0]->getContent());
    ASSERT_NE(failedList, nullptr);
    EXPECT_EQ(failedList->getList().getModel()->getNumRows(), 3) << "the failed file, then the crashed ones";
    EXPECT_EQ(failedList->getList().getSelectedRow(), 0);
    auto image = snapshot(*window);
    writeSnapshot(image, "-failed");
    writeSnapshot(snapshot(*window, 2.0f), "-failed@2x");
    // The file, and why as the loader said it.
    EXPECT_EQ(
        failedList->getExplanation().getText(),
        juce::String(failingName) +
            ": Failed to load or Unsupported plugin format or not 64-bit: libtn_absent.so.1: cannot open "
            "shared object file: No such file or directory");
    EXPECT_TRUE(drawsWholeText(failedList->getExplanation())) << "the reason is cut short";
    // A file name is shown in its own case: the explanation's face draws a small letter unlike its capital.
    const auto letterBounds = [font = failedList->getExplanation().getFont()](const juce::String& letter)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, letter, 0.0f, 0.0f);
        return glyphs.getBoundingBox(0, -1, true);
    };
    EXPECT_NE(letterBounds("a"), letterBounds("A"));
    // The plug-in that hung is told as such; the one that crashed as crashed.
    const struct
    {
        int row;
        juce::String explanation, snapshotName;
    } crashedRows[] = {
        {1, "fx_crash.so: Crashed when opening", "-failed-crashed"},
        {2, "fx_hang.so: Hung when opening: it did not answer within 10 s and was ended", "-failed-hung"},
    };
    for (const auto& row : crashedRows)
    {
        failedList->getList().selectRow(row.row);
        snapshot(*window); // the row's paint tells the label, which shows it at its next paint
        writeSnapshot(snapshot(*window), row.snapshotName);
        writeSnapshot(snapshot(*window, 2.0f), row.snapshotName + "@2x");
        EXPECT_EQ(failedList->getExplanation().getText(), row.explanation);
    }

    auto persisted = namesInSetting(settings(), "plugins64");
    persisted.sort(true);
    EXPECT_EQ(persisted, expected) << "the lists are saved at the end of the scan";
    click(&failedList->getCloseButton());
    EXPECT_TRUE(dialogsOn(*content).empty());
    page.getTable().updateContent();
    writeSnapshot(snapshot(*window), "-browser");
}

TEST_F(PluginBrowserDisplay, CancelMidScanEndsTheChildAndKeepsTheLists)
{
    const ScopedVariable vstPath("VST_PATH", scratch.folder.getFullPathName());
    scratch.copyFixture("fx_hang", "a_hang.so");
    scratch.copyFixture("fx_effect", "b_effect.so");
    settings().setValue("plugins64", xmlOf({describe("Echo", "/p/echo.so", 1, false)}));

    auto& page = openBrowser();
    click(page.getButton("Scan"));
    auto* scan = page.getScanDialog();
    ASSERT_TRUE(pumpUntil([this] { return hasValidationChild(); }, 20000));
    pumpFor(300);
    auto* alert = dynamic_cast<DialogOverlayComponent*>(scan->getAlertWindow()->getComponent());
    ASSERT_NE(alert, nullptr);
    settings().removeValue("plugins64");
    click(alert->getButton(0)); // Cancel
    EXPECT_EQ(scan->getAlertWindow(), nullptr);
    EXPECT_TRUE(page.shouldCancel());
    EXPECT_EQ(namesInSetting(settings(), "plugins64"), juce::StringArray({"Echo"})) << "saved at once";

    const auto cancelled = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(pumpUntil([this] { return !hasValidationChild(); }, 5000))
        << "the child is ended, not waited out";
    EXPECT_LT(juce::Time::getMillisecondCounter() - cancelled, 5000u);
    ASSERT_TRUE(pumpUntil([&] { return !scan->isThreadRunning(); }, 5000));
    pumpFor(200);
    EXPECT_EQ(namesOf(page.getKnownPlugins()), juce::StringArray({"Echo"}))
        << "nothing of the cancelled scan";
    EXPECT_TRUE(dialogsOn(*content).empty()) << "a cancel shows nothing";
}

TEST_F(PluginBrowserDisplay, AddingASingleFile)
{
    auto& page = openBrowser();
    bool asked = false;
    page.choosePluginFile = [&](FileDialog::Answer answer)
    {
        asked = true;
        answer({});
    };
    click(page.getButton("Add File"));
    EXPECT_TRUE(asked);
    EXPECT_EQ(page.getAddDialog(), nullptr) << "the chooser was cancelled: nothing happens";

    page.choosePluginFile = [](FileDialog::Answer answer)
    {
        answer(juce::File(fixturePlugin("fx_effect")));
    };
    click(page.getButton("Add File"));
    auto* add = page.getAddDialog();
    ASSERT_NE(add, nullptr);
    auto* alert = dynamic_cast<TNAlertWindowImplementation*>(add->getAlertWindow());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(titleOf(*alert), "Adding plugin");
    EXPECT_EQ(alert->getAlert()->getMessage(), "Verifying plugin...");
    writeSnapshot(snapshot(*window), "-adding");
    ASSERT_TRUE(waitForDialog(add));
    EXPECT_EQ(namesOf(page.getKnownPlugins()), juce::StringArray({"TN Test Effect"}));
    EXPECT_EQ(page.getTable().getModel()->getNumRows(), 1);
    EXPECT_TRUE(dialogsOn(*content).empty()) << "no message for a good plug-in";
    EXPECT_EQ(namesInSetting(settings(), "selectedplugins64"), juce::StringArray({"TN Test Effect"}));

    page.choosePluginFile = [](FileDialog::Answer answer)
    {
        answer(juce::File(fixturePlugin("fx_crash")));
    };
    click(page.getButton("Add File"));
    ASSERT_TRUE(waitForDialog(page.getAddDialog()));
    const auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(titleOf(*dialogs[0]), "Error");
    EXPECT_EQ(alertTextOf(*dialogs[0]), "Plugin \"fx_crash.so\" crashed when opening");
    EXPECT_EQ(page.getKnownPlugins().getNumTypes(), 1);
}

TEST_F(PluginBrowserDisplay, AFileThatFailsToLoadIsNamedWithTheReason)
{
    auto& page = openBrowser();
    page.choosePluginFile = [](FileDialog::Answer answer)
    {
        answer(juce::File(fixturePlugin("fx_needslib")));
    };
    click(page.getButton("Add File"));
    ASSERT_TRUE(waitForDialog(page.getAddDialog()));
    const auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(titleOf(*dialogs[0]), "Error");
    EXPECT_EQ(alertTextOf(*dialogs[0]), "Failed to load plugin \"fx_needslib.so\": libtn_absent.so.1: cannot "
                                        "open shared object file: No such file or directory");
    writeSnapshot(snapshot(*window), "-addfailed");
    writeSnapshot(snapshot(*window, 2.0f), "-addfailed@2x");
    EXPECT_EQ(page.getKnownPlugins().getNumTypes(), 0);
}

TEST_F(PluginBrowserDisplay, InvalidHelperIsReportedAfterTheScan)
{
    auto& page = openBrowser();
    page.setDefaultHelperExecutable("/bin/true");
    click(page.getButton("Scan"));
    ASSERT_TRUE(waitForDialog(page.getScanDialog()));
    const auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    // How the helper failed, for a user's report.
    EXPECT_TRUE(
        alertTextOf(*dialogs[0]).startsWith("Invalid Executable: /bin/true printed nothing in place of"))
        << alertTextOf(*dialogs[0]);
    EXPECT_TRUE(alertTextOf(*dialogs[0]).endsWith("and ended with exit code 0")) << alertTextOf(*dialogs[0]);
}

TEST_F(PluginBrowserDisplay, HelpShowsThePluginManagerPages)
{
    auto& page = openBrowser();
    page.showHelp();
    auto* help = currentHelpOverlay(content.get());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getPages(), (std::vector<int>{49, 48, 47}));
    EXPECT_EQ(help->getShownPage().title, "Options");
    ASSERT_NE(help->getTextBox(), nullptr) << "page 49 points at the buttons";
    juce::Component *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(findHelpTarget(49, content.get(), a, b, c));
    EXPECT_EQ(a, page.getButton("Clear"));
    EXPECT_EQ(b, page.getButton("Add File"));
    ASSERT_TRUE(findHelpTarget(47, content.get(), a, b, c));
    EXPECT_EQ(a, &page.getTree());
    ASSERT_TRUE(findHelpTarget(48, content.get(), a, b, c));
    EXPECT_EQ(a, &page.getTable());
    writeSnapshot(snapshot(*window), "-help");
    closeHelpOverlay(content.get());
}

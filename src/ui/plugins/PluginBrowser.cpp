/*
 * Runs the page that lists known plug-ins. The constructor builds five list models over four
 * per-format, per-kind lists, a table, and a category tree whose labels switch the table's model;
 * loadLists then fills everything from global settings. Scans and single-file additions first go
 * through withHelper, which finds a validating program and then starts a worker dialog. When a
 * worker ends, endScan or endAdd merge its found list into knownPlugins, saveLists writes the
 * settings, and refreshLists sorts and splits the lists the models show. cancelRequested is the
 * flag the workers poll: button handlers reset it before a run, and a cancel or the destructor
 * sets it.
 */
#include "ui/plugins/PluginBrowser.h"

#include "app/TonverraInterface.h"
#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "hosting/WordSize.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "ui/dialogs/ChooseFile.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/help/HelpOverlay.h"
#include "ui/plugins/FailedPluginsComponent.h"
#include "ui/plugins/PluginFolderManager.h"
#include "ui/plugins/PluginScanDialog.h"
#include "ui/plugins/StandaloneCheck.h"
#include "ui/toolkit/TNHeaderComponent.h"

namespace
{
// Removes blank entries and repeats (the first stays).
juce::StringArray cleaned(juce::StringArray entries)
{
    // Trimming is used only for the blank test, so kept entries keep their spaces and " a" stays
    // apart from "a"; repeats are matched case-sensitively, e.g. {"a", " ", "b", "a"} gives {"a",
    // "b"}.
    juce::StringArray result;
    for (const auto& entry : entries)
        if (entry.trim().isNotEmpty())
            result.addIfNotAlreadyThere(entry);
    return result;
}

// Logs nothing for an empty list; otherwise the heading, then a single log line, e.g. {"x", "y"}
// gives " - x\r\n - y".
void logList(TonverraInterface& controller, const juce::String& heading, const juce::StringArray& entries)
{
    if (entries.isEmpty())
        return;
    controller.log(heading);
    controller.log(" - " + entries.joinIntoString("\r\n - "));
}
} // namespace

void splitPluginList(const juce::KnownPluginList& all, juce::KnownPluginList& vstInstruments,
                     juce::KnownPluginList& vstEffects, juce::KnownPluginList& auInstruments,
                     juce::KnownPluginList& auEffects)
{
    // All four outputs are emptied first, so repeated calls do not pile up descriptions; a format
    // other than "VST" or "AudioUnit" lands in none of them.
    for (auto* list : {&vstInstruments, &vstEffects, &auInstruments, &auEffects})
        list->clear();
    // The framework's list puts every new description first: adding from the last keeps all's order.
    const auto types = all.getTypes();
    for (int i = types.size(); --i >= 0;)
    {
        const auto& description = types.getReference(i);
        // Matching is by exact format name; within a format, isInstrument picks the instrument or
        // the effect list.
        if (description.pluginFormatName == "VST")
            (description.isInstrument ? vstInstruments : vstEffects).addType(description);
        else if (description.pluginFormatName == "AudioUnit")
            (description.isInstrument ? auInstruments : auEffects).addType(description);
    }
}

juce::StringArray cleanScanFolders(const juce::StringArray& folders)
{
    return cleaned(folders);
}

juce::String PluginBrowser::pluginsKey()
{
    // The word-size suffix gives builds of different word sizes separate entries in the same
    // settings; the other keys below do the same.
    return "plugins" + getWordSizeDigits();
}

juce::String PluginBrowser::selectedPluginsKey()
{
    return "selectedplugins" + getWordSizeDigits();
}

juce::String PluginBrowser::foldersKey()
{
    return "pluginFolders" + getWordSizeDigits();
}

PluginBrowser::PluginBrowser(ResourceArchive* archive, TonverraInterface& tonverra,
                             std::function<void()> close)
    : TNComponent(archive), controller(tonverra), onClose(std::move(close))
{
    setName("PluginBrowser");
    // Recognition stays off for the page's whole life; the destructor turns it back on.
    controller.disableRecognition();

    // Each row becomes one model in this order, so the rows must match ModelIndex: all,
    // instruments, effects, VSTi, VST. Each model gets the member lists and the shared
    // hiddenPlugins set, which refreshLists and loadLists fill in place.
    const std::vector<std::vector<juce::KnownPluginList*>> modelLists = {
        {&vstInstruments, &auInstruments, &vstEffects, &auEffects},
        {&vstInstruments, &auInstruments},
        {&vstEffects, &auEffects},
        {&vstInstruments},
        {&vstEffects}};
    for (const auto& lists : modelLists)
    {
        auto model = std::make_unique<PluginListModel>(hiddenPlugins);
        for (auto* list : lists)
            model->addKnownList(*list);
        models.push_back(std::move(model));
    }

    header.reset(addHeader(titleWord + " Manager", this));

    // The table starts on the all-plug-ins model; a category label's select swaps in other models
    // later.
    table = std::make_unique<juce::TableListBox>("plugins", models[allModel].get());
    auto& columns = table->getHeader();
    // The name column takes the room the others leave: a long name, and what tells copies of one file
    // in two folders apart, need it more than the format does.
    columns.addColumn("Show", PluginListModel::showColumn, 50, 30, 50);
    // Name is the only column without a maximum width, so stretch-to-fit gives it whatever Show
    // (at most 50) and Format (at most 200) leave.
    columns.addColumn("Name", PluginListModel::nameColumn, 200);
    columns.addColumn("Format", PluginListModel::formatColumn, 200, 30, 200);
    columns.setStretchToFitActive(true);
    table->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    addAndMakeVisible(table.get());

    closeButton.reset(addTextButton(this, "Close", "Close"));
    scanButton.reset(addTextButton(this, "Scan", "Scan"));
    foldersButton.reset(addTextButton(this, "Manage Folders", "Manage scan folders"));
    addButton.reset(addTextButton(this, "Add File", "Add a single plugin by selecting a file"));
    clearButton.reset(addTextButton(this, "Clear", "Clear all plugins"));

    // The root has no model and is hidden below. Every item gets currentCategoryLabel, through
    // which a newly selected label unmarks the previous one.
    rootItem =
        std::make_unique<PluginCategoryItem>("Root", true, table.get(), nullptr, &currentCategoryLabel);
    auto* all = new PluginCategoryItem("All " + titleWord + "s", true, table.get(), models[allModel].get(),
                                       &currentCategoryLabel);
    // addSubItem takes ownership of the items made with new, so resetting rootItem frees the whole
    // tree.
    rootItem->addSubItem(all);
    // Each pair names a child of "All Plugins" and the model it shows; the ModelIndex is cast to
    // size_t to index models.
    const std::pair<const char*, ModelIndex> categories[] = {
        {"Instruments", instrumentsModel}, {"Effects", effectsModel}, {"VSTi", vstiModel}, {"VST", vstModel}};
    for (const auto& [name, index] : categories)
        all->addSubItem(new PluginCategoryItem(name, false, table.get(), models[(size_t)index].get(),
                                               &currentCategoryLabel));
    tree = std::make_unique<juce::TreeView>("categories");
    tree->setColour(juce::TreeView::backgroundColourId, juce::Colours::white);
    tree->setRootItem(rootItem.get());
    tree->setRootItemVisible(false);
    all->setOpen(true);
    addAndMakeVisible(tree.get());

    // The clear and add buttons share help target 49; showHelp below passes the same 49, 48 and
    // 47.
    registerHelpTarget(47, tree.get());
    registerHelpTarget(48, table.get());
    registerHelpTarget(49, clearButton.get(), addButton.get());

    // The default chooser. Because it is a public member, callers may replace it, and
    // chooseFileToAdd calls whatever is set.
    choosePluginFile = [this](FileDialog::Answer answer)
    {
        // Opens where plug-ins are installed and shows only plug-in files.
        const auto folders = VSTPluginFormat::getDefaultFolders();
        // Without a default VST folder, the chooser starts in the user's home directory.
        const auto start = folders.getNumPaths() > 0
                               ? folders[0]
                               : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
        chooseFile(*this, FileDialog::Choose::file, "Add Plugin", start, "*.so", std::move(answer));
    };
    // loadLists must run after the table and tree exist, because it ends by setting the table's
    // model and updating it.
    loadLists();
}

PluginBrowser::~PluginBrowser()
{
    // Set first, so workers polling shouldCancel see the cancel before their dialogs are destroyed
    // below.
    cancelRequested = true;
    standaloneCheck.reset(); // ends its program; its answer is never heard
    // The tree lets go of rootItem before either is destroyed, so it never refers to freed items.
    tree->setRootItem(nullptr);
    tree.reset();
    rootItem.reset();
    // The table goes after the tree and its items, because the category labels hold a pointer to
    // it.
    table.reset();
    controller.enableRecognition();
    // The workers see the cancel and end their children; their windows close without a result.
    addDialog.reset();
    scanDialog.reset();
    // An open folder editor works on this page's folders: it closes with the page.
    if (folderManager != nullptr)
    {
        // The listener is removed before the delete, so componentBeingDeleted does not run on a
        // page that is being destroyed.
        folderManager->removeComponentListener(this);
        delete folderManager;
    }
}

void PluginBrowser::loadLists()
{
    auto& settings = controller.getGlobalSettings();
    // Folders are stored joined by ";", e.g. "a;;b;a" splits into "a", "", "b", "a" and is cleaned
    // to {"a", "b"}.
    scanFolders = cleaned(juce::StringArray::fromTokens(settings.getValue(foldersKey()), ";", ""));

    // When parseOutsideXml yields nothing, knownPlugins is left as it was.
    if (const auto xml = parseOutsideXml(settings.getValue(pluginsKey())))
        knownPlugins.recreateFromXml(*xml);

    // Each known plug-in whose file and unique id pair is absent from the saved selection is
    // hidden. Hiding is keyed by fileOrIdentifier alone, so one absent description of a file hides
    // every description of that file. Without a saved selection, nothing is added to
    // hiddenPlugins.
    if (const auto xml = parseOutsideXml(settings.getValue(selectedPluginsKey())))
    {
        juce::KnownPluginList selected;
        selected.recreateFromXml(*xml);
        for (const auto& known : knownPlugins.getTypes())
        {
            bool shown = false;
            for (const auto& candidate : selected.getTypes())
                if (candidate.fileOrIdentifier == known.fileOrIdentifier &&
                    candidate.uniqueId == known.uniqueId)
                    shown = true;
            if (!shown)
                hiddenPlugins.insert(known.fileOrIdentifier);
        }
    }
    refreshLists();
    // A reload also points the table back at the all-plug-ins model, after refreshLists has
    // rebuilt the lists.
    table->setModel(models[allModel].get());
    table->updateContent();
}

void PluginBrowser::saveLists()
{
    auto& settings = controller.getGlobalSettings();
    // Joined with ";", the form loadLists splits again.
    settings.setValue(foldersKey(), scanFolders.joinIntoString(";"));
    if (const auto xml = knownPlugins.createXml())
        settings.setValue(pluginsKey(), xml.get());

    // The saved selection is every known plug-in whose fileOrIdentifier is not hidden; loadLists
    // derives hiddenPlugins back from it.
    juce::KnownPluginList selected;
    const auto types = knownPlugins.getTypes();
    for (int i = types.size(); --i >= 0;) // kept in the order of the known list (see splitPluginList)
        if (hiddenPlugins.count(types.getReference(i).fileOrIdentifier) == 0)
            selected.addType(types.getReference(i));
    if (const auto xml = selected.createXml())
        settings.setValue(selectedPluginsKey(), xml.get());
}

void PluginBrowser::refreshLists()
{
    // Sorting knownPlugins first fixes the order splitPluginList copies, so every category lists
    // its plug-ins alphabetically.
    knownPlugins.sort(juce::KnownPluginList::sortAlphabetically, true);
    splitPluginList(knownPlugins, vstInstruments, vstEffects, auInstruments, auEffects);
    // The null check lets refreshLists run when there is no table.
    if (table != nullptr)
    {
        table->updateContent();
        table->repaint();
    }
}

void PluginBrowser::withHelper(juce::String helperExecutable,
                               std::function<void(const juce::String&, const juce::String&)> then)
{
    // The order of choice is the given path, then defaultHelperExecutable, then, outside the
    // plug-in, the running executable. Any non-empty result is used at once, with no check.
    if (helperExecutable.isEmpty())
        helperExecutable = defaultHelperExecutable;
    if (helperExecutable.isEmpty() && !controller.isPlugin())
        helperExecutable =
            juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    if (helperExecutable.isNotEmpty())
    {
        then(helperExecutable, {});
        return;
    }
    // Only the plug-in without a default gets here: the remembered standalone is checked first,
    // then the user is asked to locate one.
    getStandalonePath(
        [this, then = std::move(then)](const juce::File& stored)
        {
            if (stored != juce::File())
                then(stored.getFullPathName(), {});
            else
                locateStandalone(
                    [then](const juce::File& located, const juce::String& whyNot)
                    {
                        // The user who cancelled the chooser knows that nothing was opened.
                        if (located != juce::File() || whyNot.isNotEmpty())
                            then(located.getFullPathName(), whyNot);
                    });
        });
}

void PluginBrowser::startScan(juce::String helperExecutable)
{
    withHelper(std::move(helperExecutable),
               [this](const juce::String& helper, const juce::String& whyNot) { runScan(helper, whyNot); });
}

void PluginBrowser::runScan(const juce::String& helperExecutable, const juce::String& whyNot)
{
    // An empty helper means withHelper found none; the error names product, version and word size,
    // and adds whyNot when there is one.
    if (helperExecutable.isEmpty())
    {
        showMessageDialog("Error",
                          "Could not open " + getProductName() + " " + getVersionText() + " Standalone " +
                              getWordSizeText() + (whyNot.isNotEmpty() ? ": " + whyNot : juce::String()),
                          this);
        return;
    }
    // Earlier failures are dropped, so the failure lists reflect only the newest scan.
    failedFiles.clear();
    crashedFiles.clear();
    // Any previous scan dialog is destroyed before the new one is built.
    scanDialog.reset();
    // The worker gets a cleaned copy of scanFolders, made here by value.
    scanDialog = std::make_unique<PluginScanDialog>(this, helperExecutable, this, cleaned(scanFolders));
    // Its cancel (button 0) and its end (button -1) come back to dialogButtonClicked under
    // scanDialogId.
    scanDialog->runThread(this, scanDialogId);
}

void PluginBrowser::addPluginFile(juce::String helperExecutable)
{
    withHelper(std::move(helperExecutable), [this](const juce::String& helper, const juce::String& whyNot)
               { chooseFileToAdd(helper, whyNot); });
}

void PluginBrowser::chooseFileToAdd(const juce::String& helperExecutable, const juce::String& whyNot)
{
    if (helperExecutable.isEmpty())
    {
        showMessageDialog("Error",
                          "Could not open " + getProductName() + " " + getVersionText() + " Standalone" +
                              (whyNot.isNotEmpty() ? ": " + whyNot : juce::String()),
                          this);
        return;
    }
    // The page may be gone before the answer comes.
    if (choosePluginFile)
        choosePluginFile(
            [self = juce::Component::SafePointer<PluginBrowser>(this),
             helperExecutable](const juce::File& file)
            {
                // A cancelled chooser gives a default File, which adds nothing.
                if (self != nullptr && file != juce::File())
                    self->validateFile(helperExecutable, file);
            });
}

void PluginBrowser::validateFile(const juce::String& helperExecutable, const juce::File& file)
{
    addDialog.reset();
    // The worker validates just this one path with the helper; its end comes back under
    // addDialogId.
    addDialog = std::make_unique<AddPluginDialog>(this, helperExecutable, this, file.getFullPathName());
    addDialog->runThread(this, addDialogId);
}

void PluginBrowser::takeResults(const juce::KnownPluginList& found)
{
    // Merges without clearing, so plug-ins known before the run remain.
    for (const auto& description : found.getTypes())
        knownPlugins.addType(description);
}

void PluginBrowser::endScan()
{
    // Also heard while a new scan replaces this one: that one's end is not a result.
    if (scanDialog == nullptr || scanDialog->isThreadRunning())
        return;
    // An error is shown, but whatever the worker found is still taken.
    if (scanDialog->errorText.isNotEmpty())
        showMessageDialog("Error", scanDialog->errorText, this);
    takeResults(scanDialog->found);
    // The failure lists are cleaned of blanks and repeats before they are logged and shown.
    failedFiles = cleaned(scanDialog->failedFiles);
    crashedFiles = cleaned(scanDialog->crashedFiles);
    logList(controller, "Failed plugins:", failedFiles);
    logList(controller, "Crashed plugins:", crashedFiles);
    if (!failedFiles.isEmpty() || !crashedFiles.isEmpty())
        showDialog(nullptr, -1, "Failed to load the following plugins",
                   std::make_unique<FailedPluginsComponent>(resources, failedFiles, crashedFiles,
                                                            scanDialog->failureReasons),
                   this, {});
    saveLists();
    refreshLists();
}

void PluginBrowser::endAdd()
{
    // The same guard as in endScan: no dialog, or one still running, means this end is not a
    // result.
    if (addDialog == nullptr || addDialog->isThreadRunning())
        return;
    if (addDialog->errorText.isNotEmpty())
        showMessageDialog("Error", addDialog->errorText, this);
    takeResults(addDialog->found);
    saveLists();
    refreshLists();
}

bool PluginBrowser::dialogButtonClicked(int dialogId, int buttonIndex, bool&)
{
    switch (dialogId)
    {
    case scanDialogId:
    case addDialogId:
        // Button 0 of a worker dialog is its cancel: the flag stops the workers, and what is
        // already known is saved and shown.
        if (buttonIndex == 0)
        {
            cancelRequested = true;
            saveLists();
            refreshLists();
        }
        else if (buttonIndex == -1 && !cancelRequested)
        {
            if (dialogId == scanDialogId)
                endScan();
            else
                endAdd();
        }
        break;
    case locateForScanDialogId:
        // OK on the locate prompt restarts with an empty path. In the plug-in, with nothing
        // remembered, withHelper then reaches locateStandalone.
        if (buttonIndex == 0)
            startScan({});
        break;
    case locateForAddDialogId:
        if (buttonIndex == 0)
            addPluginFile({});
        break;
    case clearDialogId:
        if (buttonIndex == 0)
        {
            // Clearing leaves hiddenPlugins as it is; knownPlugins and, through refreshLists, the
            // four lists are emptied.
            knownPlugins.clear();
            refreshLists();
            saveLists();
        }
        break;
    default:
        break;
    }
    // Returns true for every id and button.
    return true;
}

void PluginBrowser::buttonClicked(juce::Button* button)
{
    if (button == closeButton.get())
    {
        // Saving comes before onClose, since onClose destroys this page and no member may be
        // touched after it.
        saveLists();
        if (onClose)
            onClose(); // deletes this page
    }
    else if (button == clearButton.get())
        showOkCancelDialog(this, clearDialogId, "Clear", "Are you sure you want to clear the plugins?", this);
    else if (button == foldersButton.get())
    {
        // Only one folder editor at a time; a click while one is open does nothing.
        if (folderManager != nullptr)
            return;
        folderManager = new PluginFolderManager(resources, scanFolders);
        // Listening lets componentBeingDeleted learn when the dialog destroys the editor.
        folderManager->addComponentListener(this);
        showDialog(nullptr, -1, "Manage Folders", std::unique_ptr<juce::Component>(folderManager), this, {});
    }
    else if (button == scanButton.get())
    {
        // Reset so that a run after an earlier cancel is not stopped at once.
        cancelRequested = false;
        // In the plug-in, scanning needs the located standalone program; the standalone scans with
        // itself.
        if (controller.isPlugin())
            scanThroughStandalone();
        else
            startScan({});
    }
    else if (button == addButton.get())
    {
        cancelRequested = false;
        if (controller.isPlugin())
            addFileThroughStandalone();
        else
            addPluginFile({});
    }
}

void PluginBrowser::componentBeingDeleted(juce::Component& component)
{
    if (&component != folderManager)
        return;
    folderManager = nullptr;
    scanFolders = cleaned(scanFolders);
    // Unchanged folders, compared in their stored ";"-joined form, end here with no save and no
    // scan.
    if (scanFolders.joinIntoString(";") == controller.getGlobalSettings().getValue(foldersKey()))
        return;
    // Changed folders are saved, and a scan of them follows.
    saveLists();
    cancelRequested = false;
    // The editor is still on its way out: start the scan once it has gone.
    juce::Component::SafePointer<PluginBrowser> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (self != nullptr)
                self->startScan({});
        });
}

void PluginBrowser::helpButtonClicked()
{
    showHelp();
}

void PluginBrowser::showHelp()
{
    ::showHelp(this, "Plugin Manager, Interactive Help Pages", 49, 48, 47, helpPageListEnd);
}

juce::TextButton* PluginBrowser::getButton(const juce::String& text) const
{
    // Matches by the shown text (e.g. "Add File"), not by tooltip, and returns null when no button
    // has that text.
    for (auto* button :
         {closeButton.get(), scanButton.get(), foldersButton.get(), addButton.get(), clearButton.get()})
        if (button->getButtonText() == text)
            return button;
    return nullptr;
}

void PluginBrowser::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffc8c8c8));
}

void PluginBrowser::resized()
{
    // The tree and table are each 59 shorter than the page: a 22 header and a 5 gap above, and 5 +
    // 22 + 5 for the button row. For an 800x600 page, the tree sits at (5, 27) at 200x541 and the
    // table at (210, 27) at 585x541. Buttons start at x = 5, 110, 215 and 320 with y = 573, and
    // Close is at x = 695.
    const int w = getWidth(), h = getHeight(), gap = 5, row = 22;
    header->setBounds(0, 0, w, row);
    tree->setBounds(gap, row + gap, w / 4, h - 59);
    table->setBounds(w / 4 + 2 * gap, row + gap, w - w / 4 - 3 * gap, h - 59);
    int x = gap;
    for (auto* button : {clearButton.get(), scanButton.get(), foldersButton.get(), addButton.get()})
    {
        button->setBounds(x, h - row - gap, 100, row);
        x += 100 + gap;
    }
    closeButton->setBounds(w - 105, h - row - gap, 100, row);
}

// The plug-in's hand-over of validation to the standalone program.

juce::String PluginBrowser::standalonePathKey()
{
    return "standalonepath" + getWordSizeDigits();
}

void PluginBrowser::checkStandalone(const juce::String& program,
                                    std::function<void(bool, const juce::String&)> then)
{
    standaloneCheck =
        std::make_unique<StandaloneCheck>(program,
                                          [self = juce::Component::SafePointer<PluginBrowser>(this),
                                           then = std::move(then)](bool valid, const juce::String& whyNot)
                                          {
                                              if (self != nullptr)
                                                  then(valid, whyNot);
                                          });
}

void PluginBrowser::getStandalonePath(FileDialog::Answer found)
{
    const auto stored = controller.getGlobalSettings().getValue(standalonePathKey());
    // A blank or relative stored path is refused without a check, and found hears of no program
    // right away, inside this call.
    if (stored.isEmpty() || !juce::File::isAbsolutePath(stored))
    {
        found({});
        return;
    }
    // The check's reason is dropped; only validity counts, and a refused program is reported as a
    // default File.
    checkStandalone(stored, [stored, found = std::move(found)](bool valid, const juce::String&)
                    { found(valid ? juce::File(stored) : juce::File()); });
}

void PluginBrowser::locateStandalone(Located found)
{
    const auto title = "Find " + getProductName() + " Standalone";
    auto take = [self = juce::Component::SafePointer<PluginBrowser>(this),
                 found = std::move(found)](const juce::File& chosen)
    {
        // The chooser may answer after the page is gone; then found is never called.
        if (self == nullptr)
            return;
        // Cancelled: found gets neither program nor reason, which withHelper treats as nothing to
        // do.
        if (chosen == juce::File())
        {
            found({}, {});
            return;
        }
        self->checkStandalone(
            chosen.getFullPathName(),
            [page = self.getComponent(), chosen, found](bool valid, const juce::String& whyNot)
            {
                if (!valid)
                {
                    found({}, whyNot);
                    return;
                }
                // Only a program the check accepted is stored, so getStandalonePath can reuse it
                // next time.
                page->controller.getGlobalSettings().setValue(standalonePathKey(), chosen.getFullPathName());
                found(chosen, {});
            });
    };
    // When chooseStandalone is set it replaces the native chooser, which starts with no folder and
    // no filter.
    if (chooseStandalone)
        chooseStandalone(title, std::move(take));
    else
        chooseFile(*this, FileDialog::Choose::file, title, {}, {}, std::move(take));
}

void PluginBrowser::scanThroughStandalone()
{
    // This is a public entry, so it resets the flag itself.
    cancelRequested = false;
    getStandalonePath(
        [this](const juce::File& program)
        {
            // A remembered, accepted program goes straight to startScan. Otherwise the user is
            // asked to confirm locating it, and OK comes back as locateForScanDialogId.
            if (program != juce::File())
            {
                startScan(program.getFullPathName());
                return;
            }
            showOkCancelDialog(
                this, locateForScanDialogId, "Find " + getProductName() + " Standalone",
                "Please locate " + getProductName() + " " + getVersionText() + " Standalone " +
                    getWordSizeText() +
                    " to use plugin scanning.\n\nPlugins found when scanning in the standalone "
                    "are also available in the plugin.",
                this);
        });
}

void PluginBrowser::addFileThroughStandalone()
{
    cancelRequested = false;
    getStandalonePath(
        [this](const juce::File& program)
        {
            // The same as the scan path, but a confirmed prompt comes back as
            // locateForAddDialogId.
            if (program != juce::File())
            {
                addPluginFile(program.getFullPathName());
                return;
            }
            showOkCancelDialog(this, locateForAddDialogId, "Find " + getProductName() + " Standalone",
                               "Please locate " + getProductName() + " " + getVersionText() +
                                   " Standalone to add a plugin",
                               this);
        });
}

#pragma once

#include "ui/plugins/PluginListModel.h"
#include "hosting/ScanControl.h"
#include "platform/FileDialog.h"
#include "ui/plugins/PluginCategoryItem.h"
#include "ui/toolkit/TNComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>

class AddPluginDialog;
class PluginFolderManager;
class PluginScanDialog;
class StandaloneCheck;
class TNHeaderComponent;
class TonverraInterface;

// The page that manages the VST plug-ins the system knows: a table of every known plug-in filtered by a
// category tree, a "Show" toggle per plug-in that decides which ones the instrument and effect lists
// offer, the extra scan folders, folder scans and single-file additions (validated out of process on a
// worker with a progress alert). It keeps its lists in three global settings, which the plug-in
// managers read back. Recognition is suspended while a browser exists.
//
// Threading: message thread only. The scan workers poll shouldCancel() (a flag written here) and fill
// lists of their own, which the browser takes over on the message thread once they have ended.
class PluginBrowser : public TNComponent,
                      public juce::Button::Listener,
                      public juce::ComponentListener,
                      public DialogListener,
                      public ScanControl,
                      public TNHeaderListener
{
public:
    enum DialogIds
    {
        scanDialogId = 1,
        locateForScanDialogId = 2,
        locateForAddDialogId = 3,
        addDialogId = 4,
        clearDialogId = 5
    };

    /** onClose is the main component's close of the current page. */
    PluginBrowser(ResourceArchive* resources, TonverraInterface& controller,
                  std::function<void()> onClose = {});
    ~PluginBrowser() override;

    void loadLists();
    void saveLists();
    void refreshLists();

    /** A folder scan with the program at helperExecutable as the validating child; an empty path uses
        the default helper. */
    void startScan(juce::String helperExecutable);
    /** Asks for a file and validates it with the program at helperExecutable (empty: the default). */
    void addPluginFile(juce::String helperExecutable);

    /** The program an empty helper path stands for: the running program itself, unless set (the plug-in
        build sets the standalone program it located). */
    void setDefaultHelperExecutable(const juce::String& path) { defaultHelperExecutable = path; }
    /** Asks the user for a plug-in file and returns; the answer comes later, an invalid file when
        cancelled. A native chooser by default. */
    std::function<void(FileDialog::Answer)> choosePluginFile;

    // The plug-in never opens candidate plug-ins in its host's process: it hands validation to the
    // standalone program of its own version and word size, which it finds once and remembers.
    /** Checks the remembered standalone program and returns; found hears later, while this page exists, of
        the program when validation still accepts it, else of none. */
    void getStandalonePath(FileDialog::Answer found);
    /** The program the user located, or none: then why validation refused the chosen file, or nothing
        when the user cancelled. */
    using Located = std::function<void(const juce::File& program, const juce::String& whyNot)>;
    /** Asks the user for the standalone program and returns; found hears later, while this page exists, of
        the program, remembered once validation accepts it, or of none. */
    void locateStandalone(Located found);
    /** The "Scan" and "Add File" buttons of the plug-in. */
    void scanThroughStandalone();
    void addFileThroughStandalone();
    /** Asks the user for a program file under the title and returns; the answer comes later, an invalid
        file when cancelled. A native chooser by default. */
    std::function<void(const juce::String& title, FileDialog::Answer)> chooseStandalone;
    /** The global setting that remembers the standalone program. */
    static juce::String standalonePathKey();

    bool shouldCancel() override { return cancelRequested; }
    void buttonClicked(juce::Button* button) override;
    void componentBeingDeleted(juce::Component& component) override;
    bool dialogButtonClicked(int dialogId, int buttonIndex, bool& closeDialog) override;
    void helpButtonClicked() override;
    void showHelp() override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    // The page's parts, for the main component's help and for tests.
    juce::KnownPluginList& getKnownPlugins() { return knownPlugins; }
    const std::set<juce::String>& getHiddenPlugins() const { return hiddenPlugins; }
    const juce::StringArray& getScanFolders() const { return scanFolders; }
    const juce::StringArray& getFailedFiles() const { return failedFiles; }
    const juce::StringArray& getCrashedFiles() const { return crashedFiles; }
    juce::TableListBox& getTable() { return *table; }
    juce::TreeView& getTree() { return *tree; }
    PluginListModel& getModel(int index) { return *models[(size_t)index]; }
    PluginScanDialog* getScanDialog() const { return scanDialog.get(); }
    AddPluginDialog* getAddDialog() const { return addDialog.get(); }
    PluginFolderManager* getFolderManager() const { return folderManager; }
    juce::TextButton* getButton(const juce::String& text) const;

    /** The settings keys of this build's word size. */
    static juce::String pluginsKey();
    static juce::String selectedPluginsKey();
    static juce::String foldersKey();

    enum ModelIndex
    {
        allModel,
        instrumentsModel,
        effectsModel,
        vstiModel,
        vstModel
    };

private:
    void endScan();
    void endAdd();
    void takeResults(const juce::KnownPluginList& found);
    // Hands then the validating program: the one given, else the default one, else, in the plug-in, the
    // remembered standalone or the one the user locates (later, and only while this page exists); empty
    // when there is none, with why the program the user chose was refused. A cancel hands on nothing.
    void withHelper(juce::String helperExecutable,
                    std::function<void(const juce::String& helper, const juce::String& whyNot)> then);
    void runScan(const juce::String& helperExecutable, const juce::String& whyNot);
    void chooseFileToAdd(const juce::String& helperExecutable, const juce::String& whyNot);
    void validateFile(const juce::String& helperExecutable, const juce::File& file);
    // Checks program off the message thread; then hears, while this page exists, whether it is valid. A
    // newer check replaces one under way, whose answer is then never heard.
    void checkStandalone(const juce::String& program, std::function<void(bool, const juce::String&)> then);

    TonverraInterface& controller;
    std::function<void()> onClose;
    const juce::String titleWord{"Plugin"};

    juce::KnownPluginList knownPlugins, vstInstruments, vstEffects, auInstruments, auEffects;
    std::set<juce::String> hiddenPlugins;
    std::vector<std::unique_ptr<PluginListModel>> models;

    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::TableListBox> table;
    std::unique_ptr<juce::TextButton> closeButton, scanButton, foldersButton, addButton, clearButton;
    std::unique_ptr<juce::TreeView> tree;
    std::unique_ptr<PluginCategoryItem> rootItem;
    ItemLabel* currentCategoryLabel = nullptr;

    juce::StringArray scanFolders;
    PluginFolderManager* folderManager = nullptr; // owned by its dialog
    std::unique_ptr<PluginScanDialog> scanDialog;
    std::unique_ptr<AddPluginDialog> addDialog;
    std::atomic<bool> cancelRequested{false}; // read by the scan workers
    juce::StringArray failedFiles, crashedFiles;
    juce::String defaultHelperExecutable;
    std::unique_ptr<StandaloneCheck> standaloneCheck;
};

/** Sorts the descriptions of all into the four lists by format ("VST", "AudioUnit") and kind. */
void splitPluginList(const juce::KnownPluginList& all, juce::KnownPluginList& vstInstruments,
                     juce::KnownPluginList& vstEffects, juce::KnownPluginList& auInstruments,
                     juce::KnownPluginList& auEffects);

/** The folders without blank entries and without repeats (the first stays), in order. */
juce::StringArray cleanScanFolders(const juce::StringArray& folders);

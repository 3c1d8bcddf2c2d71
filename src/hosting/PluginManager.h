#pragma once

#include "hosting/PluginManagerOwner.h"
#include "hosting/VSTHostProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <set>

class BuiltinPlugin;
class VSTHost;

// Told when the hosted plug-in's current program changes (also when the plug-in changes it itself).
class PluginManagerObserver
{
public:
    virtual ~PluginManagerObserver() = default;
    virtual void programChanged() = 0;
};

// What can play in one slot of the player (the instrument or the effect): the built-ins of the kind
// and the hosted plug-ins of the kind that the user chose to show. Loads the choice into the player's
// host of the kind, remembers it in the project, keeps the hosted plug-in's state and program in the
// project, and watches the program twice a second for its observers.
//
// The project names the choice by an identifier ("name (VST)", or a built-in's), which older projects
// hold alone; a hosted plug-in's file and unique id go beside it, since several plug-ins may share a
// name. A choice comes back as the listed plug-in of that file and id, else as one of the same name and
// id from another file (the user moved it), and from an identifier alone as the first of that name. A
// choice found nowhere loads nothing and stays, told in the log and the slot's list (isNotFound).
//
// Threading: message thread only (construction, reload, load and unload, the state operations and the
// timer). The host swaps processors under the player's lock; creating an instance, logging and the
// state save and restore happen outside it. A new processor gets its state and is prepared before it
// is installed, so no block plays it while its state goes in.
class PluginManager : private juce::Timer
{
public:
    PluginManager(PluginManagerOwner& owner, bool isInstrument);
    ~PluginManager() override;

    /** Rebuilds the list of shown plug-ins of this kind and loads the project's choice. */
    void reloadPlugins();
    /** The empty text on success, else the error. */
    juce::String loadPlugin(const juce::PluginDescription& description);
    juce::String loadBuiltin(BuiltinPlugin& builtin);
    void unload();
    void saveState();
    void restoreState();

    VSTHostProcessor::Ptr getCurrentProcessor();
    juce::String getCurrentIdentifier();
    bool isCurrentIdentifier(const juce::String& identifier);
    bool isCurrentPlugin(const juce::PluginDescription& description);
    bool isCurrentBuiltin(BuiltinPlugin& builtin);
    bool isShowable();
    /** The project's choice is a plug-in that is left out (PluginRestoreGuard), so the slot is empty. */
    bool isLeftOut();
    /** The project's choice as the list names it (what tells it from its namesakes included); its identifier
        when no listed plug-in is it. */
    juce::String getChoiceName();
    /** The project's choice is a hosted plug-in that none of the listed ones is, so the slot is empty. */
    bool isNotFound();
    /** The index in getPluginList() of the plug-in the project's choice names; -1 when none. */
    int findChoice();
    /** The file the project's choice was loaded from; empty for a built-in or an older project. */
    juce::String getChoiceFile();
    juce::String getCurrentProgramName();
    void selectProgramByName(const juce::String& name);

    /** A hosted plug-in's identifier: its name and its format name in brackets. */
    static juce::String getPluginIdentifier(const juce::PluginDescription& description);

    const juce::OwnedArray<BuiltinPlugin>& getBuiltins() const { return builtins; }
    const juce::KnownPluginList& getPluginList() const { return plugins; }
    bool isInstrumentManager() const { return isInstrument; }

    void addObserver(PluginManagerObserver* observer) { observers.insert(observer); }
    void removeObserver(PluginManagerObserver* observer) { observers.erase(observer); }

    /** The project key of this kind for word: kind word + word + word size. */
    juce::String makeKey(const juce::String& word) const { return kindWord + word + keySuffix; }

    /** Announces a changed program name to the observers (the timer's work, every 500 ms). */
    void timerCallback() override;

private:
    VSTHost* getHost();
    /** takesStoredState: the project's stored state of the slot goes into the processor (when it is its). */
    juce::String install(VSTHostProcessor::Ptr processor, const juce::String& identifier,
                         const juce::PluginDescription* hosted, bool takesStoredState);
    /** Stores the choice: its identifier, and a hosted plug-in's file and unique id (cleared without). */
    void storeChoice(const juce::String& identifier, const juce::PluginDescription* hosted);
    void saveStateOf(juce::AudioPluginInstance& instance, PluginManagerOwner::StateAsked when);
    /** The project's stored state of the slot is one of this instance. */
    bool holdsStateOf(juce::AudioPluginInstance& instance);
    /** What the project's stored state of the slot is of this instance. */
    PluginManagerOwner::StateHeld stateHeldOf(juce::AudioPluginInstance& instance);
    void restoreStateOf(VSTHostProcessor& processor);
    /** How the records of crashed and left-out plug-ins name a hosted plug-in (PluginIdentity). */
    juce::String getRecord(const juce::PluginDescription& description) const;
    juce::String getRecord(juce::AudioPluginInstance& instance) const;
    /** The project's choice as those records name it. */
    juce::String getChoiceRecord();
    void selectProgram(VSTHostProcessor& processor, const juce::String& name);

    PluginManagerOwner& owner;
    const bool isInstrument;
    const juce::String kindWord, keySuffix;
    std::set<PluginManagerObserver*> observers;
    juce::String lastProgramName;
    juce::String loggedLeftOut;  // the left-out choice the log has told of
    juce::String loggedNotFound; // the choice not found that the log has told of
    bool notFound = false;       // the last reload found nothing of the project's hosted choice
    juce::String stateTakenAtChange; // the slot's state as the last change of plug-in took it, else empty
    juce::KnownPluginList plugins;
    juce::OwnedArray<BuiltinPlugin> builtins;

    JUCE_DECLARE_NON_COPYABLE(PluginManager)
};

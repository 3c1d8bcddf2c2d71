#pragma once

#include "app/LevelRing.h"
#include "app/NotewrightFailures.h"
#include "app/ObserverSet.h"
#include "app/SettingInfo.h"
#include "app/SettingsFile.h"
#include "app/TonverraInterfaceObserver.h"
#include "app/resources/ResourceArchive.h"
#include "engine/TactusEngineObserver.h"
#include "hosting/PluginManagerOwner.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/VSTHostProcessor.h"
#include "platform/PlatformObserver.h"
#include "processing/MidiProcessor.h"
#include "recognition/FrameRing.h"
#include "recognition/RecognitionPresetOwner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class AudioSystem;
class DetachedLogWriter;
class MidiOutputDevice;
class OutputRouteManager;
class PluginManager;
class PluginMidiMode;
class RecognitionPresetManager;
class RecognitionPreset;
class RunMarker;
struct SettingRange;
class TactusEngine;
class TactusPlayer;
class VSTHost;

// The application controller: the one object the user interface and both shells talk to. Owns the
// resource archive, the engine (with its player and recogniser), the global and project settings,
// the log, the recognition presets, the MIDI output manager of its shell, the instrument and effect
// plug-in managers and the setting codes with their observers and MIDI-learn bindings.
//
// Life: construction reads the settings (and, in the standalone, loads a project); initialise opens
// the log, starts the engine and starts the services, which wait for the agreement of the running
// version; shutdown saves and deletes everything the services and initialise made. A controller
// deleted while still initialised shuts down first, so its engine stops and its settings are kept.
//
// Threading: construction, initialise, startServices, update, shutdown and destruction run on the
// message thread. The settings stores carry their own locks, so getProjectValue, setProjectValue and
// the global settings may be used from any thread. Engine messages (message()) arrive on whatever
// thread produced them. applyNormalisedValue may be called on any thread; off the message thread it
// only hands the newest value of its setting to the message thread, so a host's processing thread never
// waits for the message thread and never writes a file. The audio thread calls the controller only for
// setForBlock, which stores into the player and into the controller's own atomics, and reads what never
// changes after initialise.
class TonverraInterface : public TactusEngineObserver,
                          public PlatformObserver,
                          public RecognitionPresetOwner,
                          public PluginManagerOwner
{
public:
    /** Which deliverable this controller serves; chosen at run time. */
    enum class Shell
    {
        standalone,
        plugin
    };

    // Told about setting changes by code with the setting's normalised value.
    //
    // Threading: controlChanged runs on the thread that called the setter; controlChangedByMidi
    // on the message thread.
    class ControlObserver
    {
    public:
        virtual ~ControlObserver() = default;
        virtual void controlChangedByMidi(int code, float normalisedValue) {}
        virtual void controlChanged(int code, float normalisedValue) {}
    };

    static constexpr int numSustainTypes = 3;
    static constexpr int levelRingSize = 20;

    TonverraInterface(int productKind, const juce::String& version, const juce::String& buildWord,
                      Shell shell = Shell::standalone, const juce::String& hostName = {});
    ~TonverraInterface() override;

    bool isPlugin() const { return shell == Shell::plugin; }

    // Life
    /** Opens the log, creates and starts the engine on the audio system (or on a device-driven one
        made here when it is null; the engine owns it from then on) and starts the services. */
    void initialise(const juce::String& name, AudioSystem* audioSystem);
    void startServices();
    /** The message-thread heartbeat: the engine's pump, then a pending project load. */
    void update();
    void enableRecognition();
    void disableRecognition();
    void shutdown();
    /** What shutdown saves first: the settings and, in the standalone, the project with the hosted
        plug-ins' and the scripts' states. Also the whole end of a standalone that lost its display, which
        ends without the rest of shutdown. Once per shutdown; called again from inside itself, it writes
        what is in memory (saveWithoutPlugins). */
    void saveAtEnd();
    bool isInitialised() const { return initialised; }
    /** The standalone program's exit status once its end has saved: 0 when the end wrote every file, 1 when
        a file could not be written (each said on standard error as it failed, and kept for the next start).
     */
    int endStatus() const { return fileLostAtEnd.load() ? 1 : 0; }
    /** The standalone program, before initialise: marks this run in the user folder until its end has
        saved (RunMarker). A start that follows two unclean ends in a row that no plug-in was blamed for
        leaves the hosted plug-ins of those runs out until the user chooses them again, and says so. Once
        the end has saved, a crash is logged and the process ends with 0, blaming nobody. */
    void markRun();

    // Product and instance
    int getProductKind() override;
    juce::String getInstanceName() const;
    void setInstanceIndex(int index) { instanceIndex = index; }
    int getInstanceIndex() const { return instanceIndex; }
    void setAudioUnit(bool isAudioUnit) { audioUnit = isAudioUnit; }
    bool isAudioUnit() const { return audioUnit; }
    void setHostAudioInfo(double sampleRate, int inputChannels, int blockSize);
    double getHostSampleRate() const { return hostSampleRate; }
    int getHostInputChannels() const { return hostInputChannels; }
    int getHostBlockSize() const { return hostBlockSize; }
    const juce::StringArray& getSustainTypeNames() const { return sustainTypeNames; }

    // Owned parts
    TactusEngine* getEngine() const override { return engine.get(); }
    /** The engine's player; null before initialise and after shutdown. */
    TactusPlayer* getPlayer() const;
    RecognitionPresetManager* getRecognitionPresetManager() const { return presetManager.get(); }
    /** The MIDI output manager: routes in the standalone, the MIDI mode in the plug-in; null before the
        first service start and in the other flavour. */
    OutputRouteManager* getOutputRouteManager() const { return routeManager.get(); }
    PluginMidiMode* getPluginMidiMode() const { return pluginMidiMode.get(); }
    /** The plug-in managers of the instrument and the effect slot; null before the first service
        start. */
    PluginManager* getInstrumentManager() const { return instrumentManager.get(); }
    PluginManager* getEffectManager() const { return effectManager.get(); }
    const ResourceArchive& getResourceArchive() const { return resources; }
    ResourceArchive& getResourceArchive() { return resources; }

    // Settings
    void setProjectValue(const juce::String& key, const juce::var& value) override;
    juce::String getProjectValue(const juce::String& key, const juce::String& defaultValue) override;
    juce::PropertySet& getGlobalSettings() override { return globalSettings; }
    PluginRestoreGuard& getRestoreGuard() override { return *restoreGuard; }
    void slotHolds(bool instrument, const juce::String& identifier) override;
    void loading(const juce::String& identifier) override;
    void stateTaken(bool instrument) override;
    void stateUnreadable(const juce::String& name, StateHeld held, StateAsked when) override;
    juce::PropertySet& getProjectSettings() { return projectSettings; }
    const juce::File& getSettingsFile() const { return settingsFile.getFile(); }
    bool isLicenceAgreementAccepted();
    void acceptLicenceAgreement();
    /** The user directory, or its child folder of that name (may hold "/"); created when missing. */
    juce::File getUserFolder(const juce::String& subfolder = {}) override;
    /** The player's host of instruments or of effects; needs an initialised controller. */
    VSTHost& getPluginHost(bool instrument);
    VSTHostProcessor::Ptr getHostedProcessor(bool instrument);

    // Failures the user must hear of (a save that failed, settings that could not be read), kept until a
    // window shows them: the main component takes them when it is shown and at every heartbeat.
    struct UserNotice
    {
        juce::String title, text;
    };
    /** Queues a notice titled "Error" and logs it (once the log is open, when told before); the same text
        already waiting is not queued again. */
    void tellUser(const juce::String& text);
    /** The notices not shown yet, oldest first. */
    std::vector<UserNotice> takeUserNotices();

    // Log and observers
    /** One plain line in the log (lost before initialise). */
    void log(const juce::String& text) override;
    const juce::File& getLogFile() const { return logFile; }
    void message(int level, const juce::String& text) override;
    static juce::String levelWord(int level);
    /** Writes "Crash:", a line naming the crashing thread and the backtrace to the current controller's
        log; signal-handler safe. */
    static void logCrash(int signalNumber);
    void platformNotice1() override;
    void platformNotice2() override;
    void addObserver(TonverraInterfaceObserver* observer) { observers.add(observer); }
    void removeObserver(TonverraInterfaceObserver* observer) { observers.remove(observer); }

    // Setting codes and setters. Every value is limited to its setting's range on the way in and on the
    // way out (SettingRange): a non-number becomes the default, anything else is clamped.
    void addControlObserver(ControlObserver* observer) { controlObservers.add(observer); }
    void removeControlObserver(ControlObserver* observer) { controlObservers.remove(observer); }
    void notifyControlChanged(int code) override;
    float getNormalisedValue(int code);
    /** The MIDI-learn and host-parameter path; controllerNumber -1 when no learned controller sent it. */
    void applyNormalisedValue(int code, float value, int controllerNumber);
    /** On a processing thread before a block, with no block running: sets on the player what the block
        plays with of a host's value of any setting, with plain stores, so the block hears it before the
        message thread has applied it (applyHostValue). */
    void setForBlock(int code, float value);
    /** On the message thread, for a host whose values the blocks set (setForBlock): applies the value as
        applyNormalisedValue does, but leaves what the blocks play with to them, so that a value applied
        late never overwrites a newer one that a block has set. */
    void applyHostValue(int code, float value);
    /** From a processing thread before a block: the host's song starts at songSample with it, and the
        player counts its analysis from there (a plain store). */
    void songStartsAt(juce::int64 songSample);

    void setPolyphony(int value);
    /** While at least one hold is taken the recogniser listens with five voices, whatever "polyphony"
        says; the project value, the setting code and the host keep the user's choice, which runs again
        when the last hold is released. The essential page holds one for its life. */
    void holdPolyphonic();
    void releasePolyphonic();
    void setSustainType(int value);
    void setVelocityGain(float value);
    void setVelocityCurve(juce::int8 value);
    void setPitchBendType(juce::int8 value);
    void setPitchBendRange(juce::int8 value);
    void setPitchShift(juce::int8 value);
    void setInstrumentGain(float value);
    void setEffectGain(float value);
    void setMidiChannelMode(int value);
    void setSensitivity(float value) override;
    void setNoteSensitivity(int note, float value) override;
    void setRecognitionWindowLevel(int level) override;
    void setRecognitionOption(int value);
    void setMidiProcessor(MidiProcessor* processor, int slot);
    void setMidiOutputDevice(juce::ReferenceCountedObjectPtr<MidiOutputDevice> device);
    void setHostMidiOutputEnabled(bool enabled);
    void setLowestNote(int note) override;
    void schedulePresetWrites(int delayMs) override;
    void presetFileNotWritten(const juce::String& name, const juce::File& file,
                              const juce::String& whyNot) override;
    void presetFileNote(const juce::String& line) override;

    int getPolyphony();
    int getSustainType();
    float getVelocityGain();
    int getVelocityCurve();
    int getPitchBendType();
    int getPitchBendRange() override;
    int getPitchShift();
    float getInstrumentGain();
    float getEffectGain();
    int getLowestNote() override;
    MidiProcessor::Ptr getMidiProcessor(int slot) const;
    /** Empties a Notewright slot whose script failed to start: the failure goes to the log, stays with the
        slot (until the slot is set again) and, the first time, is told to the user. */
    void notewrightFailed(int slot, const juce::String& scriptName, const juce::String& error);
    /** The user chose something else for the slot: the saved state it kept since its script failed to
        load goes. Until then an empty slot stores that state, so that the script comes back with its
        values once it works again. */
    void forgetKeptNotewrightState(int slot);
    /** Why the slot's script failed, "" when it did not. */
    juce::String getNotewrightFailure(int slot) const { return notewrightFailures.get(slot); }

    // Frames, MIDI learn and program change (message thread)
    void frameAnalysed(const NoteState& frame) override;
    void handleIncomingMidi(const juce::MidiBuffer& buffer);
    void handleControllerChange(int controllerNumber, int value);
    /** Standalone only: picks a project by the program number, loaded ten heartbeats later. */
    void handleProgramChange(int program);
    void loadMidiLearnBindings();
    /** The lowest controller number bound to the code, or -1. */
    int getLearnedController(int code) const;
    void removeLearnedController(int controllerNumber);
    /** Arms learning for a code; 11 disarms. */
    void setLearnTarget(int code) { learnTarget = code; }
    int getLearnTarget() const { return learnTarget; }
    void setProgramChangeEnabled(bool enabled) { programChangeEnabled = enabled; }
    LevelRing* getLevelRing() const { return levelRing.get(); }
    LevelRing* getBrightnessRing() const { return brightnessRing.get(); }
    FrameRing& getFrameRing() { return frameRing; }

    // Projects (standalone; message thread). Names that are empty or would leave the project folder
    // are refused: every operation then answers false and writes nothing.
    juce::StringArray getProjectNames();
    const juce::String& getCurrentProjectName() const { return currentProjectName; }
    /** Writes a new project, from the current settings (with the hosted plug-ins' and the scripts' states
        as they are now) or empty; false when the name is refused, taken or cannot be written. */
    bool createProject(const juce::String& name, bool fromCurrentSettings);
    bool saveProject();
    /** Writes the project and the settings as they are in memory, asking no plug-in for its state: for a
        quit that a hosted plug-in holds up. May run off the message thread while that thread is stuck;
        it waits for a write of the same files in progress, so the last write holds the newest values.
        movedOn is told after each file it has written. */
    void saveWithoutPlugins(PluginRestoreGuard::Ending ending, const std::function<void()>& movedOn = {});
    /** The save of a quit was cut at its limit (saveWithoutPlugins, or the end's own save, did not finish):
        says on standard error which of the settings and the project the end has not written (as not saved
        where its write has not begun, which none does after the cut; as perhaps not saved where it is under
        way), from names known before, with no call on the disk, which may not answer. Then it notes for the
        next start what the end lost and that the run was asked to quit, first in the runtime folder, which
        lives on a disk of its own, and ends the run's mark, which no start counts as an unclean end; the note
        in the user folder and the mark's end wait on nothing else and are waited for a few seconds, and a
        mark that is still there then is said on standard error. Runs on another thread while the save may
        still be under way, and waits for no lock that the save holds across a write to the disk: its log
        lines go to the log on a thread of their own. Answers the exit status. */
    int endSaveCut();
    /** Told on the message thread at each step of the start and the shutdown and before each hosted
        plug-in is loaded or its or a script's state is asked for: a quit that moves on is told from one
        that is stuck. */
    void setProgressListener(std::function<void()> listener) { progressListener = std::move(listener); }
    bool loadProject(const juce::String& name, bool startServicesAfterwards);
    /** Why the named project does not open, for the user: its file, and what is wrong with it. */
    juce::String whyProjectCannotOpen(const juce::String& name);
    /** A file or a folder of the project folder has the name's place. */
    bool isProjectNameTaken(const juce::String& name);
    bool deleteProject(const juce::String& name);
    /** Moves the project's file; renaming the current project makes the new name current, keeping its
        unsaved changes. */
    bool renameProject(const juce::String& oldName, const juce::String& newName);
    /** Writes the hosted plug-ins' and the Notewright slots' states into the project settings. */
    void storeMidiProcessorStates();
    /** Closes the hosted instrument and effect before another project's settings come in. */
    void closeHostedPlugins();
    static bool isValidProjectName(const juce::String& name);

    // The plug-in's host parameters (codes 0 to 9) and its state (message thread).
    /** A code's normalised value as last applied: published by every change and after every start of the
        services (a restored state's included), read without lock or wait on any thread, so a host's
        reading never waits for a restore that holds the settings. */
    float getPublishedValue(int code) const;
    float getParameterDefaultNormalised(int code);
    /** The text a code's normalised value shows once applied. Any thread: it reads only the value and
        tables that never change, so a host may ask on its audio thread, without lock or wait. */
    juce::String getParameterValueText(int code, float normalisedValue) const;
    /** The project settings, with the hosted plug-ins' and the Notewright slots' states stored first,
        as one element named after the product. */
    std::unique_ptr<juce::XmlElement> createHostState();
    /** Replaces the project settings with a saved state's values and starts the services on them. */
    void restoreHostState(const juce::XmlElement& state);
    /** Whether the player's instrument can sound: not while the built-in one still loads its sounds.
        Any thread: it reads the instrument under the player's lock, as a block does. */
    bool canInstrumentSound() const;

    void sendMidiMessage(const juce::MidiMessage& message);
    void playNote(juce::uint8 note, juce::uint8 velocity);
    void allNotesOff();

private:
    struct SteppedSetting;
    /** The six settings whose values are steps; one entry chooses, reads, applies, sets for a block and
        shows each, and nothing else writes their steps. */
    static const SteppedSetting steppedSettings[6];
    static const SteppedSetting* findStepped(int code);
    /** The highest step of a stepped setting: its range's, or the last sustain type. */
    int highestStep(const SteppedSetting& setting) const;
    /** The recogniser's voices for a recognition type's voices, the polyphonic hold included. */
    int polyphonyFor(int value) const;

    void applyNormalisedValueNow(int code, float value, int controllerNumber);
    /** The player for a setting's setter to set; none while a host's value is applied, whose part in the
        blocks only the blocks set (one writer, so no older value lands after a newer one). */
    TactusPlayer* playerOfSetting() const { return applyingHostValue ? nullptr : getPlayer(); }
    /** Stores the current recognition preset with the change and selects it again. */
    void changeCurrentPreset(const std::function<void(RecognitionPreset&)>& change);
    double readSetting(const SettingRange& range);
    void startMidiOutput();
    void startPluginManager(std::unique_ptr<PluginManager>& manager, bool instrument);
    void loadMetronomeSounds();
    void applyProjectSettings();
    void restoreMidiProcessors();
    void openLog(const juce::String& name);
    void logRecognitionState(bool enabled);
    void createEngine(AudioSystem* audioSystem);
    void loadPendingProject();
    void openProjectAtStart();
    /** Starts a new, empty Default in place of one that cannot be opened (kept aside) and says so. */
    juce::String openFreshDefault(bool startServicesAfterwards);
    juce::File getProjectFolder();
    /** Worked out from the names alone, with no call on the disk (a quit's cut names the file so). */
    juce::File getProjectFile(const juce::String& name) const;
    bool writeSettingsFile(juce::String* whyNot = nullptr);
    // What the end of a run could not keep, for the standalone, whose end no window shows: said on standard
    // error as the run ends, and kept (UnsavedAtEndNote) for the next start to tell: what it was and why.
    struct Unsaved
    {
        juce::String now, nextStart;
        bool fileLost = true; // a file could not be written, not only a plug-in's state missed
    };
    Unsaved unsavedProject(const juce::File& file, const juce::String& whyNot,
                           const juce::String& advice) const;
    Unsaved unsavedSettings(const juce::String& whyNot, const juce::String& advice) const;
    /** What to do about a file whose write failed for whyNot, which depends on that and on what stands in
        its place: asks the disk, which has answered the write, unless the disk itself failed. */
    static juce::String adviceAfterFailedWrite(const juce::File& file, const juce::String& fileWord,
                                               const juce::String& whyNot);
    /** A file whose write was under way as the quit was cut: it may have landed before the end, or not. */
    Unsaved perhapsUnsavedProject(const juce::File& file) const;
    Unsaved perhapsUnsavedSettings() const;
    Unsaved unsavedPluginState(const juce::String& identifier, PluginRestoreGuard::Ending ending) const;
    /** Keeps it for the next start's note, says it on standard error, then logs it. */
    void noteUnsavedAtEnd(const Unsaved& unsaved);
    /** The same without the log line, which a disk that holds the save up may hold up too. */
    void keepUnsavedAtEnd(const Unsaved& unsaved);
    /** Writes what the end could not keep for the next start; where nothing is left of what an earlier write
        of this end noted, that note goes. Under fileLock. */
    void writeUnsavedAtEndNote();
    /** The end's save has written the project with states that a held save said were lost: says so on
        standard error, and the next start's note no longer says they were lost. Under fileLock. */
    void withdrawStatesSavedAfterAll();
    /** The cut's part of writeUnsavedAtEndNote and unmarkRun, none of it waiting on another: see
        endSaveCut. */
    void leaveCutForNextStart();
    void tellUnsavedAtLastEnd();
    /** At the standalone's start: a user folder that takes no file is told, as nothing of the run would be
        kept. */
    void tellIfUserFolderTakesNoFiles();
    void madeProgress();
    /** The end of a marked run has saved: the run is unmarked, and a crash from now on ends the process as
        this end would have, blaming nobody. Called under fileLock. */
    void endAsSaved();
    /** Ends the run's mark (markRun), once, whichever thread comes first: the end's save or its cut. */
    void unmarkRun();
    // How far the end has come with writing one of its files, the project or the settings (under endLock).
    enum class EndWrite
    {
        notBegun,
        underway,
        settled // written, or told why not: a cut leaves it unnamed
    };
    /** Before the end writes the file: false once the quit's save was cut, which has told the file as not
        saved, so that no write begins after it and proves it untrue. */
    bool beginEndWrite(EndWrite& write);
    /** The end wrote the file, or told why not. */
    void settleEndWrite(EndWrite& write);

    ResourceArchive resources; // first: built before, and freed after, everything else
    Shell shell;
    std::unique_ptr<TactusEngine> engine;
    bool audioUnit = false;
    int instanceIndex = -1;
    double hostSampleRate = 0.0;
    int hostInputChannels = 0, hostBlockSize = 0;
    SettingsFile settingsFile;
    juce::PropertySet globalSettings{false};
    juce::PropertySet projectSettings{false};
    juce::String currentProjectName;
    // Held while the settings or the current project's file is written, and while the current project's
    // name or values change wholesale: saveWithoutPlugins may write from another thread.
    juce::CriticalSection fileLock;
    // Held only briefly, never across a write, also under fileLock: what the end has kept, which a cut save
    // reads while the save may hold fileLock. The current project's name changes under both locks.
    std::mutex endLock;
    // Under endLock: what the end could not keep, how far its writes have come, and whether its save was cut.
    juce::StringArray unsavedAtEnd;
    EndWrite projectEndWrite = EndWrite::notBegun, settingsEndWrite = EndWrite::notBegun;
    bool saveCut = false;
    std::atomic<bool> fileLostAtEnd{false};
    // The plug-in each slot holds (the instrument's first), whether the end's save has its state yet, and
    // what a held save said of that state as lost, until the end saves it after all; under fileLock.
    struct SlotState
    {
        juce::String plugin;
        bool takenAtEnd = false;
        juce::String toldLost;
    };
    // The note this end wrote for the next start (writeUnsavedAtEndNote), which a later write replaces; under
    // fileLock.
    juce::File endNote;
    std::array<SlotState, 2> slotStates;
    std::function<void()> progressListener;
    juce::String pendingProjectName;
    int pendingCountdown = 0;
    std::atomic<int> polyphonicHolds{0};
    // The two pitch-bend settings as last set, for setForBlock, which cannot read the project values.
    std::atomic<int> bendsOn{0}, bendSemitones{0};
    bool applyingHostValue = false; // message thread: the blocks set what the value plays with
    juce::File userDirectory;
    juce::File fallbackDirectory; // FallbackFolder: the run's mark and the crash record where the above fails
    bool crashNetToldOff = false; // the start told that no folder keeps the records of crashes
    std::unique_ptr<PluginRestoreGuard> restoreGuard;
    bool lastRunBlamed = false; // the restore guard blamed a plug-in for how the last run ended
    std::shared_ptr<RunMarker> runMarker; // shared with the threads of a quit's cut, which may outlive it
    juce::CriticalSection noticeLock;
    std::vector<UserNotice> userNotices;
    juce::StringArray unloggedNotices;           // told before the log was open
    juce::StringArray loggedPresetNotes;         // each said once a run, however often the presets are read
    std::atomic<int> loggedRecognitionState{-1}; // 1 enabled, 0 disabled, -1 not yet said
    NotewrightFailures notewrightFailures;
    // The saved value of each Notewright slot whose script did not load, as the project held it.
    std::array<juce::String, NotewrightFailures::slots> keptNotewrightStates;
    juce::String storedNotewrightState(int slot, MidiProcessor* processor) const;
    // Shared with the lines a cut hands to a thread of their own (endSaveCut), which may outlive it.
    std::shared_ptr<juce::FileLogger> logger;
    // On the thread of a quit's cut while it runs: where its log lines go, so that it waits for no lock of
    // the log's (log).
    static thread_local DetachedLogWriter* logOfTheCut;
    juce::File logFile;
    int crashLogDescriptor = -1;
    ObserverSet<TonverraInterfaceObserver> observers;
    std::unique_ptr<LevelRing> levelRing, brightnessRing;
    AudioSystem* deviceAudioSystem = nullptr;
    std::unique_ptr<RecognitionPresetManager> presetManager;
    std::unique_ptr<OutputRouteManager> routeManager;
    std::unique_ptr<PluginMidiMode> pluginMidiMode;
    std::unique_ptr<PluginManager> instrumentManager, effectManager;
    bool initialised = false;
    enum class EndSave
    {
        notBegun,
        underway,
        done
    } endSave = EndSave::notBegun;
    bool programChangeEnabled = false;
    std::map<int, int> learnMap; // controller number -> setting code
    int learnTarget = 11;
    ObserverSet<ControlObserver> controlObservers;
    std::array<std::atomic<float>, SettingInfo::numSettings> publishedValues{};
    void publishValues();
    juce::StringArray sustainTypeNames;
    FrameRing frameRing;
    // The newest value a host sent per setting code, waiting for the message thread.
    struct HostChange
    {
        std::atomic<float> value{0.0f};
        std::atomic<int> controllerNumber{-1};
        std::atomic<bool> posted{false};
    };
    std::array<HostChange, SettingInfo::numSettings> hostChanges;
    std::atomic<bool> presetWritesScheduled{false};
    // Writes the recognition set-ups that wait, once, a while after the first change that asked for it.
    // Owned, so that a write still waiting when the controller goes leaves nothing behind.
    struct PresetWriteTimer : juce::Timer
    {
        explicit PresetWriteTimer(TonverraInterface& owner) : controller(owner) {}
        void timerCallback() override;
        TonverraInterface& controller;
    } presetWriteTimer{*this};
    juce::WeakReference<TonverraInterface> selfReference; // made on the message thread, copied by any

    JUCE_DECLARE_WEAK_REFERENCEABLE(TonverraInterface)
    JUCE_DECLARE_NON_COPYABLE(TonverraInterface)
};

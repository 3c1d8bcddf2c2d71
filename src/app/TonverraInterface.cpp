/*
 * Implements the application controller's life, settings, notices and log, and its crash handling.
 * Construction reads the settings file, clears temporary files that earlier runs left behind and
 * tells the user which plug-ins the restore guard blames for the last run. initialise then opens
 * the log, creates and starts the engine and starts the services. shutdown saves first through
 * saveAtEnd and then frees the output manager, the plug-in managers and the engine, in that order.
 * The file-scope atomics carry what logCrash may read inside a signal handler: the controller
 * whose log takes crash reports, that log's descriptor and, once a marked run's end has saved, the
 * status to exit with.
 */
#include "app/TonverraInterface.h"

#include "app/CrashHandler.h"
#include "app/RunMarker.h"
#include "app/midiout/OutputRouteManager.h"
#include "app/midiout/PluginMidiMode.h"
#include "audio/AudioSystem.h"
#include "audio/InternalAudioSystem.h"
#include "core/DetachedLogWriter.h"
#include "core/FallbackFolder.h"
#include "core/FileReplacement.h"
#include "core/FrameworkLogger.h"
#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "core/SignalSafeWrite.h"
#include "core/WriteFailureReason.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "hosting/PluginIdentity.h"
#include "hosting/PluginManager.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/VSTHost.h"
#include "recognition/RecognitionPresetManager.h"
#include "scripting/LuaMidiProcessor.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace
{
// The controller whose log receives crash reports; read inside the signal handler.
std::atomic<TonverraInterface*> currentController{nullptr};
// The log descriptor of the registered controller, or -1 when none is registered. openLog sets it,
// and clearCurrentController resets it.
std::atomic<int> currentCrashDescriptor{-1};
// Set once a marked run's end has saved, with a descriptor of the log that stays open to the process's end,
// and whether that save kept everything.
std::atomic<bool> savedRunEnded{false};
std::atomic<bool> savedEverything{false};
// This is a dup of the controller's descriptor, so it stays valid after the destructor closes
// crashLogDescriptor.
std::atomic<int> savedRunLogDescriptor{-1};
std::atomic<int> savedRunEndStatus{0}; // the exit status the saved end gave (endStatus)

// The compare-exchange clears the registration only while this controller is still the registered
// one, so a controller that opened its log later keeps its crash reports.
void clearCurrentController(TonverraInterface* controller)
{
    auto* expected = controller;
    if (currentController.compare_exchange_strong(expected, nullptr))
        currentCrashDescriptor = -1;
}

// "A, B and C".
juce::String joinedNames(const juce::StringArray& names)
{
    // For example, {} gives "", {"A"} gives "A", and {"A","B","C"} gives "A, B" + " and " + "C".
    if (names.size() < 2)
        return names.joinIntoString({});
    juce::StringArray first(names);
    first.removeRange(names.size() - 1, 1);
    return first.joinIntoString(", ") + " and " + names[names.size() - 1];
}

// The notice's words for what a left-out plug-in did at the last run.
juce::String whatThePluginDid(const PluginRestoreGuard::Blame& blame)
{
    using Guard = PluginRestoreGuard;
    // Each phrase begins with a space because it is appended straight after the plug-in's shown
    // name.
    if (blame.reason == Guard::Reason::didNotReturn)
        return " had not finished taking back its saved state when " +
               (blame.ending == Guard::Ending::displayLost
                    ? "the display went away and " + getProductName() + " had to end without it"
                    : getProductName() + " had to be ended at its quit");
    const auto crashed = " crashed " + getProductName();
    // Guard::Doing::restoring leaves the switch, as does any value not listed, so both end in the
    // closing sentence about restoring.
    switch (blame.doing)
    {
    case Guard::Doing::playing:
        return crashed + " while it played (in its audio processing)";
    case Guard::Doing::called:
        return crashed + " while " + getProductName() + " called it (its editor or its programs, say)";
    case Guard::Doing::ownThread:
        return crashed + " on a thread of its own (a loader it left running, say)";
    case Guard::Doing::restoring:
        break;
    }
    return crashed + " while its saved state was being restored";
}
} // namespace

TonverraInterface::TonverraInterface(int productKind, const juce::String& version,
                                     const juce::String& buildWord, Shell shellToServe,
                                     const juce::String& hostName)
    : resources(themeColoursOfKind(productKind).primary, themeColoursOfKind(productKind).secondary),
      shell(shellToServe), settingsFile(SettingsFile::defaultFileFor(productNameOfKind(productKind)))
{
    selfReference = this;
    // The framework's own warnings, and ours written through it, go into the log file too.
    FrameworkLogger::install();
    // Before openLog registers a controller, logCrash still records the fatal signal for the
    // restore guard but writes nothing to a log.
    CrashHandler::install(&TonverraInterface::logCrash);
    setProductInfo(productKind, version, buildWord, hostName);
    // Three names, as many as numSustainTypes.
    sustainTypeNames.add("Defined by instrument");
    sustainTypeNames.add("Stack (with CC64)");
    sustainTypeNames.add("Hold and Switch to Guitar Amp (with CC64)");

    juce::File keptAsideSettings;
    // keptAsideSettings stays a default-constructed File when even the rename failed, which
    // selects the second wording.
    if (!settingsFile.read(globalSettings, keptAsideSettings))
        tellUser("The settings file " + settingsFile.getFile().getFullPathName() +
                 " could not be read, so every setting starts from its default. " +
                 (keptAsideSettings != juce::File()
                      ? "The old file was kept as " + keptAsideSettings.getFullPathName() + "."
                      : juce::String("The old file could not be kept aside.")));
    // Everything the run keeps (log, projects, fallback folder, run marker) is placed relative to
    // the folder that holds the settings file.
    userDirectory = settingsFile.getFile().getParentDirectory();
    fallbackDirectory = FallbackFolder::of(userDirectory);
    tellIfUserFolderTakesNoFiles();
    // What a run ended between writing one of its files and renaming it into place left behind.
    removeStaleTemporaryFiles(userDirectory);
    for (const auto* written : {"TNProjects", "Notewright", "Lucoder", "Resynth"})
        removeStaleTemporaryFiles(userDirectory.getChildFile(written));
    removeStaleTemporaryFiles(FallbackFolder::open(fallbackDirectory, FallbackFolder::Opening::findOnly));

    // The guard saves through writeSettingsFile, so its writes take fileLock like every other
    // write of the settings.
    restoreGuard = std::make_unique<PluginRestoreGuard>(
        globalSettings, [this] { return writeSettingsFile(); }, userDirectory, fallbackDirectory);
    const auto blamed = restoreGuard->takeBlame();
    // This is remembered for markRun, which passes it to RunMarker::begin.
    lastRunBlamed = !blamed.empty();
    juce::StringArray told;
    for (const auto& blame : blamed)
    {
        // Only the blame's own identifier is checked against told. A later blame naming a plug-in
        // already named, alone or alongside another, is skipped, so a group reported as A with B
        // is not reported again as B with A.
        if (told.contains(blame.identifier))
            continue;
        told.add(blame.identifier);
        told.addArray(blame.alongside);
        if (blame.alongside.isEmpty())
        {
            tellUser(
                "The plug-in " + PluginIdentity::shownNameOf(blame.identifier) + whatThePluginDid(blame) +
                ", so it is left out until you choose it again. Its state is kept in the project: choose "
                "the plug-in again to try it once more.");
            continue;
        }
        // Nothing told them apart: one of them did it, and each is left out.
        juce::StringArray names;
        names.add(PluginIdentity::shownNameOf(blame.identifier));
        for (const auto& other : blame.alongside)
            names.add(PluginIdentity::shownNameOf(other));
        // With two names the text says "both"; with three or more it says "all of them".
        tellUser("One of the plug-ins " + joinedNames(names) + whatThePluginDid(blame) +
                 ", and it could not be told which, so " + (names.size() == 2 ? "both" : "all of them") +
                 " are left out until you choose each again. Their states are kept in the project: choose "
                 "them again one at a time to find out which it was.");
    }

    // Only the standalone reports what its last end could not save and opens its project while it
    // is constructed.
    if (!isPlugin())
    {
        tellUnsavedAtLastEnd();
        openProjectAtStart();
    }
}

TonverraInterface::~TonverraInterface()
{
    // Deleted without a shutdown, the engine would go on running the player on its audio thread and
    // the settings of the run would be lost: shut down first.
    shutdown();
    // Unregistering after shutdown means a crash during shutdown's saves still reaches this
    // controller's log.
    clearCurrentController(this);
    presetManager.reset(); // saves the presets through the project settings, which must still exist
    instrumentManager.reset();
    effectManager.reset();
    pluginMidiMode.reset();
    routeManager.reset();
    // The logger is detached from the framework before it is freed, so no framework warning is
    // written to a deleted logger.
    if (logger != nullptr)
        FrameworkLogger::removeLogFile(*logger);
    logger.reset();
    if (crashLogDescriptor >= 0)
        ::close(crashLogDescriptor);
    // After a saved end the handler stays to the process's end: a thread a plug-in left running may crash
    // yet, and that must not end the program as a crash.
    if (!savedRunEnded.load())
        CrashHandler::uninstall();
}

void TonverraInterface::markRun()
{
    // The marker is shared because the threads of a quit's cut may still use it after this
    // controller is gone.
    runMarker = std::make_shared<RunMarker>(userDirectory, fallbackDirectory);
    // One unclean end may be a kill or a power loss; a crash blamed on a plug-in has left that one out.
    const auto records = runMarker->begin(lastRunBlamed);
    // When the start has already told that no folder keeps crash records, the same warning is not
    // given twice.
    if (const auto why = runMarker->whyUnmarked(); why.isNotEmpty() && !crashNetToldOff)
        tellUser(getProductName() + " cannot keep its records of this run in " +
                 userDirectory.getFullPathName() + " nor in " + fallbackDirectory.getFullPathName() + " (" +
                 why + "), so should a plug-in make " + getProductName() +
                 " crash, the next start cannot leave that plug-in out.");
    if (records.isEmpty())
        return; // nothing to leave out: no hosted plug-in ran in those runs
    // The records are left out before the user is told, so the plug-ins are out however the notice
    // is handled.
    restoreGuard->leaveOut(records);
    juce::StringArray leftOut;
    for (const auto& record : records)
        leftOut.add(PluginIdentity::shownNameOf(record));
    tellUser(
        getProductName() +
        " ended unexpectedly the last two times it ran, and the cause is not known: no plug-in was found "
        "at fault. As a precaution, so that it runs, " +
        (leftOut.size() == 1 ? "the plug-in it had loaded then, " + leftOut[0] + ", is"
                             : "the plug-ins it had loaded then, " + joinedNames(leftOut) + ", are") +
        " left out until you choose " + (leftOut.size() == 1 ? "it" : "each") +
        " again in the Instrument or Amp/Effect list. Your choices and their states are kept in the "
        "project." +
        (leftOut.size() == 1 ? juce::String()
                             : " Choose them again one at a time: should " + getProductName() +
                                   " end unexpectedly again, the one chosen last is the likely cause."));
}

void TonverraInterface::loading(const juce::String& identifier)
{
    if (runMarker != nullptr)
        runMarker->loading(identifier);
}

void TonverraInterface::endAsSaved()
{
    // Without a marker (the plug-in, or a standalone that never called markRun), ending as saved
    // changes nothing, and crashes still blame plug-ins.
    if (runMarker == nullptr)
        return;
    unmarkRun();
    // The status and savedEverything are stored before savedRunEnded is set, so a handler that
    // sees the flag reads values already in place.
    savedRunEndStatus = endStatus();
    {
        const std::lock_guard<std::mutex> lock(endLock);
        // unsavedAtEnd is guarded by endLock, so it is read under that lock here.
        savedEverything = unsavedAtEnd.isEmpty() && savedRunEndStatus.load() == 0;
    }
    // The exchange makes the dup happen once per process. A crash between the exchange and the
    // store finds -1 and exits without writing a line.
    if (!savedRunEnded.exchange(true) && crashLogDescriptor >= 0)
        savedRunLogDescriptor = ::dup(crashLogDescriptor);
}

void TonverraInterface::unmarkRun()
{
    if (runMarker != nullptr)
        runMarker->end();
}

int TonverraInterface::getProductKind()
{
    // The call is qualified with :: so it reaches the global function rather than this member.
    return ::getProductKind();
}

juce::String TonverraInterface::getInstanceName() const
{
    if (!isPlugin())
        return getUndefinedText();
    // instanceIndex counts from 0, so index 0 shows as "#1".
    return getProductName() + " #" + juce::String(instanceIndex + 1);
}

void TonverraInterface::setHostAudioInfo(double sampleRate, int inputChannels, int blockSize)
{
    hostSampleRate = sampleRate;
    hostInputChannels = inputChannels;
    hostBlockSize = blockSize;
}

TactusPlayer* TonverraInterface::getPlayer() const
{
    return engine != nullptr ? engine->getPlayer() : nullptr;
}

void TonverraInterface::openLog(const juce::String& name)
{
    // There is one log file per product and build word, in the user directory, which is created if
    // missing.
    logFile = userDirectory.getChildFile(getProductName() + " Log " + getBuildWord() + ".txt");
    userDirectory.createDirectory();
    // A previous logger is detached first, so a second openLog does not leave the framework
    // writing to two files.
    if (logger != nullptr)
        FrameworkLogger::removeLogFile(*logger);
    logger = std::make_shared<juce::FileLogger>(logFile, getProductName() + " " + getVersionText() + " - " +
                                                             name + " " + getWordSizeText());
    FrameworkLogger::addLogFile(*logger);

    if (crashLogDescriptor < 0)
        crashLogDescriptor = ::open(logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The descriptor is published before the controller pointer; logCrash checks the pointer first
    // and the descriptor after it.
    currentCrashDescriptor = crashLogDescriptor;
    currentController = this;
}

void TonverraInterface::initialise(const juce::String& name, AudioSystem* audioSystem)
{
    // A second initialise only logs and returns, so the engine and rings are made once per
    // shutdown cycle.
    if (initialised)
    {
        log("Already Initialized");
        return;
    }

    openLog(name);
    log("Settings file: " + settingsFile.getFile().getFullPathName());
    log("User Directory: " + userDirectory.getFullPathName());
    log("Log file: " + logFile.getFullPathName());
    {
        // The same lock as tellUser's, so a notice told during the flush is not lost between
        // logging and clearing.
        const juce::ScopedLock sl(noticeLock);
        for (const auto& text : unloggedNotices)
            log(text);
        unloggedNotices.clear();
    }
    log("Init Begin");

    // The rings exist only from initialise on, so their getters return null before then.
    levelRing = std::make_unique<LevelRing>(levelRingSize);
    brightnessRing = std::make_unique<LevelRing>(levelRingSize);

    madeProgress();
    createEngine(audioSystem);
    madeProgress();
    loadMetronomeSounds();

    // This is set before startServices, which may return early while the agreement is not
    // accepted, leaving the controller initialised but with no managers.
    initialised = true;
    log("Load Settings");
    startServices();
    log("Init End");
}

void TonverraInterface::createEngine(AudioSystem* audioSystem)
{
    log("Create Tactus Engine");
    engine = std::make_unique<TactusEngine>(userDirectory.getFullPathName());
    engine->addObserver(this);

    log("Create Audio System");
    if (audioSystem == nullptr)
    {
        // With no audio system handed in, one is built from the device state that saveAtEnd stored
        // under "audiosystem".
        const auto saved = parseOutsideXml(globalSettings.getValue("audiosystem"));
        juce::String error;
        auto created = engine->getPlatform().createAudioSystem(256, saved.get(), error);
        if (created == nullptr)
        {
            log("  Could not find any audio devices");
            if (error.isNotEmpty())
                log(error);
        }
        // A failed creation passes null on to engine->start. Otherwise release hands ownership to
        // the engine.
        audioSystem = created.release();
    }

    log("Start Tactus Engine");
    engine->start(audioSystem);

    log("Setup Tactus Engine");
    engine->setTracking(::getProductKind());
    engine->getPlatform().addObserver(this);

    auto* running = engine->getAudioSystem();
    // deviceAudioSystem is kept only when the running system has an internal audio system, and is
    // null otherwise.
    deviceAudioSystem =
        running != nullptr && running->getInternalAudioSystem() != nullptr ? running : nullptr;
}

void TonverraInterface::loadMetronomeSounds()
{
    // The entries stay owned here and are freed when this method returns; the player gets raw
    // pointers for the duration of the call.
    auto first = resources.openEntry("metronome1.wav");
    auto second = resources.openEntry("metronome2.wav");
    if (auto* player = getPlayer())
        player->loadMetronomeSounds(first.get(), second.get());
}

void TonverraInterface::startServices()
{
    // The preset manager is made once, but its presets are read again at every start of the
    // services.
    if (presetManager == nullptr)
        presetManager = std::make_unique<RecognitionPresetManager>(*this);
    presetManager->loadPresets();

    // Without agreement only the published values are refreshed; acceptLicenceAgreement calls
    // startServices again once accepted.
    if (!isLicenceAgreementAccepted())
    {
        publishValues();
        return;
    }

    enableRecognition();
    startMidiOutput();
    startPluginManager(instrumentManager, true);
    startPluginManager(effectManager, false);

    const auto preset = presetManager->getCurrentPreset();
    log("Recognition Setup: " + preset.name);
    // The value is truncated to a percentage, so 0.755 logs as 75.
    log("Sensitivity: " + juce::String((int)(preset.sensitivity * 100.0f)));
    log("Pitch Prediction: " + juce::String(preset.pitchPrediction));

    applyProjectSettings();
    restoreMidiProcessors();
    loadMidiLearnBindings();
    publishValues();
}

void TonverraInterface::startMidiOutput()
{
    if (isPlugin())
    {
        if (pluginMidiMode == nullptr)
        {
            log("Starting Plugin MIDI Output Manager");
            pluginMidiMode = std::make_unique<PluginMidiMode>(*this);
        }
        // The manager is created on the first start, and its saved mode or route is restored at
        // every start.
        pluginMidiMode->restoreMode();
    }
    else
    {
        if (routeManager == nullptr)
        {
            log("Starting MIDI Output Manager");
            routeManager = std::make_unique<OutputRouteManager>(*this);
        }
        routeManager->restoreRoute();
    }
}

void TonverraInterface::startPluginManager(std::unique_ptr<PluginManager>& manager, bool instrument)
{
    if (manager == nullptr)
    {
        log(instrument ? "Starting Instrument Manager" : "Starting Effect Manager");
        manager = std::make_unique<PluginManager>(*this, instrument);
    }
    // Progress is reported before the reload, which may load hosted plug-ins and take long.
    madeProgress();
    manager->reloadPlugins();
}

void TonverraInterface::applyProjectSettings()
{
    // Read through the typed getters: what a file or a host left out of range arrives clamped, and the
    // setters store it back that way.
    const int polyphony = getPolyphony();
    setPolyphony(polyphony);
    log(juce::String("Recognition: ") + (polyphony > 1 ? "Polyphonic" : "Monophonic"));

    const int sustain = getSustainType();
    setSustainType(sustain);
    log("Sustain: " + juce::String(sustain));

    const auto velocityGain = getVelocityGain();
    setVelocityGain(velocityGain);
    log("Velocity: " + juce::String(velocityGain));

    // Applied as the 8-bit values the player keeps.
    const auto curve = (juce::int8)getVelocityCurve();
    setVelocityCurve(curve);
    log("Velocity Curve: " + juce::String(curve));

    const auto bendType = (juce::int8)getPitchBendType();
    setPitchBendType(bendType);
    log("Pitch Bend Type: " + juce::String(bendType));

    const auto bendRange = (juce::int8)getPitchBendRange();
    setPitchBendRange(bendRange);
    log("Pitch Bend Range: " + juce::String(bendRange));

    const auto shift = (juce::int8)getPitchShift();
    setPitchShift(shift);
    log("Pitch Shift: " + juce::String(shift));

    const auto instrumentGain = getInstrumentGain();
    setInstrumentGain(instrumentGain);
    const auto effectGain = getEffectGain();
    setEffectGain(effectGain);
    // The gains are logged as truncated percentages, so 0.5 logs as 50.
    log("Instrument Gain: " + juce::String((int)(instrumentGain * 100.0f)));
    log("Effect Gain: " + juce::String((int)(effectGain * 100.0f)));
}

void TonverraInterface::restoreMidiProcessors()
{
    // Slots count from 1 here, while keptNotewrightStates counts from 0 (slot - 1).
    for (int slot = 1; slot <= 3; ++slot)
    {
        const auto saved = getProjectValue("midiprocessor" + juce::String(slot), {});
        // Any state kept from an earlier failure is dropped first, so only a slot that fails now
        // keeps its saved text.
        forgetKeptNotewrightState(slot);
        juce::MemoryBlock state;
        state.fromBase64Encoding(saved);
        // A missing value, or one that decodes to nothing, empties the slot.
        if (state.isEmpty())
        {
            setMidiProcessor(nullptr, slot);
            continue;
        }
        juce::String error;
        auto processor = LuaMidiProcessor::restoreFromState(state, getUserFolder("Notewright"), error);
        if (error.isEmpty())
        {
            setMidiProcessor(processor.get(), slot);
            continue;
        }
        // A script that did not start is told as its failure; one refused before it was read (a path
        // outside the Notewright folder) is logged. Either way the slot stays empty and keeps what was
        // saved, so that the script comes back with its values once it works again.
        keptNotewrightStates[(size_t)(slot - 1)] = saved;
        // A non-null processor means the script was read but did not start; a null one means it
        // was refused before being read.
        if (processor != nullptr)
            notewrightFailed(slot, processor->getDisplayName(), error);
        else
        {
            log("Error: " + error);
            setMidiProcessor(nullptr, slot);
        }
    }
}

void TonverraInterface::update()
{
    // The engine's pending events are processed before a pending project load is looked at.
    if (engine != nullptr)
        engine->processPendingEvents();
    if (!isPlugin())
        loadPendingProject();
}

void TonverraInterface::enableRecognition()
{
    logRecognitionState(true);
    // Enabling also turns host MIDI output on, but disabling leaves it as it is.
    setHostMidiOutputEnabled(true);
    if (auto* player = getPlayer())
        player->setRecognitionSuspended(false);
}

void TonverraInterface::disableRecognition()
{
    logRecognitionState(false);
    if (auto* player = getPlayer())
        player->setRecognitionSuspended(true);
}

void TonverraInterface::logRecognitionState(bool enabled)
{
    // Every page that shows enables it again: the log tells a change only.
    const int state = enabled ? 1 : 0;
    // The exchange returns the previous state, and the initial -1 differs from both, so the first
    // call always logs.
    if (loggedRecognitionState.exchange(state) != state)
        log(enabled ? "Recognition Enabled" : "Recognition Disabled");
}

void TonverraInterface::shutdown()
{
    // A controller that is not initialised returns at once, which lets the destructor call
    // shutdown unconditionally.
    if (!initialised)
        return;

    // The save comes first, while the managers and the engine can still give their states.
    saveAtEnd();
    madeProgress();
    if (isPlugin())
    {
        log("Destroying Plugin MIDI Output Manager");
        pluginMidiMode.reset();
    }
    else
    {
        log("Destroying Output Route Manager");
        routeManager.reset();
    }
    madeProgress();
    log("Destroying Instrument Manager");
    instrumentManager.reset();
    madeProgress();
    log("Destroying Effect Manager");
    effectManager.reset();

    madeProgress();
    log("Destroying Tactus Engine");
    engine->removeObserver(this);
    engine.reset();
    deviceAudioSystem = nullptr;

    madeProgress();
    log("Exit End");
    initialised = false;
    // The save state is reset so that a later initialise and shutdown saves again.
    endSave = EndSave::notBegun;
    // After this, a crash is still recorded for the restore guard but is no longer written to this
    // log.
    clearCurrentController(this);
}

void TonverraInterface::saveAtEnd()
{
    if (!initialised || endSave == EndSave::done)
        return;
    // A second entry while the first save is still running writes only what is in memory and
    // returns.
    if (endSave == EndSave::underway)
    {
        // Ended from inside its own save: what is in memory is all there is.
        saveWithoutPlugins(PluginRestoreGuard::Ending::quit);
        return;
    }
    endSave = EndSave::underway;
    madeProgress();
    log("Exit Begin");
    log("Save Settings");
    if (!isPlugin() && engine != nullptr)
    {
        if (auto* deviceManager = engine->getDeviceManager())
        {
            auto state = deviceManager->createStateXml();
            globalSettings.setValue("audiosystem", state.get());
            // When there is no device state, the value ends up as an empty string rather than a
            // stale state.
            if (state == nullptr)
                globalSettings.setValue("audiosystem", juce::String());
        }
    }

    if (!isPlugin())
        saveProject();

    madeProgress();
    // The preset manager is freed here, while the project settings it uses still exist.
    // startServices creates a new one after a later initialise.
    presetManager.reset();
    {
        // juce::CriticalSection is re-entrant, so writeSettingsFile can take fileLock again inside
        // this block.
        const juce::ScopedLock lock(fileLock);
        // A false answer means the quit's cut has already reported the settings as not saved, so
        // no write begins that would contradict it.
        if (beginEndWrite(settingsEndWrite))
        {
            juce::String whyNot;
            if (!writeSettingsFile(&whyNot))
            {
                log("Could not write the settings file: " + settingsFile.getFile().getFullPathName());
                noteUnsavedAtEnd(unsavedSettings(
                    whyNot, adviceAfterFailedWrite(settingsFile.getFile(), "settings", whyNot)));
            }
            settleEndWrite(settingsEndWrite);
        }
        // Each file is a step of its own: on a slow disk each may take seconds.
        madeProgress();
        writeUnsavedAtEndNote();
        madeProgress();
        // endAsSaved is called here under fileLock, as it requires.
        endAsSaved();
    }
    endSave = EndSave::done;
}

bool TonverraInterface::writeSettingsFile(juce::String* whyNot)
{
    // The lock serialises this write with saveWithoutPlugins, which may run on another thread, and
    // with the restore guard's saves.
    const juce::ScopedLock lock(fileLock);
    return settingsFile.write(globalSettings, whyNot);
}

void TonverraInterface::madeProgress()
{
    // Without a listener, progress goes unreported.
    if (progressListener)
        progressListener();
}

// Settings

void TonverraInterface::setProjectValue(const juce::String& key, const juce::var& value)
{
    projectSettings.setValue(key, value);
}

juce::String TonverraInterface::getProjectValue(const juce::String& key, const juce::String& defaultValue)
{
    return projectSettings.getValue(key, defaultValue);
}

bool TonverraInterface::isLicenceAgreementAccepted()
{
    const char* key = isPlugin() ? "eula-plugin" : "eula-standalone";
    // Acceptance holds only for the exact running version text, so each new version asks again,
    // and each shell keeps its own key.
    return globalSettings.getValue(key, {}) == getVersionText();
}

void TonverraInterface::acceptLicenceAgreement()
{
    if (isLicenceAgreementAccepted())
        return;
    globalSettings.setValue(isPlugin() ? "eula-plugin" : "eula-standalone", getVersionText());
    // Accepting starts the services that startServices held back.
    startServices();
}

juce::File TonverraInterface::getUserFolder(const juce::String& subfolder)
{
    // An empty name means the user directory itself; any folder that is missing is created before
    // it is returned.
    auto folder = subfolder.isEmpty() ? userDirectory : userDirectory.getChildFile(subfolder);
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder;
}

VSTHost& TonverraInterface::getPluginHost(bool instrument)
{
    // The assertion checks only in debug builds; a release build with no player dereferences null
    // here.
    jassert(getPlayer() != nullptr);
    return getPlayer()->getHost(instrument);
}

VSTHostProcessor::Ptr TonverraInterface::getHostedProcessor(bool instrument)
{
    auto* player = getPlayer();
    // This variant is usable before initialise and after shutdown: it answers null.
    return player != nullptr ? player->getHost(instrument).getProcessor() : nullptr;
}

// Notices and log

void TonverraInterface::tellUser(const juce::String& text)
{
    const juce::ScopedLock sl(noticeLock);
    // Before the log exists, each text is kept once and logged by initialise.
    if (logger != nullptr)
        log(text);
    else
        unloggedNotices.addIfNotAlreadyThere(text);
    // Only notices still waiting are compared, so the same text is queued again after
    // takeUserNotices has emptied the queue.
    for (const auto& waiting : userNotices)
        if (waiting.text == text)
            return;
    userNotices.push_back({"Error", text});
}

std::vector<TonverraInterface::UserNotice> TonverraInterface::takeUserNotices()
{
    const juce::ScopedLock sl(noticeLock);
    // The exchange hands back every waiting notice and leaves the queue empty in one step under
    // the lock.
    return std::exchange(userNotices, {});
}

void TonverraInterface::presetFileNotWritten(const juce::String& name, const juce::File& file,
                                             const juce::String& whyNot)
{
    tellUser("The recognition setup " + name + " could not be saved to " + file.getFullPathName() + " (" +
             whyNot + "). " +
             writeFailureAdvice(whyNot, "Check that its folder can be written and the disk is not full."));
}

void TonverraInterface::presetFileNote(const juce::String& line)
{
    // The presets are read again at every project switch; a file that stays damaged is told once.
    {
        const juce::ScopedLock sl(noticeLock);
        // The check and the add happen under noticeLock; logging happens after the lock is
        // released.
        if (loggedPresetNotes.contains(line))
            return;
        loggedPresetNotes.add(line);
    }
    log(line);
}

// Being thread_local, only the thread that sets it, the cut's, routes its lines to the detached
// writer; every other thread keeps writing through the logger.
thread_local DetachedLogWriter* TonverraInterface::logOfTheCut = nullptr;

void TonverraInterface::log(const juce::String& text)
{
    // When no logger is open and no cut is running, the line is dropped.
    if (logOfTheCut != nullptr)
        logOfTheCut->add(text);
    else if (logger != nullptr)
        logger->logMessage(text);
}

juce::String TonverraInterface::levelWord(int level)
{
    // For example, 2 gives "Error"; 0 and any value outside 1 to 4 give "Info".
    switch (level)
    {
    case 1:
        return "Warning";
    case 2:
        return "Error";
    case 3:
        return "Notification";
    case 4:
        return "Comment";
    default:
        return "Info";
    }
}

void TonverraInterface::message(int level, const juce::String& text)
{
    log(levelWord(level) + ": " + text);
    // Observers get the same range as levelWord: out-of-range levels become 0.
    const int passed = level >= 1 && level <= 4 ? level : 0;
    observers.call([&](TonverraInterfaceObserver& o) { o.message(passed, text); });
}

void TonverraInterface::logCrash(int)
{
    // Only async-signal-safe calls: the crashing thread may hold any lock, the allocator's included.
    if (savedRunEnded.load())
    {
        // Whoever's it is (a plug-in being closed, a thread one left running), it costs nothing: told in the
        // log, it ends the program as the quit would have.
        const int descriptor = savedRunLogDescriptor.load();
        if (descriptor >= 0)
        {
            CrashHandler::writeThreadLine(descriptor,
                                          savedEverything.load()
                                              ? "Crash after the quit had saved everything, so nothing is "
                                                "lost and the program ends as usual:\r\n"
                                              : "Crash after the quit had saved what it could (the errors "
                                                "above say what it could not keep); the program ends as "
                                                "usual:\r\n");
            CrashHandler::writeBacktrace(descriptor);
        }
        _exit(savedRunEndStatus.load());
    }
    // The signal is recorded for the restore guard before any registration check, so it is
    // recorded even with no log open.
    PluginRestoreGuard::recordFatalSignal();
    if (currentController.load() == nullptr)
        return;
    const int descriptor = currentCrashDescriptor.load();
    // With no controller or no descriptor, the handler returns without writing, leaving the rest
    // to CrashHandler.
    if (descriptor < 0)
        return;
    // The heading and the thread's line in one write, so that no line another thread logs meanwhile comes
    // between them.
    CrashHandler::writeThreadLine(descriptor, "Crash:\r\n");
    CrashHandler::writeBacktrace(descriptor);
}

void TonverraInterface::platformNotice1()
{
    // The platform's notices are forwarded unchanged to every TonverraInterfaceObserver.
    observers.call([](TonverraInterfaceObserver& o) { o.platformNotice1(); });
}

void TonverraInterface::platformNotice2()
{
    observers.call([](TonverraInterfaceObserver& o) { o.platformNotice2(); });
}

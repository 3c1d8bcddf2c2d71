// The controller's frame handling: the visualisation rings, MIDI learn and
// program change.
#include "app/SettingInfo.h"
#include "app/TonverraInterface.h"

#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"

void TonverraInterface::frameAnalysed(const NoteState& frame)
{
    // Only frames whose source is this interface's own player feed the level, brightness and frame
    // rings, but MIDI input is handled for every frame.
    if (frame.source != nullptr && frame.source == static_cast<TactusActor*>(getPlayer()))
    {
        if (levelRing != nullptr)
            levelRing->push(frame.level);
        if (brightnessRing != nullptr)
            brightnessRing->push(frame.maxBrightness);
        frameRing.push(frame);
    }
    handleIncomingMidi(frame.midiIn);
}

void TonverraInterface::handleIncomingMidi(const juce::MidiBuffer& buffer)
{
    for (const auto event : buffer)
    {
        const auto* data = event.data;
        // Masking the status byte to its upper nibble matches any channel; events too short for
        // their data bytes are skipped.
        const int kind = event.numBytes > 0 ? data[0] & 0xf0 : 0;
        if (kind == 0xb0 && event.numBytes >= 3)
            handleControllerChange(data[1], data[2]);
        else if (kind == 0xc0 && event.numBytes >= 2)
            handleProgramChange(data[1]);
    }
}

void TonverraInterface::handleControllerChange(int number, int value)
{
    if (number < 0 || number >= 120)
        return; // channel-mode messages never drive a setting
    // Scales 0..127 to 0..1, so a value of 64 gives about 0.504.
    const float v = (float)value * (1.0f / 127.0f);

    if (learnTarget != SettingInfo::none)
    {
        const int code = learnTarget;
        // Learning first unbinds the target setting from every other controller, so a setting
        // keeps at most one controller, then the new number replaces whatever it drove before. One
        // message ends learn mode.
        for (auto it = learnMap.begin(); it != learnMap.end();)
            it = it->second == code ? learnMap.erase(it) : std::next(it);
        learnMap[number] = code;
        applyNormalisedValue(code, v, number);
        learnTarget = SettingInfo::none;
        return;
    }

    const auto bound = learnMap.find(number);
    if (bound != learnMap.end())
        applyNormalisedValue(bound->second, v, number);
}

void TonverraInterface::loadMidiLearnBindings()
{
    learnMap.clear();
    for (const auto& entry : SettingInfo::table)
    {
        const auto key = midiLearnKey(entry.name);
        if (projectSettings.containsKey(key))
            learnMap[projectSettings.getIntValue(key, 0)] = entry.code; // a later entry wins a shared number
    }
}

int TonverraInterface::getLearnedController(int code) const
{
    // Returns the first controller bound to this setting code, or -1 if there is none.
    for (const auto& binding : learnMap)
        if (binding.second == code)
            return binding.first;
    return -1;
}

void TonverraInterface::removeLearnedController(int controllerNumber)
{
    learnMap.erase(controllerNumber);
}

void TonverraInterface::handleProgramChange(int program)
{
    if (isPlugin() || !programChangeEnabled)
        return;

    const auto names = getProjectNames();
    if (names.isEmpty())
        return; // no project to pick

    log("Program Change " + juce::String(program));
    // The program number wraps around the project list, so program 5 with 3 projects picks
    // names[2]. Observers hear the request now, but loading is deferred.
    pendingProjectName = names[program % names.size()];
    pendingCountdown = 10;
    const auto requested = pendingProjectName;
    observers.call([&](TonverraInterfaceObserver& o) { o.projectChangeRequested(requested); });
}

void TonverraInterface::loadPendingProject()
{
    // Proceeds only when a positive countdown reaches zero on this call, so the load runs on the
    // tenth call after a request. A newer request restarts the count.
    if (pendingCountdown <= 0 || --pendingCountdown > 0)
        return;

    // Requesting the project that is already current loads nothing.
    if (pendingProjectName == currentProjectName)
        pendingProjectName = {};
    if (pendingProjectName.isEmpty())
        return;

    const auto name = pendingProjectName;
    if (loadProject(name, true))
        observers.call([](TonverraInterfaceObserver& o) { o.projectLoaded(); });
    else
        log("Error loading project: " + name);
    // The request is dropped whether or not the load succeeded.
    pendingProjectName = {};
}

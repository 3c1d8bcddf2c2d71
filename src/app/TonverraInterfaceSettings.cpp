// The controller's setting codes: typed setters and getters, normalised values and the control
// observers' notifications, and the text a host shows of a value.
#include "app/SettingInfo.h"
#include "app/SettingRange.h"
#include "app/TonverraInterface.h"

#include "audio/AudioSystem.h"
#include "core/ProductInfo.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "recognition/RecognitionPresetManager.h"

#include <cmath>

namespace
{
constexpr int polyphonicVoices = 5;
// The highest step of the sustain setting: the last of the sustain types, known only at run time.
constexpr int lastSustainType = -1;

const SettingRange& rangeOf(int code)
{
    return *SettingRange::ofCode(code);
}

// A value as the setting of this code can hold it.
int limitWhole(int code, int value)
{
    return (int)rangeOf(code).limit(value);
}

float limitFraction(int code, float value)
{
    return (float)rangeOf(code).limit(value);
}

// A normalised value as a setting takes it: a non-number stands for the setting's default.
float withinUnitRange(int code, float value)
{
    if (const auto* range = SettingRange::ofCode(code))
        return std::isnan(value) ? range->normalisedDefault() : juce::jlimit(0.0f, 1.0f, value);
    return value;
}

bool isMessageThread()
{
    // Without a message manager there is no other thread to hand the change to.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}
} // namespace

// A setting whose values are steps (a choice, a semitone, a count): a normalised value selects the step
// nearest to it, and a step reads back as the normalised value that selects it, so a host that re-sends
// what it read changes nothing. Steps run from lowest to highest. A setting's entry is the one place its
// steps are written: the message thread's setter, what a block plays with and the text shown all take the
// step that select() chooses, and the default is the step its range's default selects.
struct TonverraInterface::SteppedSetting
{
    int code;
    int lowest, highest;                // highest may be lastSustainType
    int (*current)(TonverraInterface&); // the step held now; below lowest when there is none to read
    void (*apply)(TonverraInterface&, int step);
    /** What a block plays with of the step, stored from a processing thread (setForBlock). */
    void (*setForBlock)(TonverraInterface&, TactusPlayer&, int step);
    juce::String (*text)(const TonverraInterface&, int step);

    int select(float normalisedValue, int top) const
    {
        return lowest + nearestInteger((float)(top - lowest) * normalisedValue);
    }
    float normalised(int step, int top) const { return normalise((float)step, (float)lowest, (float)top); }
};

// The recognition type's steps are mono (0) and polyphonic (1).
const TonverraInterface::SteppedSetting TonverraInterface::steppedSettings[6] = {
    {SettingInfo::pitchPrediction, 0, 3,
     [](TonverraInterface& c)
     { return c.presetManager != nullptr ? c.presetManager->getCurrentPreset().pitchPrediction : -1; },
     [](TonverraInterface& c, int step)
     { c.changeCurrentPreset([step](RecognitionPreset& preset) { preset.pitchPrediction = step; }); },
     [](TonverraInterface& c, TactusPlayer& player, int step)
     {
         // The recognition preset holds it; without one it is not to be had.
         if (c.presetManager != nullptr)
             player.setBlockSpectrumMode(RecognitionPresetManager::windowLevelOf(step));
     },
     [](const TonverraInterface&, int step)
     {
         return juce::String(4 * step);
     }}, // shown as 0..12
    {SettingInfo::recognitionType, 0, 1, [](TonverraInterface& c) { return c.getPolyphony() > 1 ? 1 : 0; },
     [](TonverraInterface& c, int step) { c.setPolyphony(step > 0 ? polyphonicVoices : 1); },
     [](TonverraInterface& c, TactusPlayer& player, int step)
     { player.setBlockPolyphony(c.polyphonyFor(step > 0 ? polyphonicVoices : 1)); },
     [](const TonverraInterface&, int step)
     {
         return juce::String(step > 0 ? "Polyphonic" : "Monophonic");
     }},
    {SettingInfo::pitchBends, 0, 1, [](TonverraInterface& c) { return c.getPitchBendType(); },
     [](TonverraInterface& c, int step) { c.setPitchBendType((juce::int8)step); },
     [](TonverraInterface& c, TactusPlayer& player, int step)
     {
         c.bendsOn = step;
         player.setBlockPitchBendRange(step != 0 ? c.bendSemitones.load() : 0);
     },
     [](const TonverraInterface&, int step)
     {
         return juce::String(step);
     }},
    {SettingInfo::pitchBendRange, 1, 12, [](TonverraInterface& c) { return c.getPitchBendRange(); },
     [](TonverraInterface& c, int step) { c.setPitchBendRange((juce::int8)step); },
     [](TonverraInterface& c, TactusPlayer& player, int step)
     {
         c.bendSemitones = step;
         player.setBlockPitchBendRange(c.bendsOn != 0 ? step : 0);
     },
     [](const TonverraInterface&, int step)
     {
         return juce::String(step);
     }},
    {SettingInfo::pitchShift, -24, 24, [](TonverraInterface& c) { return c.getPitchShift(); },
     [](TonverraInterface& c, int step) { c.setPitchShift((juce::int8)step); },
     [](TonverraInterface&, TactusPlayer& player, int step) { player.setBlockPitchShift(step); },
     [](const TonverraInterface&, int step)
     {
         return juce::String(step);
     }},
    {SettingInfo::sustain, 0, lastSustainType, [](TonverraInterface& c) { return c.getSustainType(); },
     [](TonverraInterface& c, int step) { c.setSustainType(step); },
     [](TonverraInterface&, TactusPlayer& player, int step) { player.setSustainType(step); },
     [](const TonverraInterface& c, int step)
     {
         return c.sustainTypeNames[step];
     }},
};

const TonverraInterface::SteppedSetting* TonverraInterface::findStepped(int code)
{
    for (const auto& setting : steppedSettings)
        if (setting.code == code)
            return &setting;
    return nullptr;
}

int TonverraInterface::highestStep(const SteppedSetting& setting) const
{
    return setting.highest == lastSustainType ? sustainTypeNames.size() - 1 : setting.highest;
}

void TonverraInterface::changeCurrentPreset(const std::function<void(RecognitionPreset&)>& change)
{
    if (presetManager == nullptr)
        return;
    auto preset = presetManager->getCurrentPreset();
    change(preset);
    if (preset.name.isNotEmpty())
        presetManager->storePreset(preset, true);
    presetManager->selectPreset(preset.name);
}

void TonverraInterface::notifyControlChanged(int code)
{
    const float value = getNormalisedValue(code);
    if (juce::isPositiveAndBelow(code, SettingInfo::numSettings))
        publishedValues[(size_t)code] = value;
    controlObservers.call([&](ControlObserver& o) { o.controlChanged(code, value); });
}

void TonverraInterface::publishValues()
{
    for (int code = 0; code < SettingInfo::numSettings; ++code)
        publishedValues[(size_t)code] = getNormalisedValue(code);
}

float TonverraInterface::getPublishedValue(int code) const
{
    return juce::isPositiveAndBelow(code, SettingInfo::numSettings) ? publishedValues[(size_t)code].load()
                                                                    : 0.0f;
}

float TonverraInterface::getNormalisedValue(int code)
{
    if (const auto* stepped = findStepped(code))
        return stepped->normalised(stepped->current(*this), highestStep(*stepped));
    switch (code)
    {
    case SettingInfo::sensitivity:
        return presetManager != nullptr ? limitFraction(code, presetManager->getCurrentPreset().sensitivity)
                                        : 0.0f;
    case SettingInfo::midiVelocity:
        return getVelocityGain();
    case SettingInfo::instrumentGain:
        return getInstrumentGain();
    case SettingInfo::effectGain:
        return getEffectGain();
    default:
        return 0.0f;
    }
}

void TonverraInterface::applyNormalisedValue(int code, float value, int controllerNumber)
{
    if (isMessageThread())
    {
        applyNormalisedValueNow(code, value, controllerNumber);
        return;
    }
    if (!juce::isPositiveAndBelow(code, SettingInfo::numSettings))
        return; // never applied, and no learn key to write

    // A host's processing thread must not wait for the message thread, nor write preset files: the change
    // runs there instead. Only the newest value of each setting is handed over, so a stream of automation
    // faster than the message thread costs it one change per setting and turn, not one per value.
    auto& change = hostChanges[(size_t)code];
    change.value = value;
    change.controllerNumber = controllerNumber;
    if (change.posted.exchange(true))
        return;
    juce::MessageManager::callAsync(
        [self = selfReference, code]
        {
            if (auto* controller = self.get())
            {
                auto& handed = controller->hostChanges[(size_t)code];
                handed.posted = false;
                controller->applyNormalisedValueNow(code, handed.value, handed.controllerNumber);
            }
        });
}

void TonverraInterface::songStartsAt(juce::int64 songSample)
{
    if (auto* player = getPlayer())
        player->songStartsAt(songSample);
}

void TonverraInterface::setForBlock(int code, float v)
{
    auto* player = getPlayer();
    if (SettingRange::ofCode(code) == nullptr || player == nullptr)
        return;
    // As applyNormalisedValueNow will set them, through the stepped setting's step and the setter's
    // limits; a value equal to the player's changes nothing there.
    v = withinUnitRange(code, v);
    if (const auto* stepped = findStepped(code))
    {
        stepped->setForBlock(*this, *player, stepped->select(v, highestStep(*stepped)));
        return;
    }
    switch (code)
    {
    case SettingInfo::sensitivity:
        // The recognition preset holds it; without one it is not to be had.
        if (presetManager != nullptr)
            player->setBlockSensitivity(limitFraction(code, v));
        break;
    case SettingInfo::midiVelocity:
        player->setBlockVelocityGain(limitFraction(code, v));
        break;
    case SettingInfo::instrumentGain:
        player->setInstrumentGain(limitFraction(code, v));
        break;
    case SettingInfo::effectGain:
        player->setEffectGain(limitFraction(code, v));
        break;
    default:
        break;
    }
}

void TonverraInterface::applyHostValue(int code, float value)
{
    jassert(isMessageThread());
    applyingHostValue = true;
    applyNormalisedValueNow(code, value, -1);
    applyingHostValue = false;
}

juce::String TonverraInterface::getParameterValueText(int code, float value) const
{
    value = withinUnitRange(code, value);
    if (const auto* stepped = findStepped(code))
        return stepped->text(*this, stepped->select(value, highestStep(*stepped)));
    if (SettingRange::ofCode(code) == nullptr)
        return getUndefinedText();
    return juce::String(nearestInteger(limitFraction(code, value) * 100.0f)); // a percentage
}

void TonverraInterface::schedulePresetWrites(int delayMs)
{
    if (presetWritesScheduled.exchange(true))
        return;
    presetWriteTimer.startTimer(delayMs);
}

void TonverraInterface::PresetWriteTimer::timerCallback()
{
    stopTimer();
    controller.presetWritesScheduled = false;
    if (controller.presetManager != nullptr)
        controller.presetManager->flushPresetWrites();
}

void TonverraInterface::applyNormalisedValueNow(int code, float v, int controllerNumber)
{
    if (controllerNumber >= 0)
        if (const auto* entry = SettingInfo::find(code))
            setProjectValue(midiLearnKey(entry->name), controllerNumber);

    // A host may send anything: a non-number stands for the setting's default.
    v = withinUnitRange(code, v);

    // The recognition preset holds these two; without it they are not to be had.
    if ((code == SettingInfo::sensitivity || code == SettingInfo::pitchPrediction) &&
        presetManager == nullptr)
        return;

    // A host re-sends its automation every block, a learned controller its resting value: for a stepped
    // setting only another step is a change, whatever the value between steps.
    if (const auto* stepped = findStepped(code))
    {
        const int step = stepped->select(v, highestStep(*stepped));
        if (step == stepped->current(*this))
            return;
        stepped->apply(*this, step);
    }
    else
    {
        if (std::abs(getNormalisedValue(code) - v) <= 1e-6f)
            return;
        switch (code)
        {
        case SettingInfo::sensitivity:
            changeCurrentPreset([v](RecognitionPreset& preset) { preset.sensitivity = v; });
            break;
        case SettingInfo::midiVelocity:
            setVelocityGain(v);
            break;
        case SettingInfo::instrumentGain:
            setInstrumentGain(v);
            break;
        case SettingInfo::effectGain:
            setEffectGain(v);
            break;
        default:
            return;
        }
    }

    // On the message thread, which is what the message-manager lock would give.
    const float readBack = getNormalisedValue(code);
    controlObservers.call([&](ControlObserver& o) { o.controlChangedByMidi(code, readBack); });
}

// Setters: the player or recogniser first, then the project value, then the announcement.

int TonverraInterface::polyphonyFor(int value) const
{
    return polyphonicHolds.load() > 0 ? polyphonicVoices : limitWhole(SettingInfo::recognitionType, value);
}

void TonverraInterface::setPolyphony(int value)
{
    value = limitWhole(SettingInfo::recognitionType, value);
    if (auto* player = playerOfSetting())
        player->setPolyphony(polyphonyFor(value));
    setProjectValue(rangeOf(SettingInfo::recognitionType).key, value);
    notifyControlChanged(SettingInfo::recognitionType);
}

void TonverraInterface::holdPolyphonic()
{
    if (polyphonicHolds++ == 0)
        if (auto* player = getPlayer())
            player->setPolyphony(polyphonicVoices);
}

void TonverraInterface::releasePolyphonic()
{
    jassert(polyphonicHolds > 0);
    if (polyphonicHolds > 0 && --polyphonicHolds == 0)
        if (auto* player = getPlayer())
            player->setPolyphony(getPolyphony());
}

void TonverraInterface::setSustainType(int value)
{
    value = limitWhole(SettingInfo::sustain, value);
    if (auto* player = playerOfSetting())
        player->setSustainType(value);
    setProjectValue(rangeOf(SettingInfo::sustain).key, value);
    notifyControlChanged(SettingInfo::sustain);
}

void TonverraInterface::setVelocityGain(float value)
{
    value = limitFraction(SettingInfo::midiVelocity, value);
    if (auto* player = playerOfSetting())
        player->setVelocityGain(value);
    setProjectValue(rangeOf(SettingInfo::midiVelocity).key, (double)value);
    notifyControlChanged(SettingInfo::midiVelocity);
}

void TonverraInterface::setVelocityCurve(juce::int8 value)
{
    value = (juce::int8)SettingRange::velocityCurve.limit(value);
    if (auto* player = getPlayer())
        player->setVelocityCurve(value);
    setProjectValue(SettingRange::velocityCurve.key, (int)value);
}

void TonverraInterface::setPitchBendType(juce::int8 value)
{
    value = (juce::int8)limitWhole(SettingInfo::pitchBends, value);
    if (!applyingHostValue) // the blocks' own, as the player
        bendsOn = value;
    if (auto* player = playerOfSetting())
        player->setPitchBendRange(value != 0 ? getPitchBendRange() : 0);
    setProjectValue(rangeOf(SettingInfo::pitchBends).key, (int)value);
    notifyControlChanged(SettingInfo::pitchBends);
}

void TonverraInterface::setPitchBendRange(juce::int8 value)
{
    value = (juce::int8)limitWhole(SettingInfo::pitchBendRange, value);
    if (!applyingHostValue) // the blocks' own, as the player
        bendSemitones = value;
    if (auto* player = playerOfSetting())
        player->setPitchBendRange(getPitchBendType() != 0 ? (int)value : 0);
    setProjectValue(rangeOf(SettingInfo::pitchBendRange).key, (int)value);
    notifyControlChanged(SettingInfo::pitchBendRange);
}

void TonverraInterface::setPitchShift(juce::int8 value)
{
    value = (juce::int8)limitWhole(SettingInfo::pitchShift, value);
    if (auto* player = playerOfSetting())
        player->setPitchShift(value);
    setProjectValue(rangeOf(SettingInfo::pitchShift).key, (int)value);
    notifyControlChanged(SettingInfo::pitchShift); // the player ends the notes of the old shift
}

void TonverraInterface::setInstrumentGain(float value)
{
    value = limitFraction(SettingInfo::instrumentGain, value);
    if (auto* player = playerOfSetting())
        player->setInstrumentGain(value);
    setProjectValue(rangeOf(SettingInfo::instrumentGain).key, (double)value);
    notifyControlChanged(SettingInfo::instrumentGain);
}

void TonverraInterface::setEffectGain(float value)
{
    value = limitFraction(SettingInfo::effectGain, value);
    if (auto* player = playerOfSetting())
        player->setEffectGain(value);
    setProjectValue(rangeOf(SettingInfo::effectGain).key, (double)value);
    notifyControlChanged(SettingInfo::effectGain);
}

void TonverraInterface::setMidiChannelMode(int value)
{
    if (auto* player = getPlayer())
        player->setSingleChannel(value != 0);
    setProjectValue("midichannel", value);
}

void TonverraInterface::setSensitivity(float value)
{
    value = limitFraction(SettingInfo::sensitivity, value);
    if (auto* player = playerOfSetting())
        player->setSensitivity(value);
    notifyControlChanged(SettingInfo::sensitivity);
}

void TonverraInterface::setNoteSensitivity(int note, float value)
{
    if (!juce::isPositiveAndBelow(note, RecognitionPreset::numNotes))
        return;
    if (std::isnan(value))
    {
        // A non-number takes the note's value of the default curve.
        RecognitionPreset defaults;
        defaults.owner = this;
        defaults.setDefaults();
        value = defaults.noteSensitivity[(size_t)note];
    }
    if (auto* player = getPlayer())
        player->setNoteSensitivity(note, juce::jlimit(0.0f, 1.0f, value));
}

void TonverraInterface::setRecognitionWindowLevel(int level)
{
    if (auto* player = playerOfSetting())
        player->setSpectrumMode(level);
}

void TonverraInterface::setRecognitionOption(int value)
{
    if (auto* player = getPlayer())
        player->setRecognitionOption(value);
}

void TonverraInterface::setMidiProcessor(MidiProcessor* processor, int slot)
{
    if (slot < 0)
        return;
    notewrightFailures.clear(slot);
    auto* player = getPlayer();
    if (player != nullptr && slot < TactusPlayer::chainSlots &&
        player->getMidiProcessor(slot).get() != processor)
        player->setMidiProcessor(processor, slot);
    setProjectValue("midiprocessor" + juce::String(slot), storedNotewrightState(slot, processor));
}

juce::String TonverraInterface::storedNotewrightState(int slot, MidiProcessor* processor) const
{
    if (processor == nullptr)
        return juce::isPositiveAndNotGreaterThan(slot, NotewrightFailures::slots)
                   ? keptNotewrightStates[(size_t)(slot - 1)]
                   : juce::String();
    juce::MemoryBlock state;
    processor->getState(state);
    return state.isEmpty() ? juce::String() : state.toBase64Encoding();
}

void TonverraInterface::forgetKeptNotewrightState(int slot)
{
    if (juce::isPositiveAndNotGreaterThan(slot, NotewrightFailures::slots))
        keptNotewrightStates[(size_t)(slot - 1)] = {};
}

void TonverraInterface::notewrightFailed(int slot, const juce::String& scriptName, const juce::String& error)
{
    setMidiProcessor(nullptr, slot);
    const auto description = NotewrightFailures::describe(scriptName, error);
    if (notewrightFailures.record(slot, scriptName, error))
        tellUser(description + "\nIts slot is disabled; the Notewright editor shows the whole error.");
    else
        log(description);
}

void TonverraInterface::setMidiOutputDevice(MidiOutputDevice::Ptr device)
{
    if (engine != nullptr)
        engine->setMidiOutput(device);
}

void TonverraInterface::setHostMidiOutputEnabled(bool enabled)
{
    if (auto* player = getPlayer())
        player->setMidiOutputEnabled(enabled);
}

void TonverraInterface::setLowestNote(int note)
{
    if (auto* player = getPlayer())
        player->setLowestNote(note);
}

// Getters: the project values with their defaults, limited to what the settings can hold.

double TonverraInterface::readSetting(const SettingRange& range)
{
    return range.read(projectSettings.getValue(range.key));
}

int TonverraInterface::getPolyphony()
{
    return (int)readSetting(rangeOf(SettingInfo::recognitionType));
}
int TonverraInterface::getSustainType()
{
    return (int)readSetting(rangeOf(SettingInfo::sustain));
}
float TonverraInterface::getVelocityGain()
{
    return (float)readSetting(rangeOf(SettingInfo::midiVelocity));
}
int TonverraInterface::getVelocityCurve()
{
    return (int)readSetting(SettingRange::velocityCurve);
}
int TonverraInterface::getPitchBendType()
{
    return (int)readSetting(rangeOf(SettingInfo::pitchBends));
}
int TonverraInterface::getPitchBendRange()
{
    return (int)readSetting(rangeOf(SettingInfo::pitchBendRange));
}
int TonverraInterface::getPitchShift()
{
    return (int)readSetting(rangeOf(SettingInfo::pitchShift));
}
float TonverraInterface::getInstrumentGain()
{
    return (float)readSetting(rangeOf(SettingInfo::instrumentGain));
}
float TonverraInterface::getEffectGain()
{
    return (float)readSetting(rangeOf(SettingInfo::effectGain));
}

int TonverraInterface::getLowestNote()
{
    auto* player = getPlayer();
    return player != nullptr ? player->getLowestNote() : 40;
}

MidiProcessor::Ptr TonverraInterface::getMidiProcessor(int slot) const
{
    auto* player = getPlayer();
    return player != nullptr && slot >= 0 && slot < TactusPlayer::chainSlots ? player->getMidiProcessor(slot)
                                                                             : nullptr;
}

// MIDI the user interface plays

void TonverraInterface::sendMidiMessage(const juce::MidiMessage& message)
{
    auto* player = getPlayer();
    if (player == nullptr)
        return;
    // The audio system puts what it is sent ahead of the player in its next block, which carries it on
    // like any MIDI input; queued on the player as well, each message would leave twice.
    if (auto* audio = engine->getAudioSystem())
        audio->sendMidiNow(message);
    else
        player->addMessage(message);
}

void TonverraInterface::playNote(juce::uint8 note, juce::uint8 velocity)
{
    if (engine == nullptr)
        return;
    sendMidiMessage(velocity == 0 ? juce::MidiMessage::noteOff(1, note, (juce::uint8)0)
                                  : juce::MidiMessage::noteOn(1, note, velocity));
}

void TonverraInterface::allNotesOff()
{
    auto* player = getPlayer();
    if (player == nullptr)
        return;
    if (engine->getAudioSystem() == nullptr) // otherwise the engine's all-notes-off reaches the player
        player->queueAllNotesOff();
    engine->sendAllNotesOff();
}

// The controller's operations that only the plug-in uses: the host parameters' defaults and texts,
// the state the host keeps in its project, and whether a host rendering offline may start.
#include "app/SettingInfo.h"
#include "app/SettingRange.h"
#include "app/TonverraInterface.h"
#include "core/ProductInfo.h"

#include "engine/TactusPlayer.h"
#include "hosting/PluginManager.h"
#include "recognition/RecognitionPresetManager.h"

float TonverraInterface::getParameterDefaultNormalised(int code)
{
    switch (code)
    {
    case SettingInfo::sensitivity:
    case SettingInfo::pitchPrediction:
        return getPublishedValue(code); // the current preset's own value
    case SettingInfo::recognitionType:
        return 1.0f;
    case SettingInfo::pitchBendRange:
        return 1.0f / 11.0f;
    case SettingInfo::pitchShift:
    case SettingInfo::midiVelocity:
    case SettingInfo::instrumentGain:
    case SettingInfo::effectGain:
        return 0.5f;
    default:
        return 0.0f;
    }
}

juce::String TonverraInterface::getParameterValueText(int code, float value) const
{
    // The value as its setter will hold it: rounded by the same steps, limited to the setting's range.
    const auto held = [code](double setting)
    {
        return (int)SettingRange::ofCode(code)->limit(setting);
    };
    const auto percentOf = [code](float fraction)
    {
        return juce::String(nearestInteger((float)SettingRange::ofCode(code)->limit(fraction) * 100.0f));
    };

    switch (code)
    {
    case SettingInfo::sensitivity:
        return percentOf(value);
    case SettingInfo::pitchPrediction:
        return juce::String(
            nearestInteger(normalise((float)held(nearestInteger(3.0f * value)), 0.0f, 3.0f) * 12.0f));
    case SettingInfo::recognitionType:
        return nearestInteger(value) > 0 ? "Polyphonic" : "Monophonic";
    case SettingInfo::pitchBends:
        return juce::String(held(nearestInteger(value)));
    case SettingInfo::pitchBendRange:
        return juce::String(held(nearestInteger(11.0f * value) + 1));
    case SettingInfo::pitchShift:
        return juce::String(held(nearestInteger(48.0f * value) - 24));
    case SettingInfo::sustain:
        return sustainTypeNames[held(nearestInteger((float)(sustainTypeNames.size() - 1) * value))];
    case SettingInfo::midiVelocity:
    case SettingInfo::instrumentGain:
    case SettingInfo::effectGain:
        return percentOf(value);
    default:
        return getUndefinedText();
    }
}

std::unique_ptr<juce::XmlElement> TonverraInterface::createHostState()
{
    storeMidiProcessorStates();
    auto state = std::make_unique<juce::XmlElement>(getProductName().replaceCharacter(' ', '-'));
    const juce::ScopedLock sl(projectSettings.getLock());
    const auto& values = projectSettings.getAllProperties();
    // The framework's property XML, built from the end: adding an element behind the others walks all of
    // them, which makes a large state take time growing with the square of its size.
    for (int i = values.size(); --i >= 0;)
    {
        auto* value = new juce::XmlElement("VALUE");
        value->setAttribute("name", values.getAllKeys()[i]);
        value->setAttribute("val", values.getAllValues()[i]);
        state->prependChildElement(value);
    }
    return state;
}

void TonverraInterface::restoreHostState(const juce::XmlElement& state)
{
    // The hosted plug-ins go first: a manager reloads only what is not hosted, so the same plug-in
    // named again would otherwise keep the state it has instead of the saved one.
    closeHostedPlugins();
    {
        const juce::ScopedLock sl(projectSettings.getLock());
        projectSettings.clear();
        SettingsFile::readValues(state, projectSettings, false);
    }
    if (instrumentManager != nullptr)
        instrumentManager->reloadPlugins();
    if (effectManager != nullptr)
        effectManager->reloadPlugins();
    startServices();
}

bool TonverraInterface::canInstrumentSound() const
{
    auto* player = getPlayer();
    if (player == nullptr)
        return true;
    // As a block: the instrument is not swapped meanwhile.
    const juce::ScopedLock sl(player->getLock());
    const auto instrument = player->getHost(true).getProcessor();
    return instrument == nullptr || instrument->canSound();
}

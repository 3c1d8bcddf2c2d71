// The controller's operations that only the plug-in uses: the host parameters' defaults,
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
    const auto* range = SettingRange::ofCode(code);
    if (range == nullptr)
        return 0.0f;
    // The current preset's own value for the two settings it holds.
    return range->key == nullptr ? getPublishedValue(code) : range->normalisedDefault();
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

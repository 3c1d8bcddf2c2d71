/*
 * Adapts one parameter of a hosted VST 2 effect to the framework's hosted-parameter interface by
 * forwarding reads, writes and text requests to the effect. The direct getParameter and
 * setParameter calls into the plug-in's code run inside a PluginCallInProgress::Scope on the
 * effect's code slot. The default value is whatever the plug-in reports when this object is built.
 */
#include "hosting/vst2/VSTParameter.h"

#include "hosting/vst2/PluginCallInProgress.h"

namespace
{
float valueOf(const VSTEffect& effect, int index)
{
    const PluginCallInProgress::Scope call(effect.getCodeSlot());
    return effect.get()->getParameter(effect.get(), index);
}
} // namespace

VSTParameter::VSTParameter(const VSTEffect& e, int index)
    : effect(e), vstIndex(index), defaultValue(valueOf(e, index))
{
}

float VSTParameter::getValue() const
{
    return valueOf(effect, vstIndex);
}

void VSTParameter::setValue(float newValue)
{
    const PluginCallInProgress::Scope call(effect.getCodeSlot());
    effect.get()->setParameter(effect.get(), vstIndex, newValue);
}

juce::String VSTParameter::getName(int maximumStringLength) const
{
    return effect.getText(effGetParamName, vstIndex).substring(0, maximumStringLength);
}

juce::String VSTParameter::getLabel() const
{
    return effect.getText(effGetParamLabel, vstIndex);
}

juce::String VSTParameter::getText(float value, int maximumStringLength) const
{
    // The plug-in only describes its current value; other values are shown as numbers.
    if (std::abs(value - getValue()) < 1.0e-6f)
        return effect.getText(effGetParamDisplay, vstIndex).substring(0, maximumStringLength);
    // Any other value is formatted with three decimals, so 0.25 gives "0.250", and is then cut to
    // the maximum length.
    return juce::String(value, 3).substring(0, maximumStringLength);
}

float VSTParameter::getValueForText(const juce::String& text) const
{
    return juce::jlimit(0.0f, 1.0f, text.getFloatValue());
}

bool VSTParameter::isAutomatable() const
{
    return effect.dispatch(effCanBeAutomated, vstIndex) != 0;
}

/*
 * Describes a built-in effect: the shared fields, the effects category and two input channels.
 */
#include "instruments/Effect.h"

void Effect::fillInPluginDescription(juce::PluginDescription& d) const
{
    fillInCommonDescription(d);
    d.category = "Effects";
    d.numInputChannels = 2;
}

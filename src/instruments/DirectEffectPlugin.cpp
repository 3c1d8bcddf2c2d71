/*
 * Each request wraps a newly made pass-through effect in a hosted processor.
 */
#include "instruments/DirectEffectPlugin.h"

#include "instruments/DirectEffect.h"

VSTHostProcessor::Ptr DirectEffectPlugin::createProcessor()
{
    return VSTHostProcessor::create(new DirectEffect(), true, false);
}

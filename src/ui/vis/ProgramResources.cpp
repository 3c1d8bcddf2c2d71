/*
 * Returns the resources of the default look and feel when it is a TNLookAndFeel, otherwise null.
 */
#include "ui/vis/ProgramResources.h"

#include "ui/toolkit/TNLookAndFeel.h"

ResourceArchive* resourcesOf(TonverraInterface&)
{
    auto* lookAndFeel = dynamic_cast<TNLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    return lookAndFeel != nullptr ? lookAndFeel->getResources() : nullptr;
}

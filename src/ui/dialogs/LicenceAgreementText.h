#pragma once

#include <juce_core/juce_core.h>

/** The licence agreement the agreement page shows: the program's licence (GPL-3.0-or-later) in plain
    words. Its first line names the product in double quotes. */
juce::String licenceAgreementText(const juce::String& productName);

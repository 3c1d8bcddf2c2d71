#pragma once

#include <juce_core/juce_core.h>

// The name of an edition's logo drawing by product kind: 20 "grumbell_logo2", 30 "arcolet_logo",
// 100 "skelvane_logo", any other kind (the guitar edition's 10 included) "logo".
juce::String getEditionLogoName(int productKind);

#pragma once

#include "standalone/SKApplication.h"

// The guitar edition's application: version "1.0.0".
class TonverraApplication : public SKApplication
{
public:
    TonverraApplication();
};

/** The framework's create-instance hook. */
juce::JUCEApplicationBase* createApplication();

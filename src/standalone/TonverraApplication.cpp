#include "standalone/TonverraApplication.h"

TonverraApplication::TonverraApplication() : SKApplication("1.0.0") {}

juce::JUCEApplicationBase* createApplication()
{
    return new TonverraApplication();
}

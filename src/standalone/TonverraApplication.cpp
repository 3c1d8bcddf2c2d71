/*
 * Gives the framework the edition's application, built with version 1.0.0 and three listed pages.
 */
#include "standalone/TonverraApplication.h"

TonverraApplication::TonverraApplication() : SKApplication("1.0.0")
{
    getPageList().entries = {{2, "Essentials"}, {3, "Advanced"}, {9, "Plugins"}};
}

juce::JUCEApplicationBase* createApplication()
{
    return new TonverraApplication();
}

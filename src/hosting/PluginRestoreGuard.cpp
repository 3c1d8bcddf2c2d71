#include "hosting/PluginRestoreGuard.h"

#include "hosting/WordSize.h"

namespace
{
juce::String noteKey()
{
    return "restoringplugin" + getWordSizeDigits();
}
} // namespace

PluginRestoreGuard::PluginRestoreGuard(juce::PropertySet& globalSettings, std::function<bool()> writeSettings)
    : settings(globalSettings), write(std::move(writeSettings))
{
}

juce::String PluginRestoreGuard::takeCrashedPlugin()
{
    const auto identifier = settings.getValue(noteKey());
    settings.removeValue(noteKey());
    if (identifier.isNotEmpty())
        leftOut.addIfNotAlreadyThere(identifier);
    return identifier;
}

void PluginRestoreGuard::restore(const juce::String& identifier, const std::function<void()>& handOver)
{
    settings.setValue(noteKey(), identifier);
    write();
    handOver();
    settings.removeValue(noteKey());
    write();
}

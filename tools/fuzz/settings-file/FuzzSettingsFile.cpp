// The settings file as the controller reads it at start: parsed, its values (nested XML documents among
// them) taken, the XML values read as the audio system and the plug-in lists read them, and everything
// written back at shutdown. What was read must survive that: the written file reads back, and a second
// round changes nothing more.

#include "../FuzzTarget.h"
#include "app/SettingsFile.h"
#include "core/OutsideXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::StringPairArray throughFile(const SettingsFile& settings, juce::PropertySet& values)
{
    if (!settings.write(values))
        fuzzFault("settings could not be written");
    juce::PropertySet reread(false);
    juce::File aside;
    if (!settings.read(reread, aside))
        fuzzFault("a written settings file could not be read");
    return reread.getAllProperties();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = fuzzScratchFolder().getChildFile("fuzzed.settings");
    if (!file.replaceWithData(data, size))
        fuzzFault("the scratch file could not be written");

    const SettingsFile settings(file);
    juce::PropertySet values(false);
    juce::File aside;
    if (!settings.read(values, aside))
    {
        aside.deleteFile();
        return 0;
    }

    for (const auto& value : values.getAllProperties().getAllValues())
        if (const auto xml = parseOutsideXml(value))
        {
            juce::KnownPluginList plugins;
            plugins.recreateFromXml(*xml);
        }

    const auto once = throughFile(settings, values);
    juce::PropertySet again(false);
    for (int i = 0; i < once.size(); ++i)
        again.setValue(once.getAllKeys()[i], once.getAllValues()[i]);
    if (throughFile(settings, again) != once)
        fuzzFault("settings changed on a second way through the file");
    return 0;
}

// Answers the version and plug-in probe command lines as the standalone program does, without its
// window, so that the plug-in validation can be run and tested on its own.
#include "app/ProductInfo.h"
#include "hosting/PluginProbe.h"

#include <juce_events/juce_events.h>

int main(int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework;
    setProductInfo(10, "1.0.0", "Standalone");

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    if (handleVersionCommand(arguments) || handleOpenPluginCommand(arguments))
        return 0;
    std::fputs("usage: tn-probe Tonverra Standalone | tn-probe openplugin VST <plug-in file> <result file>\n",
               stderr);
    return 2;
}

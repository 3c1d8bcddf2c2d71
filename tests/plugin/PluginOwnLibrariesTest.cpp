// The plug-in's script language and transforms are its own in every host: it imports nothing of Lua or KISS
// FFT and needs neither library, so a host that carries its own copy (Ardour's programs carry Lua 5.3) takes
// none of the plug-in's calls.

#include "PluginHome.h"
#include "RawHost.h"
#include "support/NotewrightStateText.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};

juce::StringArray outputLines(const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (!child.start(command))
        return {};
    return juce::StringArray::fromLines(child.readAllProcessOutput());
}

bool isScriptOrTransformName(const juce::String& name)
{
    for (const char* prefix : {"lua_", "luaL_", "luaopen_", "kiss_"})
        if (name.startsWith(prefix))
            return true;
    return false;
}
} // namespace

TEST(PluginOwnLibraries, ImportsNoScriptLanguageOrTransformFunctionAndNeedsNeitherLibrary)
{
    const auto path = pluginFile.getFullPathName();
    const auto undefined = outputLines({TN_NM, "-D", "--undefined-only", path});
    ASSERT_FALSE(undefined.isEmpty()) << "the plug-in imports at least the C library's functions";
    juce::StringArray imported;
    for (const auto& line : undefined)
    {
        const auto symbol =
            line.fromLastOccurrenceOf(" ", false, false).upToFirstOccurrenceOf("@", false, false);
        if (isScriptOrTransformName(symbol))
            imported.add(symbol);
    }
    EXPECT_TRUE(imported.isEmpty()) << imported.joinIntoString(", ");

    juce::StringArray needed, wrongNeeds;
    for (const auto& line : outputLines({TN_READELF, "-d", "-W", path}))
        if (line.contains("(NEEDED)"))
            needed.add(
                line.fromFirstOccurrenceOf("[", false, false).upToFirstOccurrenceOf("]", false, false));
    ASSERT_FALSE(needed.isEmpty());
    for (const auto& library : needed)
        if (library.containsIgnoreCase("lua") || library.containsIgnoreCase("kissfft"))
            wrongNeeds.add(library);
    EXPECT_TRUE(wrongNeeds.isEmpty()) << wrongNeeds.joinIntoString(", ");
}

// A user's script whose outcome differs between Lua 5.2 and 5.3 (5.3's string.format raises an error for "%d"
// of a number with a fraction), run as a host's state loads in a host whose own functions of every Lua and
// KISS FFT name end it should the plug-in reach one.
TEST(PluginOwnLibraries, ScriptsRunOnThePluginsOwnLuaInAHostThatCarriesItsOwn)
{
    PluginHome home;
    const auto marker = home.home.folder.getChildFile("version.txt");
    const auto script = home.home.quorvane().getChildFile("Notewright/Version.lua");
    script.getParentDirectory().createDirectory();
    script.replaceWithText("local ok, text = pcall(string.format, '%d', 3.5)\n"
                           "local f = io.open([[" +
                           marker.getFullPathName() +
                           "]], 'w')\n"
                           "f:write(_VERSION, ' ', tostring(ok), ' ', tostring(text)) f:close()\n");
    const auto state = home.home.folder.getChildFile("state.bin");
    const auto chunk = chunkOf("<Tonverra><VALUE name=\"midiprocessor1\" val=\"" +
                               notewrightStateNaming(script.getFullPathName()) + "\"/></Tonverra>");
    ASSERT_TRUE(state.replaceWithData(chunk.getData(), chunk.getSize()));

    juce::ChildProcess host;
    ASSERT_TRUE(
        host.start(juce::StringArray{TN_CLAIMING_HOST, pluginFile.getFullPathName(), state.getFullPathName()},
                   juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    const auto output = host.readAllProcessOutput();
    ASSERT_TRUE(host.waitForProcessToFinish(60000));
    EXPECT_EQ(host.getExitCode(), 0u) << output;
    EXPECT_EQ(marker.loadFileAsString(), juce::String("Lua 5.2 true 3")) << output;
}

#endif

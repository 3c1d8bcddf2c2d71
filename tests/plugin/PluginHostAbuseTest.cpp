// The plug-in library under a host that does what real hosts do: state taken and given from worker
// threads with small stacks, blocks of any size, automation with the editor closed, damaged and
// oversized state.

#include "PluginHome.h"
#include "RawHost.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
const juce::String stateRefused = "Error: Could not save user settings";

juce::String nestedState(int depth)
{
    return "<Tonverra>" + juce::String::repeatedString("<A>", depth) +
           juce::String::repeatedString("</A>", depth) + "</Tonverra>";
}

// Runs work on a thread whose stack has the given size, as some hosts give their worker threads.
void onThreadWithStack(size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto body = [](void* argument) -> void*
    {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(PluginUnderHost, DeeplyNestedStateIsRefusedWithOneErrorLineAndChangesNothing)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.setParameter(4, 1.0f); // bend range 12
    ASSERT_EQ(host.getText(effGetParamDisplay, 4), "12");

    host.setChunk(chunkOf(nestedState(30000)));
    onThreadWithStack(256 * 1024, [&] { host.setChunk(chunkOf(nestedState(1000))); });

    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "12");
    EXPECT_EQ(home.countLogLines(stateRefused), 2);

    // A state of an ordinary depth still restores from such a thread.
    onThreadWithStack(
        256 * 1024,
        [&] { host.setChunk(chunkOf("<Tonverra><VALUE name=\"pitchbendrange\" val=\"7\"/></Tonverra>")); });
    for (int i = 0; i < 100 && host.getText(effGetParamDisplay, 4) != "7"; ++i)
        host.getEffect().dispatch(effEditIdle);
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "7");
}
} // namespace

#endif

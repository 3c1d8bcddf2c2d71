// A script state's own standard streams.
#include "scripting/LuaState.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// The output may be written on the audio thread: marking what is no text allocates nothing.
TEST(ScriptStreams, ShowingBytesThatAreNoTextAllocatesNothing)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    LuaState lua;
    size_t shownBytes = 0;
    lua.setOutputSink([&shownBytes](const char*, size_t length) { shownBytes += length; });
    juce::String error;
    // The text and the function are made before the count; a first call lets Lua grow its call stack.
    ASSERT_TRUE(lua.protect(
        [](lua_State* L)
        {
            luaL_dostring(L, "Text = string.rep('a\\0\\255\\226\\130\\195\\169', 500) "
                             "function Write() io.write(Text, '\\n') print(Text) io.stdout:write(Text) end");
        },
        error));
    const auto write = [&]
    {
        return lua.protect(
            [](lua_State* L)
            {
                lua_getglobal(L, "Write");
                lua_call(L, 0, 0);
            },
            error);
    };
    ASSERT_TRUE(write()) << error;
    shownBytes = 0;
    long allocations = 0;
    {
        AllocationCounter counter;
        EXPECT_TRUE(write()) << error;
        allocations = counter.getCount();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(shownBytes, 2u * 500u * 13u) << "each NUL and bad byte shows as three bytes";
}
} // namespace

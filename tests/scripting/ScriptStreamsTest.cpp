// Each script state writes into its own console, also while another state closes, and what it wrote
// without a line end reaches its console when it closes.
#include "scripting/LuaState.h"

#include "support/AllocationCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// A state whose console lines are kept here; the lines outlive the state.
struct StateWithConsole
{
    StateWithConsole()
    {
        lua->setOutputSink([this](const char* text, size_t length) { lines.emplace_back(text, length); });
    }

    void run(const char* code)
    {
        juce::String error;
        const auto body = [code](lua_State* L)
        {
            if (luaL_dostring(L, code) != LUA_OK)
                lua_error(L);
        };
        EXPECT_TRUE(lua->protect(body, error)) << code << ": " << error;
    }

    std::unique_ptr<LuaState> lua = std::make_unique<LuaState>();
    std::vector<std::string> lines;
};

TEST(ScriptStreams, EachStateWritesIntoItsOwnConsoleUpToItsClose)
{
    StateWithConsole a, b;
    a.run("print('a1') io.write('a2') io.write(' and more')");
    b.run("io.write('b1\\n') print('b2')");
    a.run("io.stderr:write('\\n')");
    EXPECT_THAT(a.lines, ElementsAre("a1", "a2 and more"));
    EXPECT_THAT(b.lines, ElementsAre("b1", "b2"));

    // What a state wrote without a line end goes to its own console as it closes, a character cut short
    // as a mark; the other state's console hears nothing of it and goes on.
    a.lines.clear();
    b.lines.clear();
    a.run("io.write('last words') io.write(' \\226')");
    b.run("io.write('unfinished')");
    a.lua->close();
    EXPECT_THAT(a.lines, ElementsAre("last words \xef\xbf\xbd"));
    EXPECT_THAT(b.lines, IsEmpty());
    b.run("print(' and finished')");
    a.lua.reset();
    b.run("print('after')");
    EXPECT_THAT(b.lines, ElementsAre("unfinished and finished", "after"));
    b.lua->close();
    EXPECT_THAT(b.lines, ElementsAre("unfinished and finished", "after")) << "nothing was left to hand on";
}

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

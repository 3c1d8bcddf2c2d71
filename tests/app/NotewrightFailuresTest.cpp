/*
 * Tests how script failures are worded and kept. describe turns a raw script error into one line
 * that names the script. A NotewrightFailures object keeps one message per slot and reports each
 * distinct failure text only the first time, whichever slot it comes from.
 */
#include "app/NotewrightFailures.h"

#include <gtest/gtest.h>

TEST(NotewrightFailures, DescribesTheScriptAndTheFirstLineOfItsError)
{
    const struct
    {
        const char* error;
        const char* described;
    } cases[] = {
        {"[string \"function OnStart(info)...\"]:3: unexpected symbol near 'end'",
         "Notewright \"Mine/Split\" failed: line 3: unexpected symbol near 'end'"},
        {"[string \"-- \"quoted\" first line\"]:2: boom\nstack traceback:\n\t[C]: in ?",
         "Notewright \"Mine/Split\" failed: line 2: boom"},
        {"no scale chosen", "Notewright \"Mine/Split\" failed: no scale chosen"},
        {"OnStart ran longer than 1000 ms and was stopped",
         "Notewright \"Mine/Split\" failed: OnStart ran longer than 1000 ms and was stopped"},
    };
    // The cases cover each form. A bracketed script prefix with a line number becomes "line N:".
    // Anything after the first newline, such as a stack traceback, is dropped. An error without
    // the prefix is kept whole after the script name.
    for (const auto& c : cases)
        EXPECT_EQ(NotewrightFailures::describe("Mine/Split", c.error), c.described) << c.error;
}

TEST(NotewrightFailures, KeepsEachSlotsFailureAndTellsEachFailureOnce)
{
    NotewrightFailures failures;
    EXPECT_TRUE(failures.record(1, "Broken", "boom"));
    EXPECT_FALSE(failures.record(2, "Broken", "boom")); // told already, in any slot
    EXPECT_TRUE(failures.record(3, "Broken", "another boom"));
    EXPECT_EQ(failures.get(2), "Notewright \"Broken\" failed: boom");

    failures.clear(2);
    EXPECT_EQ(failures.get(2), "");
    EXPECT_EQ(failures.get(1), "Notewright \"Broken\" failed: boom");
    EXPECT_FALSE(failures.record(2, "Broken", "boom")); // cleared from the slot, still told
    // In this default object, 0, 4 and -1 lie outside the slots that record accepts, so recording
    // there is refused and reading gives an empty text.
    for (const int outside : {0, 4, -1})
    {
        EXPECT_FALSE(failures.record(outside, "Broken", "boom"));
        EXPECT_EQ(failures.get(outside), "");
    }
}

// The mailbox between a host's threads and the plug-in's loop: a value stays readable as waiting until
// it has been applied, so a host reading it back while the loop applies it sees what it set.

#include "plugin/ParameterMailbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(ParameterMailbox, AValueIsWaitingUntilItHasBeenApplied)
{
    ParameterMailbox mailbox(3);
    EXPECT_FALSE(mailbox.hasWaiting());
    EXPECT_TRUE(mailbox.post(1, 0.25f));
    EXPECT_TRUE(mailbox.hasWaiting());
    EXPECT_FALSE(mailbox.post(1, 0.5f)) << "the applier was woken already";

    float seen = 0.0f;
    std::vector<std::pair<int, float>> applied;
    mailbox.take(
        [&](int index, float value)
        {
            // While it is being applied, the value still reads as the one waiting.
            EXPECT_TRUE(mailbox.peek(index, seen));
            EXPECT_EQ(seen, value);
            EXPECT_TRUE(mailbox.hasWaiting());
            applied.emplace_back(index, value);
        });
    EXPECT_EQ(applied, (std::vector<std::pair<int, float>>{{1, 0.5f}}));
    EXPECT_FALSE(mailbox.peek(1, seen));
    EXPECT_FALSE(mailbox.hasWaiting());
}

TEST(ParameterMailbox, AValuePostedWhileTheLastIsAppliedIsTakenNextTime)
{
    ParameterMailbox mailbox(2);
    mailbox.post(0, 0.1f);
    std::vector<float> applied;
    mailbox.take(
        [&](int, float value)
        {
            applied.push_back(value);
            if (applied.size() == 1)
                mailbox.post(0, 0.9f);
        });
    float seen = 0.0f;
    ASSERT_TRUE(mailbox.peek(0, seen));
    EXPECT_EQ(seen, 0.9f);
    mailbox.take([&](int, float value) { applied.push_back(value); });
    EXPECT_EQ(applied, (std::vector<float>{0.1f, 0.9f}));
    EXPECT_FALSE(mailbox.peek(0, seen));
}
// The blocks follow the latest value, whatever the applier's pace: a value posted while an older one is
// being applied reaches the blocks at once, the older never does, and once the applier is done the latest
// is handed to the blocks again; a parameter that took another value elsewhere hands them nothing.
TEST(ParameterMailbox, TheBlocksGetTheLatestValueOnceAfterEachPostAndEachApply)
{
    ParameterMailbox mailbox(3);
    using Values = std::vector<std::pair<int, float>>;
    const auto forBlock = [&]
    {
        Values set;
        mailbox.takeForBlock([&](int index, float value) { set.emplace_back(index, value); });
        return set;
    };
    EXPECT_EQ(forBlock(), Values{});
    mailbox.post(2, 0.1f);
    mailbox.post(0, 0.3f);
    mailbox.post(2, 0.2f);
    EXPECT_EQ(forBlock(), (Values{{0, 0.3f}, {2, 0.2f}}));
    EXPECT_EQ(forBlock(), Values{}) << "a value is handed to the blocks once";

    Values duringApply;
    mailbox.take(
        [&](int index, float value)
        {
            if (index == 2)
            {
                mailbox.post(2, 0.7f);
                duringApply = forBlock();
            }
            (void)value;
        });
    // Parameter 0 is applied by then, so handed again; parameter 2's newer value at once.
    EXPECT_EQ(duringApply, (Values{{0, 0.3f}, {2, 0.7f}}));
    EXPECT_EQ(forBlock(), (Values{{2, 0.7f}})) << "once applied, the latest again";

    mailbox.post(1, 0.4f);
    mailbox.forgetForBlock(1);
    EXPECT_EQ(forBlock(), Values{});
}
} // namespace

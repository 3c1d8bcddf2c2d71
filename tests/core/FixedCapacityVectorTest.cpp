/*
 * Checks that a three-slot vector keeps only the first three of four initialisers, refuses a push
 * when full, and that clearing a copy leaves the original's items.
 */
#include "core/FixedCapacityVector.h"

#include <gtest/gtest.h>

TEST(FixedCapacityVector, HoldsUpToItsCapacityAndDropsTheRest)
{
    FixedCapacityVector<int, 3> v{1, 2, 3, 4};
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(v.full());
    EXPECT_FALSE(v.push_back(5));
    EXPECT_EQ(v[2], 3);

    FixedCapacityVector<int, 3> copy = v;
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(copy.push_back(7));
    EXPECT_EQ(v.size(), 3u);
    int sum = 0;
    for (int x : v)
        sum += x;
    EXPECT_EQ(sum, 6);
}

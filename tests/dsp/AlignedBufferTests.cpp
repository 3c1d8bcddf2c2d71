/*
 * Checks that AlignedBuffer gives 16-byte-aligned, zero-filled storage of the requested length for
 * every size tried, zero included. It also checks that shiftAppend slides the contents left by the
 * block length and puts the block, times the gain, at the end. The buffer is left as it was when
 * the block is empty or at least as long as the buffer.
 */
#include "dsp/AlignedBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(AlignedBuffer, DataIsAlignedAndZeroForEveryLength)
{
    for (uint32_t n : {0u, 1u, 3u, 5u, 17u, 1024u, 2229u})
    {
        AlignedBuffer buffer(n);
        EXPECT_EQ(buffer.getSize(), n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.getData()) % 16, 0u) << n;
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(buffer[i], 0.0f) << n;
    }
}

TEST(AlignedBuffer, ShiftAppend)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        float gain;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"two samples, gain 2", {5, 6}, 2.0f, {3, 4, 10, 12}},
        {"one sample", {-1}, 1.0f, {2, 3, 4, -1}},
        {"three samples, gain 0.5", {2, 4, 6}, 0.5f, {4, 1, 2, 3}},
        {"no samples", {}, 2.0f, {1, 2, 3, 4}},
        {"block as long as the buffer is dropped", {9, 9, 9, 9}, 1.0f, {1, 2, 3, 4}},
        {"longer block is dropped", {9, 9, 9, 9, 9}, 1.0f, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        AlignedBuffer buffer(4);
        for (uint32_t i = 0; i < 4; ++i)
            buffer[i] = float(i + 1);
        // Traced for gain 0.5: {1,2,3,4} shifted left by three leaves 4 at the front, then 2, 4
        // and 6 halved fill the rest as 1, 2, 3.
        buffer.shiftAppend(c.samples.data(), uint32_t(c.samples.size()), c.gain);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(buffer[i], c.expected[i]) << c.name << ", element " << i;
    }
}

#include "hosting/vst2/EditorSizeSettler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using Size = EditorSizeSettler::Size;

// At a time, the host gives a size of its own accord, the plug-in asks for one while the editor has another,
// or the editor looks while the plug-in asks nothing: then the size the editor takes, if any.
enum What
{
    hostGives,
    pluginAsks,
    quiet
};

struct Step
{
    int atMs;
    What what;
    Size size;
    Size current;
    std::optional<Size> taken;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

const Size placeholder{400, 300}, own{972, 525}, scaled{1215, 656}, small{400, 300}, large{640, 420};

// A plug-in that asks for the other of two sizes every 50 ms from startMs on, the editor being at small.
std::vector<Step> loopFrom(int startMs, int requests)
{
    std::vector<Step> steps;
    for (int i = 0; i < requests; ++i)
    {
        // Followed twice; the return to large a moment after it was left is held at the larger.
        const Size wanted = i % 2 == 0 ? large : small;
        const Size current = i == 0 || i == 2 ? small : large;
        steps.push_back({startMs + 50 * i, pluginAsks, wanted, current,
                         i < 3 ? std::optional<Size>(wanted) : std::nullopt});
    }
    return steps;
}

std::vector<Step> join(std::vector<Step> first, const std::vector<Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}
} // namespace

TEST(EditorSizeSettler, FollowsThePluginsOwnSizesAndHoldsOnlyARapidLoop)
{
    const std::vector<Case> cases = {
        {"an echo of the host's placeholder is no request; the plug-in's own sizes are followed",
         {{0, hostGives, placeholder, {}, {}},
          {30, pluginAsks, own, placeholder, own},
          {60, pluginAsks, placeholder, own, std::nullopt},
          {90, pluginAsks, own, own, std::nullopt},
          {3000, pluginAsks, scaled, own, scaled}}},
        {"a size the host gave long ago is a request again",
         {{0, hostGives, placeholder, {}, {}},
          {30, pluginAsks, own, placeholder, own},
          {8000, pluginAsks, placeholder, own, placeholder}}},
        {"a zoom forth, back and forth again at a user's pace is followed every time",
         {{0, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}},
          {2000, pluginAsks, {400, 300}, {600, 450}, Size{400, 300}},
          {4000, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}},
          {6000, pluginAsks, {800, 600}, {600, 450}, Size{800, 600}}}},
        {"a rapid loop is held at the larger for as long as it goes on", loopFrom(0, 60)},
        {"after a loop has been quiet for a moment, the plug-in's sizes are followed again",
         join(loopFrom(0, 5), {{1500, pluginAsks, scaled, large, scaled},
                               {3000, pluginAsks, large, scaled, large},
                               {4500, pluginAsks, small, large, small}})},
        {"quick steps of its own that then stop: the last is taken once the plug-in is quiet",
         {{0, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}},
          {150, pluginAsks, {640, 480}, {600, 450}, Size{640, 480}},
          {300, pluginAsks, {600, 450}, {640, 480}, std::nullopt},
          {450, pluginAsks, {700, 525}, {640, 480}, std::nullopt},
          {600, pluginAsks, {800, 600}, {640, 480}, std::nullopt},
          {1000, quiet, {}, {640, 480}, std::nullopt},
          {1700, quiet, {}, {640, 480}, Size{800, 600}},
          {1720, quiet, {}, {800, 600}, std::nullopt},
          {2000, pluginAsks, {800, 600}, {800, 600}, std::nullopt}}},
        {"a loop that goes quiet on one of its sizes stays at the larger",
         join(loopFrom(0, 6), {{2000, quiet, {}, large, std::nullopt},
                               {2100, quiet, {}, large, std::nullopt},
                               {4000, pluginAsks, scaled, large, scaled}})},
        {"a plug-in that asks last for what it has is content with it",
         {{0, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}},
          {150, pluginAsks, {640, 480}, {600, 450}, Size{640, 480}},
          {300, pluginAsks, {600, 450}, {640, 480}, std::nullopt},
          {450, pluginAsks, {700, 525}, {640, 480}, std::nullopt},
          {600, pluginAsks, {640, 480}, {640, 480}, std::nullopt},
          {1700, quiet, {}, {640, 480}, std::nullopt}}},
    };

    const EditorSizeSettler::Clock::time_point start{};
    for (const auto& test : cases)
    {
        EditorSizeSettler settler;
        for (const auto& step : test.steps)
        {
            const auto at = start + std::chrono::milliseconds(step.atMs);
            if (step.what == hostGives)
                settler.given(step.size, at);
            else if (step.what == pluginAsks)
                EXPECT_EQ(settler.requested(step.size, step.current, at), step.taken)
                    << test.name << ", at " << step.atMs << " ms";
            else
                EXPECT_EQ(settler.quiet(step.current, at), step.taken)
                    << test.name << ", at " << step.atMs << " ms";
        }
    }
}

/*
 * Runs an EditorSizeSettler through timed scripts of editor events and checks, step by step, which
 * size it lets the editor take. Each case gets a fresh settler. Each step becomes a Moment made of
 * a clock time counted from a zero start and an idle turn, and then calls opened, given, requested
 * or quiet according to its kind. Only the results of requested and quiet are compared with the
 * step's expected optional; opened and given only feed what the settler remembers. The cases cover
 * host echoes, user-paced zooms, rapid two-size loops held at the larger size, and loaded machines
 * whose turns lag far behind the clock.
 */
#include "hosting/vst2/EditorSizeSettler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using Size = EditorSizeSettler::Size;

// At a time and idle turn, the plug-in's editor opens at its size, the host gives a size of its own accord,
// the plug-in asks for one while the editor has another, or the editor looks while the plug-in asks nothing:
// then the size the editor takes, if any. Unless given, the turn is that of an idle machine, one every 20 ms.
enum What
{
    opens,
    hostGives,
    pluginAsks,
    // A quiet step carries no size of its own: only current and taken are read for it.
    quiet
};

// One scripted event. Which fields count depends on what: opens and hostGives read only size,
// pluginAsks reads size and current, and quiet reads current alone.
struct Step
{
    int atMs;
    What what;
    // The size the host or plug-in names; left empty for quiet steps.
    Size size;
    // The editor's size at the moment of the step, which lets the settler tell a real change from
    // a request for what is already shown.
    Size current;
    // The expected result: nullopt where the editor must stay at current. It is unread for opens
    // and hostGives, which return nothing that is checked.
    std::optional<Size> taken;
    // Below zero, the turn is derived from the time as atMs / 20, so 3000 ms is turn 150. The
    // loaded-machine cases set it by hand to put turns far apart from the milliseconds.
    long turn = -1;
};

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

// placeholder and small are the same size by value and differ only in their role: one is a
// host-given size, the other one side of a loop.
const Size placeholder{400, 300}, own{972, 525}, scaled{1215, 656}, small{400, 300}, large{640, 420};

// A plug-in that asks for the other of two sizes every 50 ms from startMs on, the editor being at small.
std::vector<Step> loopFrom(int startMs, int requests)
{
    // With startMs 0, requests go out at 0, 50, 100, 150 ms and so on, alternating large and
    // small, starting with large.
    std::vector<Step> steps;
    for (int i = 0; i < requests; ++i)
    {
        // Followed twice; the return to large a moment after it was left is held at the larger.
        const Size wanted = i % 2 == 0 ? large : small;
        // The editor follows only the first three requests. It is therefore at small before
        // requests 0 and 2, and at large from request 3 on, where the hold keeps it. Trace: at 100
        // ms it asks large from small and takes it; at 150 ms it asks small from large and gets
        // nullopt.
        const Size current = i == 0 || i == 2 ? small : large;
        // Every request after the third expects nullopt, however many follow, since the hold lasts
        // as long as the loop does.
        steps.push_back({startMs + 50 * i, pluginAsks, wanted, current,
                         i < 3 ? std::optional<Size>(wanted) : std::nullopt});
    }
    return steps;
}

// first is taken by value, so the caller's list is left as it was while the extended copy is
// returned. It is used to continue a generated loop with hand-written steps.
std::vector<Step> join(std::vector<Step> first, const std::vector<Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}
} // namespace

TEST(EditorSizeSettler, FollowsThePluginsOwnSizesAndHoldsOnlyARapidLoop)
{
    // Within a case, the steps must be in time order, since each is fed in turn to the same
    // settler and later decisions depend on earlier ones.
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
        {"on a loaded machine a plug-in answers each take at its next turn, seconds later: still a loop; "
         "given "
         "its last size, it flips back at its next turn, and is held at the larger",
         {{0, opens, large, {}, {}, 0},
          {0, pluginAsks, small, large, small, 0},
          {1500, pluginAsks, large, small, large, 1},
          {3000, pluginAsks, small, large, std::nullopt, 2},
          {4500, quiet, {}, large, small, 3},
          {6000, pluginAsks, large, small, large, 4},
          {7500, pluginAsks, small, large, std::nullopt, 5},
          {9000, quiet, {}, large, std::nullopt, 6},
          {10500, pluginAsks, scaled, large, scaled, 12}}},
        {"a return seconds later in the turn of the take is the plug-in's own doing: followed",
         {{0, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}, 0},
          {1500, pluginAsks, {400, 300}, {600, 450}, Size{400, 300}, 0},
          {3000, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}, 0}}},
        {"a return seconds later is a loop within a few turns of the take, and a user's zoom after more",
         {{0, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}, 0},
          {1500, pluginAsks, {400, 300}, {600, 450}, Size{400, 300}, 1},
          {3000, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}, 3},
          {4500, pluginAsks, {400, 300}, {600, 450}, std::nullopt, 4},
          {9000, quiet, {}, {600, 450}, Size{400, 300}, 40},
          {9000, pluginAsks, {800, 600}, {400, 300}, Size{800, 600}, 40},
          {11000, pluginAsks, {600, 450}, {800, 600}, Size{600, 450}, 42},
          {13000, pluginAsks, {800, 600}, {600, 450}, Size{800, 600}, 44}}},
        {"a loop that the window system moved to its smaller size in the hold is at its larger once it ends",
         {{0, opens, large, {}, {}, 0},
          {0, pluginAsks, small, large, small, 1},
          {700, pluginAsks, small, large, std::nullopt, 2},
          {1400, pluginAsks, large, small, std::nullopt, 3},
          {4000, quiet, {}, small, large, 8},
          {4020, quiet, {}, large, std::nullopt, 9}}},
        {"a size of its own that the window system hands back late is no echo: the plug-in's return to it is "
         "followed",
         {{0, opens, large, {}, {}},
          {100, pluginAsks, small, large, small},
          {300, hostGives, large, {}, {}},
          {520, pluginAsks, large, small, large},
          {540, pluginAsks, small, large, std::nullopt}}},
        {"a loop that goes quiet on its smaller size is given that size; a return to the larger at its next "
         "turn shows it flips by itself: that loop is held at the larger; a later loop is judged afresh, and "
         "ends at the larger once it flips back again",
         join(loopFrom(0, 6), {{2000, quiet, {}, large, small},
                               {2020, pluginAsks, large, small, large},
                               {2040, pluginAsks, small, large, std::nullopt},
                               {3100, quiet, {}, large, std::nullopt},
                               {3200, quiet, {}, large, std::nullopt},
                               {4000, pluginAsks, scaled, large, scaled},
                               {4050, pluginAsks, large, scaled, large},
                               {4100, pluginAsks, scaled, large, scaled},
                               {4150, pluginAsks, large, scaled, std::nullopt},
                               {5200, quiet, {}, scaled, large},
                               {5220, pluginAsks, scaled, large, scaled},
                               {5240, pluginAsks, large, scaled, std::nullopt},
                               {6300, quiet, {}, scaled, std::nullopt},
                               {6400, quiet, {}, scaled, std::nullopt}})},
        {"given the last size it asked for, a plug-in whose window system tells it late, many turns yet "
         "moments after, flips back: that loop, too, is held at the larger",
         join(loopFrom(0, 6), {{2000, quiet, {}, large, small, 100},
                               {2150, pluginAsks, large, small, large, 108},
                               {2170, pluginAsks, small, large, std::nullopt, 109},
                               {3300, quiet, {}, large, std::nullopt, 166},
                               {3400, quiet, {}, large, std::nullopt, 171}})},
        {"a user's quick zoom steps, two forth and one back, seconds after a plug-in flipped back once: the "
         "last is taken",
         join(loopFrom(0, 6), {{2000, quiet, {}, large, small},
                               {2020, pluginAsks, large, small, large},
                               {2040, pluginAsks, small, large, std::nullopt},
                               {3100, quiet, {}, large, std::nullopt},
                               {20000, pluginAsks, {760, 570}, large, Size{760, 570}},
                               {20150, pluginAsks, {820, 615}, {760, 570}, Size{820, 615}},
                               {20300, pluginAsks, {760, 570}, {820, 615}, std::nullopt},
                               {21400, quiet, {}, {820, 615}, Size{760, 570}},
                               {21420, quiet, {}, {760, 570}, std::nullopt}})},
        {"zoom steps 150 ms apart, two forth and one back, then quiet: the last is taken",
         {{0, opens, {600, 450}, {}, {}},
          {150, pluginAsks, {640, 480}, {600, 450}, Size{640, 480}},
          {300, pluginAsks, {700, 525}, {640, 480}, Size{700, 525}},
          {450, pluginAsks, {640, 480}, {700, 525}, std::nullopt},
          {1000, quiet, {}, {700, 525}, std::nullopt},
          {1500, quiet, {}, {700, 525}, Size{640, 480}},
          {1520, quiet, {}, {640, 480}, std::nullopt}}},
        {"zoom steps 150 ms apart, forth and back twice, then quiet: the last is taken, and a zoom at a "
         "user's "
         "pace after is followed forth and back",
         {{0, opens, {600, 450}, {}, {}},
          {150, pluginAsks, {640, 480}, {600, 450}, Size{640, 480}},
          {300, pluginAsks, {600, 450}, {640, 480}, std::nullopt},
          {450, pluginAsks, {640, 480}, {640, 480}, std::nullopt},
          {600, pluginAsks, {600, 450}, {640, 480}, std::nullopt},
          {1700, quiet, {}, {640, 480}, Size{600, 450}},
          {1720, quiet, {}, {600, 450}, std::nullopt},
          {3200, pluginAsks, {640, 480}, {600, 450}, Size{640, 480}},
          {5200, pluginAsks, {600, 450}, {640, 480}, Size{600, 450}}}},
        {"a plug-in that asks last for what it has is content with it",
         {{0, pluginAsks, {600, 450}, {400, 300}, Size{600, 450}},
          {150, pluginAsks, {640, 480}, {600, 450}, Size{640, 480}},
          {300, pluginAsks, {600, 450}, {640, 480}, std::nullopt},
          {450, pluginAsks, {700, 525}, {640, 480}, std::nullopt},
          {600, pluginAsks, {640, 480}, {640, 480}, std::nullopt},
          {1700, quiet, {}, {640, 480}, std::nullopt}}},
    };

    // Every step's time is an offset from this default time point of the settler's clock.
    const EditorSizeSettler::Clock::time_point start{};
    for (const auto& test : cases)
    {
        // A new settler per case, so no hold or remembered size carries over from one case into
        // the next.
        EditorSizeSettler settler;
        for (const auto& step : test.steps)
        {
            // The turn defaults to atMs / 20 in integer division, one turn per 20 ms of idle. For
            // example, 1500 ms gives turn 75, where the loaded-machine case gives 1500 ms turn 1.
            const EditorSizeSettler::Moment at{start + std::chrono::milliseconds(step.atMs),
                                               step.turn >= 0 ? step.turn : step.atMs / 20};
            // Opening and host-given sizes are fed in without checking a result; the test name and
            // time go into the message of any failed expectation.
            if (step.what == opens)
                settler.opened(step.size, at);
            else if (step.what == hostGives)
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

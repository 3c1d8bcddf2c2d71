// gtest first: Xlib's header defines words (None, Bool) as macros that gtest uses as names.
#include <gtest/gtest.h>

#include "plugin/LossReportChain.h"

#include <string>
#include <vector>

namespace
{
// The reports of a process that loses a connection that is not the plug-in's: the host's own, set first; a
// toolkit's set over the plug-in's later, which hands on to the plug-in's it found; and the plug-in's, which
// the plug-in took back over the toolkit's, so that Xlib calls it first.
LossReportChain* chain = nullptr;
std::vector<std::string> calls;

int ours(Display* display)
{
    calls.push_back("ours");
    return chain->handOn(display);
}

int hosts(Display*)
{
    calls.push_back("host's");
    return 7;
}

int toolkits(Display* display)
{
    calls.push_back("toolkit's");
    return ours(display);
}
} // namespace

// The plug-in's report hands on down every report found below it, newest first, so that the host's own is
// reached also where a report set over the plug-in's hands back to it; then the handing on ends. Once the
// plug-in gives its place back, the newest below it takes the place.
TEST(LossReportChain, HandsOnDownEveryReportBelowOursAndEnds)
{
    LossReportChain reports;
    chain = &reports;
    calls.clear();
    reports.found(hosts);
    reports.found(toolkits);
    reports.found(toolkits); // found again: still one

    EXPECT_EQ(ours(nullptr), 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"ours", "toolkit's", "ours", "host's"}));

    EXPECT_EQ(reports.newest(), toolkits);
    reports.putBack();
    EXPECT_EQ(reports.newest(), hosts);
    reports.putBack();
    EXPECT_EQ(reports.newest(), hosts) << "the oldest stays";
    chain = nullptr;
}

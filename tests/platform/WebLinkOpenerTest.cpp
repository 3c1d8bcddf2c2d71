#include "platform/WebLinkOpener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace
{
// glibc runs pthread_atfork's handlers on a fork, not on posix_spawn.
std::atomic<int> forks{0};

// xdg-open stood in for by a script, alone on PATH, that writes down its one argument, for as long as this
// lives. Only builtins of the shell: no other program of the system is found.
class StandInXdgOpen
{
public:
    StandInXdgOpen()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile("xdg-open");
        script.replaceWithText("#!/bin/sh\nhere=${0%/*}\nprintf '%s' \"$1\" > \"$here/given.txt\"\n"
                               ": > \"$here/written\"\n",
                               false, false, "\n");
        script.setExecutePermission(true);
        setenv("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~StandInXdgOpen()
    {
        setenv("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // What the stand-in was given, once it has written it (a busy machine may take a while).
    juce::String given()
    {
        const auto file = folder.getChildFile("given.txt"), written = folder.getChildFile("written");
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !written.existsAsFile() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto text = file.loadFileAsString();
        file.deleteFile();
        written.deleteFile();
        return text;
    }

    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getNonexistentChildFile("tonverra-xdg-open-", "", false);

private:
    const juce::String previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
};
} // namespace

// The address reaches the desktop's opener as one argument, whatever it holds (a shell would run the command
// in the first), an e-mail address as a mailto: one, and this process, which may be a host's, is never
// forked.
TEST(DefaultBrowserOpener, HandsTheAddressToXdgOpenWithoutForkingThisProcess)
{
    pthread_atfork([] { ++forks; }, nullptr, nullptr);
    StandInXdgOpen xdgOpen;
    const auto marker = xdgOpen.folder.getChildFile("ran");
    const std::pair<juce::String, juce::String> cases[] = {
        {"https://quorvane.example/help?page=1&part=2#top",
         "https://quorvane.example/help?page=1&part=2#top"},
        {"https://quorvane.example/$(touch " + marker.getFullPathName() + ")",
         "https://quorvane.example/$(touch " + marker.getFullPathName() + ")"},
        {"support@quorvane.example", "mailto:support@quorvane.example"},
    };
    for (const auto& [address, given] : cases)
    {
        DefaultBrowserOpener().openLink(address);
        EXPECT_EQ(xdgOpen.given(), given);
    }
    EXPECT_FALSE(marker.exists());
    EXPECT_EQ(forks.load(), 0);
}

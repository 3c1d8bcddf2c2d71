#include "hosting/PluginProbe.h"

#include "core/ProductInfo.h"
#include "hosting/FolderRemovedAtEnd.h"
#include "hosting/PrivateFolder.h"
#include "hosting/WordSize.h"
#include "hosting/vst2/VSTModule.h"
#include "hosting/vst2/VSTPluginFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace
{
void endSilently(void*) {}

// Points standard output and standard error at /dev/null for the rest of the process, so that
// nothing the plug-in prints, now or when it is unloaded, reaches the parent; answers a copy of
// the original standard output for the one answer character.
int silenceStandardOutput()
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int answer = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0)
    {
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
    if (answer >= 0)
        fcntl(answer, F_SETFD, FD_CLOEXEC);
    return answer;
}

void writeAnswer(int channel, char answer)
{
    // Whatever the plug-in left in the buffers goes to /dev/null before the answer leaves.
    std::fflush(stdout);
    std::fflush(stderr);
    if (channel >= 0)
    {
        while (write(channel, &answer, 1) < 0 && errno == EINTR)
        {
        }
        close(channel);
    }
}

// A path as the shell means it: one that does not start at the root starts in the working folder.
juce::String pathFromCommandLine(const juce::String& path)
{
    if (path.startsWithChar('/'))
        return path;
    return juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path)
        .getFullPathName();
}

// The plug-in is opened with the folder as its home and its temporary folder: what it writes for the
// user (settings, logs, caches, and its own files when the plug-in is this program's) goes there instead
// of the user's folder, and so does what it writes aside.
void useAsHome(const juce::File& folder)
{
    const auto temporary = folder.getChildFile("tmp");
    temporary.createDirectory();
    setenv("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    const auto at = [&folder](const char* below)
    {
        return folder.getChildFile(below).getFullPathName().toStdString();
    };
    setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", at(".config").c_str(), 1);
    setenv("XDG_DATA_HOME", at(".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", at(".local/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", at(".cache").c_str(), 1);
}

char describeInto(const juce::String& pluginFile, const juce::File& resultFile)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::String failure;
    {
        // The format and the plug-in's library are gone before the answer is written.
        VSTPluginFormat format;
        format.findAllTypesForFile(found, pluginFile, failure);
    }
    if (found.isEmpty())
    {
        const bool notAPlugin = juce::File::isAbsolutePath(pluginFile) &&
                                VSTModule::isLibraryWithoutEntry(juce::File(pluginFile));
        if (notAPlugin)
            return '3';
        if (failure.isNotEmpty())
            resultFile.replaceWithText(failure, false, false, "\n");
        return '1';
    }

    juce::KnownPluginList list;
    for (auto* description : found)
        list.addType(*description);
    if (auto xml = list.createXml())
        xml->writeTo(resultFile);
    return '2';
}
} // namespace

bool handleVersionCommand(const juce::StringArray& arguments)
{
    auto expected = juce::StringArray::fromTokens(getProductName(), " ", "");
    expected.removeEmptyStrings();
    expected.add("Standalone");
    if (arguments != expected)
        return false;

    const auto line = "TNVERSION " + getVersionText() + getWordSizeDigits() + "\n";
    std::fputs(line.toRawUTF8(), stdout);
    std::fflush(stdout);
    return true;
}

bool handleOpenPluginCommand(const juce::StringArray& arguments)
{
    if (arguments.size() != 4 || arguments[0] != "openplugin")
        return false;

    juce::SystemStats::setApplicationCrashHandler(endSilently);
    const int answerChannel = silenceStandardOutput();

    const auto pluginFile = pathFromCommandLine(arguments[2]);
    const auto resultFile = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[3]);
    char answer = '1';
    if (arguments[1] == VSTPluginFormat::getFormatName())
    {
        // Removed, with whatever the plug-in wrote, before the answer leaves; after a crash of the plug-in,
        // once this process has ended.
        auto home = std::make_unique<PrivateFolder>("tonverra-check-");
        if (home->exists())
        {
            FolderRemovedAtEnd removal(home->getFile());
            useAsHome(home->getFile());
            answer = describeInto(pluginFile, resultFile);
            home.reset();
            removal.done();
        }
        else
            resultFile.replaceWithText("no private folder could be made for the check: " + home->getFailure(),
                                       false, false, "\n");
    }

    writeAnswer(answerChannel, answer);
    return true;
}

#include "hosting/TNCustomScanner.h"

#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "core/SignalStack.h"
#include "core/Utf8.h"
#include "hosting/PrivateFolder.h"
#include "hosting/WordSize.h"
#include "platform/TaskOwnTime.h"

namespace
{
// How long a child that was ended by force is given to go.
constexpr int forcedEndWaitMs = 10000;
constexpr size_t maxVersionAnswerBytes = 65536;
constexpr size_t maxFailureReasonBytes = 4096;

// What a reason shows of the helper's own answer.
constexpr int maxQuotedCharacters = 200;

juce::StringArray productWords()
{
    auto words = juce::StringArray::fromTokens(getProductName(), " ", "");
    words.removeEmptyStrings();
    return words;
}

// Another program's text: kept to one line of checked UTF-8.
juce::String oneLineOf(const juce::MemoryBlock& bytes)
{
    const auto text = stringOfUncheckedUtf8(static_cast<const char*>(bytes.getData()), bytes.getSize());
    juce::String line;
    for (const auto character : text)
        line += character < 0x20 || character == 0x7f ? (juce::juce_wchar)' ' : character;
    return line.trim();
}
} // namespace

bool TNCustomScanner::isValidHelperExecutable(const juce::String& executable, ScanControl* control,
                                              int answerLimitMs, juce::String* whyNot)
{
    const auto refuse = [whyNot](const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return false;
    };
    if (executable.isEmpty())
        return refuse("no helper program is named");
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(executable);
    const auto path = file.getFullPathName();
    if (!file.existsAsFile())
        return refuse(path + " is not a file");

    auto arguments = productWords();
    arguments.add("Standalone");
    ProbeChildProcess child;
    juce::String startFailure;
    if (!child.start(path, arguments, &startFailure))
        return refuse(path + " could not be started: " + startFailure);

    // Read in short slices: a busy machine takes seconds to start the program, and a cancel meanwhile
    // must not wait for its answer. The limit counts only the time the program had, not its waits for
    // a processor, which a busy machine makes as long as it likes.
    juce::MemoryBlock output;
    TaskOwnTime spent(child.getProcessId());
    bool answered = false;
    while (!(answered = child.readAllOutput(output, 20, maxVersionAnswerBytes)) &&
           spent.elapsedMs() < answerLimitMs && (control == nullptr || !control->shouldCancel()))
    {
    }
    if (!answered)
    {
        child.kill();
        child.waitForEnd(forcedEndWaitMs);
        return refuse(path + " gave no answer within " + juce::String(answerLimitMs / 1000.0, 1) +
                      " s of its own time and was ended");
    }
    const auto expected = "TNVERSION " + getVersionText() + getWordSizeDigits();
    const auto answer = oneLineOf(output);
    if (answer.contains(expected))
        return true;
    const auto shown =
        answer.length() > maxQuotedCharacters ? answer.substring(0, maxQuotedCharacters) + "..." : answer;
    return refuse(path + (answer.isEmpty() ? " printed nothing" : " printed \"" + shown + "\"") +
                  " in place of \"" + expected + "\" and " + child.describeEnd());
}

TNCustomScanner::TNCustomScanner(const juce::String& executable, ScanControl* scanControl, int timeout)
    : juce::Thread("Scanner"), helperExecutable(executable), control(scanControl), timeoutMs(timeout)
{
}

TNCustomScanner::~TNCustomScanner()
{
    endChild();
}

bool TNCustomScanner::findPluginTypesFor(juce::AudioPluginFormat& format,
                                         juce::OwnedArray<juce::PluginDescription>& result,
                                         const juce::String& fileOrIdentifier)
{
    resultByte = '0';
    failureReason.clear();
    hung = false;
    ++filesExamined;
    if (!format.fileMightContainThisPluginType(fileOrIdentifier))
        return false;

    // A child that could not be ended before is not watched again: its answer is not this file's.
    if (!childProcess.hasEnded())
        return false;

    // The child's temporary folder is one of its own, removed once it has ended, however it ended: the
    // private home it opens the plug-in in lies there, so nothing a plug-in writes outlives its check,
    // not even when it crashes or hangs.
    const PrivateFolder childTemporaryFolder("tonverra-checks-");
    const auto temporary = childTemporaryFolder.exists()
                               ? childTemporaryFolder.getFile()
                               : juce::File::getSpecialLocation(juce::File::tempDirectory);
    childProcess.setVariable("TMPDIR", temporary.getFullPathName());
    const auto resultFile = juce::File::createTempFile(".tonverra");
    if (!childProcess.start(helperExecutable,
                            {"openplugin", format.getName(), fileOrIdentifier, resultFile.getFullPathName()}))
        return false;

    startThread();
    const auto wait = waitForChild();

    bool found = false;
    if (!isThreadRunning() && childProcess.hasEnded())
    {
        // The answer counts only from a child that ended by itself; a crash after it does not.
        if (childProcess.endedBySignal())
            resultByte = '0';
        else if (resultByte == '2')
            found = readResultFile(resultFile, result);
        else if (resultByte == '1')
            failureReason = readFailureReason(resultFile);
    }
    else
    {
        endChild();
        resultByte = '0';
        hung = wait == Wait::timedOut;
    }
    resultFile.deleteFile();
    return found;
}

TNCustomScanner::Wait TNCustomScanner::waitForChild()
{
    // A cancel ends the wait at once, also within a time limit: the caller then ends the child. The limit
    // counts the time the child had, not its waits for a processor on a loaded machine.
    TaskOwnTime spent(childProcess.getProcessId());
    while (!waitForThreadToExit(20))
    {
        if (control != nullptr && control->shouldCancel())
            return Wait::cancelled;
        if (timeoutMs >= 0 && spent.elapsedMs() >= timeoutMs)
            return Wait::timedOut;
    }
    return Wait::ended;
}

bool TNCustomScanner::readResultFile(const juce::File& resultFile,
                                     juce::OwnedArray<juce::PluginDescription>& result)
{
    const auto xml = parseOutsideXml(resultFile.loadFileAsString());
    if (xml == nullptr)
        return false;

    juce::KnownPluginList found;
    found.recreateFromXml(*xml);
    for (const auto& description : found.getTypes())
        result.add(new juce::PluginDescription(description));
    return found.getNumTypes() > 0;
}

juce::String TNCustomScanner::readFailureReason(const juce::File& resultFile)
{
    // Kept to a reasonable length.
    juce::MemoryBlock bytes;
    if (!resultFile.existsAsFile() || resultFile.getSize() > (juce::int64)maxFailureReasonBytes ||
        !resultFile.loadFileAsData(bytes))
        return {};
    return oneLineOf(bytes);
}

void TNCustomScanner::endChild()
{
    if (!childProcess.hasEnded())
    {
        childProcess.kill();
        childProcess.waitForEnd(forcedEndWaitMs);
    }
    stopThread(5000);
}

void TNCustomScanner::run()
{
    SignalStack::prepareAndUseOnThisThread();
    // Keeps the last byte the child writes, until the child has ended and its output is read.
    for (;;)
    {
        char byte = 0;
        const auto read = childProcess.readByte(byte, 10);
        if (read == ProbeChildProcess::Read::byte)
        {
            resultByte = byte;
            continue;
        }
        if (childProcess.hasEnded())
        {
            while (!threadShouldExit() && childProcess.readByte(byte, 0) == ProbeChildProcess::Read::byte)
                resultByte = byte;
            return;
        }
        if (threadShouldExit())
            return;
        if (read == ProbeChildProcess::Read::closed)
            juce::Thread::sleep(5);
    }
}

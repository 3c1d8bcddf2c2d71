/*
 * Runs a program that prints one desktop setting and gathers its output without blocking. The
 * caller polls isOver until the child ends or the deadline passes, then takes the answer. Output
 * is capped at mostBytes, a failed exit can empty the answer when success is required, and a child
 * still running at the deadline is killed.
 */
#include "platform/DesktopKeyRead.h"

namespace
{
// A key's value is a line or two.
constexpr size_t mostBytes = 4096;
} // namespace

DesktopKeyRead::DesktopKeyRead(const juce::String& program, const juce::StringArray& arguments, bool success,
                               int limitMs)
    : needSuccess(success), deadline(juce::Time::getMillisecondCounter() + (juce::uint32)limitMs)
{
    // A missing program counts as over at once, with an empty answer.
    if (!juce::File(program).existsAsFile())
    {
        over = true;
        answer = juce::String();
        return;
    }
    child.discardStandardError();
    if (!child.start(program, arguments))
        over = true;
}

void DesktopKeyRead::takeOutput()
{
    char byte = 0;
    // Reading stops when no byte is ready; bytes past the cap are still read from the pipe but
    // dropped.
    while (child.readByte(byte, 0) == ProbeChildProcess::Read::byte)
        if (output.getSize() < mostBytes)
            output.append(&byte, 1);
}

bool DesktopKeyRead::isOver()
{
    if (over)
        return true;
    takeOutput();
    if (child.hasEnded())
    {
        // All the child wrote is in the pipe now.
        takeOutput();
        over = true;
        answer = needSuccess && !child.endedWithSuccess() ? juce::String() : output.toString();
    }
    else if (juce::Time::getMillisecondCounter() >= deadline)
    {
        over = true;
        child.kill();
    }
    return over;
}

#pragma once

#include "platform/ProbeChildProcess.h"

#include <juce_core/juce_core.h>

#include <optional>

// One of the desktop's keys read through a child program (dconf, gsettings) without waiting for it: started
// here, its output taken as it comes each time its owner looks, until it ends or its time is up. A child
// that has not ended then is ended as the read goes.
//
// Threading: the thread that owns it (the message thread).
class DesktopKeyRead
{
public:
    /** Starts program (a full path) with arguments; one not installed answers empty at once. A read that
        needs success answers empty where the program failed. */
    DesktopKeyRead(const juce::String& program, const juce::StringArray& arguments, bool needSuccess,
                   int limitMs);

    /** Takes what has come; true once the read is over (answered, failed or out of time). */
    bool isOver();
    /** What the program printed, empty where it is not installed; none when it could not be asked or did
        not answer in time. Meaningful once the read is over. */
    const std::optional<juce::String>& getAnswer() const { return answer; }

private:
    void takeOutput();

    ProbeChildProcess child;
    const bool needSuccess;
    const juce::uint32 deadline;
    juce::MemoryBlock output;
    bool over = false;
    std::optional<juce::String> answer;
};

#pragma once

#include "ui/dialogs/TNThreadWithAlertWindow.h"

#include <functional>

// Builds an instrument from a script (which may take seconds) on a worker thread while an alert tells
// the user what is being made, so the window stays responsive. The owner polls isFinished on the
// message thread and then takes what the job produced.
//
// Threading: the job runs on the worker and must touch only what the owner leaves alone until
// isFinished; everything else on the message thread.
class ScriptBuildJob : public TNThreadWithAlertWindow
{
public:
    ScriptBuildJob(juce::Component* owner, const juce::String& message, std::function<void()> job);
    ~ScriptBuildJob() override;

    void start();
    bool isFinished() const { return started && !isThreadRunning(); }

private:
    void run() override;

    std::function<void()> job;
    bool started = false;
};

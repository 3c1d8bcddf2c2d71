/*
 * Runs one function on a worker thread behind a wait alert. start sets started, so isFinished
 * stays false for a job that was never started.
 */
#include "ui/editors/ScriptBuildJob.h"

#include "core/SignalStack.h"

ScriptBuildJob::ScriptBuildJob(juce::Component* ownerComponent, const juce::String& message,
                               std::function<void()> jobToRun)
    : TNThreadWithAlertWindow(ownerComponent, "Please wait", message, "Hide"), job(std::move(jobToRun))
{
}

ScriptBuildJob::~ScriptBuildJob()
{
    stopWorker();
}

void ScriptBuildJob::start()
{
    started = true;
    runThread(nullptr, 0);
}

void ScriptBuildJob::run()
{
    SignalStack::prepareAndUseOnThisThread();
    job();
}

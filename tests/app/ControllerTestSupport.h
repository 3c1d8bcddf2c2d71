#pragma once

#include "app/TonverraInterface.h"
#include "engine/player/PlayerTestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

// Points HOME at a fresh temporary folder for the life of the object, so the settings file, the
// log and the projects of a test land there; restores HOME and removes the folder afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder(
              juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("tonverra-home-" + juce::String((int)getpid()) + "-", "", false))
    {
        if (const char* old = std::getenv("HOME"))
            previous = old;
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File quorvane() const { return folder.getChildFile(".config/Quorvane"); }
    juce::File settingsFile() const { return quorvane().getChildFile("Tonverra.settings"); }
    juce::File logFile(const juce::String& buildWord = "Standalone") const
    {
        return quorvane().getChildFile("Tonverra Log " + buildWord + ".txt");
    }

    juce::File folder;

private:
    juce::String previous;
};

// A controller in a temporary home, optionally initialised on a host-fed fake audio system with the
// agreement of its version accepted, so its services run.
struct ControllerFixture
{
    /** seed prepares the temporary home (a settings file, projects) before the controller is built. */
    explicit ControllerFixture(TonverraInterface::Shell shell = TonverraInterface::Shell::standalone,
                               int kind = 10, std::function<void(const TemporaryHome&)> seed = {})
    {
        juce::MessageManager::getInstance();
        if (seed)
        {
            home.quorvane().createDirectory();
            seed(home);
        }
        controller = std::make_unique<TonverraInterface>(kind, "1.0.0", buildWordOf(shell), shell);
    }

    ~ControllerFixture()
    {
        if (controller != nullptr)
            controller->shutdown();
    }

    static juce::String buildWordOf(TonverraInterface::Shell shell)
    {
        return shell == TonverraInterface::Shell::plugin ? "VST" : "Standalone";
    }

    void start(bool acceptAgreement = true)
    {
        if (acceptAgreement)
            controller->getGlobalSettings().setValue(
                controller->isPlugin() ? "eula-plugin" : "eula-standalone", "1.0.0");
        auto owned = std::make_unique<FakeAudioSystem>();
        audio = owned.get();
        controller->initialise(controller->isPlugin() ? "VST (1)" : "Standalone", owned.release());
    }

    /** The log's lines after the framework's banner. */
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        lines.addLines(controller->getLogFile().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    TemporaryHome home;
    std::unique_ptr<TonverraInterface> controller;
    FakeAudioSystem* audio = nullptr;
};

// Records every control notification in order.
struct RecordingControlObserver : TonverraInterface::ControlObserver
{
    struct Call
    {
        bool byMidi;
        int code;
        float value;
    };

    void controlChangedByMidi(int code, float value) override { calls.push_back({true, code, value}); }
    void controlChanged(int code, float value) override { calls.push_back({false, code, value}); }

    std::vector<Call> calls;
};

// Fails with the first expected line that does not follow the previous one in the log; other lines
// (engine messages, plug-in loads) may come in between.
inline void expectLinesInOrder(const juce::StringArray& lines, const juce::StringArray& expected)
{
    int at = 0;
    for (const auto& line : expected)
    {
        const int found = lines.indexOf(line, false, at);
        if (found < 0)
        {
            ADD_FAILURE() << "missing after line " << at << ": \"" << line << "\"\n"
                          << lines.joinIntoString("\n");
            return;
        }
        at = found + 1;
    }
}

// What the process writes to standard error while the object lives goes into a file of its own instead.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        kept = dup(STDERR_FILENO);
        FILE* file = std::tmpfile();
        if (file != nullptr)
        {
            capture = dup(fileno(file));
            std::fclose(file);
            dup2(capture, STDERR_FILENO);
        }
    }
    ~StandardErrorCapture()
    {
        restore();
        if (capture >= 0)
            close(capture);
    }

    /** Ends the capture and answers what was written meanwhile. */
    juce::String take()
    {
        restore();
        juce::MemoryBlock text;
        char buffer[4096];
        for (off_t at = 0;;)
        {
            const auto read = capture >= 0 ? pread(capture, buffer, sizeof(buffer), at) : -1;
            if (read <= 0)
                break;
            text.append(buffer, (size_t)read);
            at += read;
        }
        return text.toString();
    }

private:
    void restore()
    {
        if (kept < 0)
            return;
        std::fflush(stderr);
        dup2(kept, STDERR_FILENO);
        close(kept);
        kept = -1;
    }

    int kept = -1, capture = -1;
};

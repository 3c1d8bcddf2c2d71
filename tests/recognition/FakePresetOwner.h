/*
 * Implements RecognitionPresetOwner for tests, with all state in memory or in a per-process
 * temporary folder. Calls that reach the player or observers append a Call to one log, project
 * writes add a text entry to the same log, and preset-file notes go to a separate list, all behind
 * one mutex; tests read them back with takeCalls, takeNotes and callsNamed. Set manager to the
 * manager under test before notifications arrive, or they carry no preset value or name.
 */
#pragma once

#include "recognition/RecognitionPresetManager.h"
#include "recognition/RecognitionPresetOwner.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

#include <unistd.h>

/** A controller stand-in: a user folder of its own below the temporary folder (removed at
    destruction), project values in memory, a player tuning, and a log of every call that
    reaches the player or the observers. Like the controller, setSensitivity announces code 0,
    and a notification reads the value back from the manager's current preset. */
class FakePresetOwner : public RecognitionPresetOwner
{
public:
    // One logged call; tests build expected vectors of these and compare them with ==, which
    // checks all four fields and compares value exactly as a float.
    struct Call
    {
        Call(juce::String whatToRecord, int numberToRecord = 0, float valueToRecord = 0.0f,
             juce::String currentNameToRecord = {})
            : what(std::move(whatToRecord)), number(numberToRecord), value(valueToRecord),
              currentName(std::move(currentNameToRecord))
        {
        }

        juce::String what;
        int number = 0;
        float value = 0.0f;
        juce::String currentName; // for notifications: the manager's current name at that moment

        bool operator==(const Call& other) const
        {
            return what == other.what && number == other.number && value == other.value &&
                   currentName == other.currentName;
        }

        // Googletest finds this through argument-dependent lookup, so a failed comparison prints
        // each Call as text instead of bytes.
        friend void PrintTo(const Call& call, std::ostream* os)
        {
            *os << call.what << " " << call.number << " " << call.value << " [" << call.currentName << "]";
        }
    };

    explicit FakePresetOwner(int kind = 10)
        : productKind(kind),
          userFolder(
              juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("tonverra-presets-test-" + juce::String((int)getpid()), "", false))
    {
        // The process id keeps tests that run in parallel processes out of each other's folders.
    }

    ~FakePresetOwner() override { userFolder.deleteRecursively(); }

    int getProductKind() override { return productKind; }

    juce::File getUserFolder(const juce::String& subfolder) override
    {
        // An empty subfolder means the root itself; createDirectory runs on every call and leaves
        // an existing folder as it is.
        auto folder = subfolder.isEmpty() ? userFolder : userFolder.getChildFile(subfolder);
        folder.createDirectory();
        return folder;
    }

    juce::String getProjectValue(const juce::String& key, const juce::String& defaultValue) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto found = project.find(key);
        return found != project.end() ? found->second : defaultValue;
    }

    void setProjectValue(const juce::String& key, const juce::var& value) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Stored as the var's text, so a later getProjectValue returns a string such as "0.5"
        // rather than the original var.
        project[key] = value.toString();
        // Logged as one text entry with number and value left at zero, so tests match it by the
        // whole string.
        calls.push_back({"setProjectValue " + key + "=" + value.toString()});
    }

    int getLowestNote() override { return lowestNote; }

    void setLowestNote(int note) override
    {
        lowestNote = note;
        record({"setLowestNote", note});
    }

    void setRecognitionWindowLevel(int level) override { record({"setRecognitionWindowLevel", level}); }

    void setSensitivity(float value) override
    {
        record({"setSensitivity", 0, value});
        // The log therefore holds setSensitivity followed by notifyControlChanged 0, which carries
        // the value the manager reports at that moment.
        notifyControlChanged(0);
    }

    void setNoteSensitivity(int note, float value) override { record({"setNoteSensitivity", note, value}); }

    void notifyControlChanged(int code) override
    {
        Call call{"notifyControlChanged", code};

        if (manager != nullptr)
        {
            const auto preset = manager->getCurrentPreset();
            call.currentName = manager->getCurrentName();
            // Code 0 reports sensitivity; any other code maps pitchPrediction, clamped to 0..3,
            // onto 0..1: 2 gives 0.667, 5 gives 1.0, -1 gives 0.
            call.value =
                code == 0 ? preset.sensitivity : float(juce::jlimit(0, 3, preset.pitchPrediction)) / 3.0f;
        }

        record(call);
    }

    // No message thread here: the tests flush the pending writes themselves.
    void schedulePresetWrites(int) override { ++scheduledWrites; }
    // Only counts failures; the name, file and message are not kept.
    void presetFileNotWritten(const juce::String&, const juce::File&, const juce::String&) override
    {
        ++failedWrites;
    }
    void presetFileNote(const juce::String& line) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        notes.add(line);
    }

    juce::StringArray takeNotes()
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Returns what has gathered and leaves the list empty, so each take sees only the entries
        // since the previous one.
        return std::exchange(notes, {});
    }

    std::vector<Call> takeCalls()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(calls, {});
    }

    std::vector<Call> callsNamed(const juce::String& what)
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<Call> found;

        for (const auto& call : calls)
            if (call.what == what)
                found.push_back(call);

        return found;
    }

    juce::String projectValue(const juce::String& key)
    {
        std::lock_guard<std::mutex> guard(mutex);
        // The count check keeps operator[] from inserting an entry; "<unset>" tells a missing key
        // apart from one set to an empty string.
        return project.count(key) > 0 ? project[key] : juce::String("<unset>");
    }

    int productKind;
    // Atomic, so reads and writes need no lock; 40 is the note reported until setLowestNote is
    // called.
    std::atomic<int> lowestNote{40};
    std::atomic<int> scheduledWrites{0};
    std::atomic<int> failedWrites{0};
    juce::File userFolder;
    // Not owned; must point to a live manager whenever a notification can arrive.
    RecognitionPresetManager* manager = nullptr;

private:
    void record(const Call& call)
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(call);
    }

    std::mutex mutex;
    std::map<juce::String, juce::String> project;
    std::vector<Call> calls;
    juce::StringArray notes;
};

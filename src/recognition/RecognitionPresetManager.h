#pragma once

#include "recognition/RecognitionPreset.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>

class RecognitionPresetOwner;

/** Holds the factory presets and the preset files of the running product, applies the
    current one to the recogniser through the owner, and keeps its name in the project
    setting "recognitionpreset".

    Threading: callable from the message thread and from a plug-in host's threads; every
    operation runs under one recursive lock, so calls are serialised. The owner's setters and
    notifications are called under that lock on the calling thread; observers may call back
    into the manager from that same thread. Never called from the audio thread. */
class RecognitionPresetManager
{
public:
    // A read-only manager (for offline tools) reads the preset folder but never creates or writes
    // anything there.
    enum class Access
    {
        readWrite,
        readOnly
    };

    explicit RecognitionPresetManager(RecognitionPresetOwner& owner, Access access = Access::readWrite);

    /** Writes every preset file that does not hold its preset's values yet and stores the current name. */
    ~RecognitionPresetManager();

    /** Rebuilds the factory presets, reads the preset folder and applies the stored current preset. */
    void loadPresets();

    /** Applies the named preset and makes it current; false when there is none of that name. */
    bool selectPreset(const juce::String& name);

    /** A copy of the current preset, or a default preset with no name when there is none. */
    RecognitionPreset getCurrentPreset();
    juce::String getCurrentName();
    bool findPreset(const juce::String& name, RecognitionPreset& out);

    /** Keeps a copy under the preset's name and, with writeFile, writes its file. The copy is built in
        only when it replaces a built-in preset of that name. False, with nothing stored or written,
        when the name is refused (see isValidPresetName). */
    bool storePreset(const RecognitionPreset& preset, bool writeFile);

    /** Writes the preset's file (built-in presets too); false when the name is refused or the file could
        not be written. An existing file is replaced only by a complete one. Writes are coalesced: within
        writeIntervalMs of the last write the preset waits, newest copy per name, for the flush that the
        owner schedules, and every waiting write is done before a preset switch, a reload and at
        destruction. */
    bool savePresetFile(const RecognitionPreset& preset);

    /** Writes every preset file that waits; false when one could not be written. */
    bool flushPresetWrites();
    bool hasPendingWrites();

    static constexpr double writeIntervalMs = 250.0;

    /** Deletes the file of a preset that is not built in. */
    void deletePresetFile(const RecognitionPreset& preset);

    /** Removes a preset that is not built in, with its file; false for an empty name, an
        unknown name or a built-in preset. */
    bool deletePreset(const juce::String& name);

    /** factory := the factory names in creation order; appends the other names in name order. */
    void getPresetNames(juce::StringArray& factory, juce::StringArray& user);

    /** With writeFiles writes every preset's file that does not hold its values yet; always stores the
        current name in the project. */
    void saveAll(bool writeFiles);

    /** A name can become a file of the preset folder (the rule every name of the user folder shares:
        UserFileName). */
    static bool isValidPresetName(const juce::String& name);
    /** The recogniser's window level (its spectrum mode) that a preset's pitch prediction selects. */
    static int windowLevelOf(int pitchPrediction);

    static constexpr const char* defaultPresetName = "Electric Guitar, Default";
    static constexpr const char* projectKey = "recognitionpreset";

private:
    // Names ordered code point by code point, case-sensitive.
    struct NameOrder
    {
        bool operator()(const juce::String& a, const juce::String& b) const { return a.compare(b) < 0; }
    };

    juce::File getPresetFolder();
    bool writePresetFile(const juce::File& folder, const RecognitionPreset& preset);
    /** Whether the file holds the values of the text (a preset's toString), in whatever form it was written.
     */
    bool holdsValues(const juce::File& file, const juce::String& text);
    juce::File getPresetFile(const juce::File& folder, const juce::String& name) const;
    bool isAccepted(const RecognitionPreset& preset, bool replacesExisting) const;
    void offerTuning(RecognitionPreset& preset, const juce::File& file);
    // Logs a file that was not read whole, and keeps one that gave nothing aside; false for that one.
    bool noteDamage(const juce::File& file, const RecognitionPreset::Reading& reading);
    void applyPreset(const RecognitionPreset& preset);

    RecognitionPresetOwner& owner;
    const bool readOnly;
    juce::StringArray factoryNames;
    std::map<juce::String, RecognitionPreset, NameOrder> presets;
    juce::String currentName;
    std::map<juce::String, RecognitionPreset, NameOrder> pendingWrites; // limited copies, newest per name
    double lastWriteMs = -writeIntervalMs;
    std::set<juce::String, NameOrder> failingNames; // whose last write failed, told to the owner once
    // Read from a damaged file: the file stays as it is until the set-up is stored again.
    std::set<juce::String, NameOrder> keptAsRead;
    juce::String folderName;
    juce::String extension;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE(RecognitionPresetManager)
};

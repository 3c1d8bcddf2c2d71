/*
 * Keeps the product's recognition set-ups in memory by name: the factory set-ups, built from
 * default curves, and user set-ups read from the files with the product's extension in its folder
 * under the owner's user folder. Loading reads and checks each file, then applies the set-up the
 * project names; selecting pushes a set-up into the owner's recogniser setters. Writes wait in a
 * pending map that is flushed at most once per write interval, and the destructor writes every
 * set-up not kept as read from a damaged text. The public methods take the one lock.
 */
#include "recognition/RecognitionPresetManager.h"

#include "core/FileReplacement.h"
#include "core/UserFileName.h"
#include "recognition/OfferedTunings.h"
#include "recognition/RecognitionPresetOwner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{
// A product of this kind takes set-ups of every instrument kind (see isAccepted).
constexpr int anyKindProductKind = 100;
// Only a set-up of this revision may take the place of one already present under its name, such as
// a factory set-up; texts older than version 5 read as revision 0 and never do.
constexpr int acceptedRevision = 3;
// 128 - 48 = 80: the highest lowest note that keeps all 48 recognised notes within 0..127.
constexpr int highestLowestNote = RecognitionPreset::numNotes - 48;

struct FactoryPreset
{
    const char* name;
    float rampBase;
};

// The first entry's name is where deletePreset moves the current name when the current set-up is
// deleted.
constexpr FactoryPreset factoryPresets[] = {
    {RecognitionPresetManager::defaultPresetName, 0.68f},
    {"Electric Guitar, Bright Sound", 0.88f},
    {"Electric Guitar, Dark Sound", 0.60f},
};

struct ProductFolder
{
    int productKind;
    const char* folderName;
    const char* extension;
};

// A product kind with no entry leaves folderName and extension empty: the set-ups then sit in the
// user folder itself and the search pattern is just "*".
constexpr ProductFolder productFolders[] = {
    {10, "TNRecognitionPresets", ".tnsetup"},
    {20, "GRRecognitionPresets", ".grsetup"},
    {30, "ALRecognitionPresets", ".alsetup"},
    {100, "SKRecognitionPresets", ".sksetup"},
};

// The name of a file without its extension: everything before the last ".".
juce::String stemOf(const juce::File& file)
{
    const auto fileName = file.getFileName();
    // "My.Setup.tnsetup" gives "My.Setup"; a name with no dot is returned whole.
    const int dot = fileName.lastIndexOfChar('.');
    return dot >= 0 ? fileName.substring(0, dot) : fileName;
}

} // namespace

// Read-only access also keeps this manager from creating the folder, removing temporary files,
// writing and deleting.
RecognitionPresetManager::RecognitionPresetManager(RecognitionPresetOwner& ownerToUse, Access access)
    : owner(ownerToUse), readOnly(access == Access::readOnly)
{
    const int kind = owner.getProductKind();

    for (const auto& product : productFolders)
    {
        if (product.productKind == kind)
        {
            folderName = product.folderName;
            extension = product.extension;
        }
    }
}

RecognitionPresetManager::~RecognitionPresetManager()
{
    const juce::ScopedLock sl(lock);
    saveAll(true);
}

bool RecognitionPresetManager::isValidPresetName(const juce::String& name)
{
    return UserFileName::isAllowed(name);
}

juce::File RecognitionPresetManager::getPresetFolder()
{
    const auto userFolder = owner.getUserFolder({});
    auto folder = folderName.isEmpty() ? userFolder : userFolder.getChildFile(folderName);

    if (!readOnly && !folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File RecognitionPresetManager::getPresetFile(const juce::File& folder, const juce::String& name) const
{
    return UserFileName::resolve(folder, name, extension);
}

// With product kind 10, a set-up of kind 20 is refused, unless the product is kind 100; one
// replacing an existing name must also be of revision 3.
bool RecognitionPresetManager::isAccepted(const RecognitionPreset& preset, bool replacesExisting) const
{
    const int kind = owner.getProductKind();
    const bool rightKind = preset.instrumentKind == kind || kind == anyKindProductKind;
    return rightKind && (!replacesExisting || preset.revision == acceptedRevision);
}

// The order matters: pending writes go to disk first, then the factory set-ups are built, so that
// files of the same names can replace them.
void RecognitionPresetManager::loadPresets()
{
    const juce::ScopedLock sl(lock);
    flushPresetWrites(); // the folder is read again: nothing that waits may be lost
    presets.clear();
    keptAsRead.clear();
    factoryNames.clear();

    for (const auto& factory : factoryPresets)
    {
        RecognitionPreset preset;
        preset.builtIn = true;
        preset.name = factory.name;
        preset.owner = &owner;
        preset.setDefaults();
        preset.setSensitivityRamp(preset.defaultRampStart(), factory.rampBase);
        factoryNames.add(preset.name);
        presets[preset.name] = preset;
    }

    // What a write that a run ended before its rename left here.
    if (!readOnly)
        removeStaleTemporaryFiles(getPresetFolder());

    auto files = getPresetFolder().findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                  false, "*" + extension);
    files.sort(); // the same result whatever order the directory lists its files in

    for (const auto& file : files)
    {
        const auto name = stemOf(file);

        if (!isValidPresetName(name))
            continue;

        // Only factory set-ups and earlier files are present by now, and stems of files with the
        // one extension differ, so this holds for a factory name; the file's set-up then stays
        // built in.
        const bool existed = presets.count(name) > 0;
        RecognitionPreset::Reading reading;
        auto preset = RecognitionPreset::fromString(existed, &owner, name, file.loadFileAsString(), &reading);
        // A damaged text is kept only when noteDamage finds something was read from it.
        if (!reading.isWhole() && !noteDamage(file, reading))
            continue;

        if (!isAccepted(preset, existed))
        {
            // A damaged kind would make a set-up vanish from the list without a word.
            if (preset.instrumentKind != owner.getProductKind())
                owner.presetFileNote("Recognition setup file " + file.getFullPathName() +
                                     " left out: it is for product kind " +
                                     juce::String(preset.instrumentKind) + ", not " +
                                     juce::String(owner.getProductKind()));
            continue;
        }

        // A file may have been edited by hand.
        offerTuning(preset, file);
        // After offerTuning, so the lowest note is both offered and within 0..80.
        preset.limitToRanges();
        presets[name] = preset;
        // Marked so that saveAll does not rewrite the damaged file with defaults in its unread
        // fields.
        if (!reading.isWhole())
            keptAsRead.insert(name);
    }

    // With no project value the default set-up is chosen; a stored name that no longer exists
    // falls back to it too.
    currentName = owner.getProjectValue(projectKey, defaultPresetName);

    if (!selectPreset(currentName))
        selectPreset(defaultPresetName);
}

// Logs what is wrong with a text and returns whether to keep its set-up. For version 6 with unread
// 2, unplaced 3 and shift -1 the note reads "5 of its 261 values could not be read ... (it holds 1
// value too few inside, so 3 of them have no certain place)".
bool RecognitionPresetManager::noteDamage(const juce::File& file, const RecognitionPreset::Reading& reading)
{
    const auto path = file.getFullPathName();
    if (reading.readNothing())
    {
        // Nothing to show of it; left in place, it would be rewritten as defaults.
        const auto aside = readOnly ? juce::File() : keepUnreadableFileAside(file);
        owner.presetFileNote(
            "Recognition setup file " + path + " could not be read" +
            (aside != juce::File() ? "; it was kept as " + aside.getFullPathName() : juce::String()));
        return false;
    }
    juce::StringArray what;
    // Values without a certain place are not read either; the log says why.
    const int notRead = reading.unread + reading.unplaced;
    if (notRead > 0)
    {
        auto line = juce::String(notRead) + " of its " + juce::String(reading.fields) +
                    " values could not be read and take their defaults";
        if (reading.unplaced > 0)
        {
            const int count = std::abs(reading.shift);
            if (count == 0)
                line << " (values inside are out of place where it cannot be told how, so ";
            else
                line << " (it holds " << count << (count > 1 ? " values too " : " value too ")
                     << (reading.shift < 0 ? "few" : "many") << " inside, so ";
            line << reading.unplaced << (reading.unplaced > 1 ? " of them have" : " of them has")
                 << " no certain place)";
        }
        what.add(line);
    }
    if (reading.stray > 0)
        what.add(juce::String(reading.stray) + " surplus token" + (reading.stray > 1 ? "s were" : " was") +
                 " skipped");
    owner.presetFileNote("Recognition setup file " + path + " is damaged: " + what.joinIntoString(", ") +
                         ". It is rewritten only when the setup is changed");
    return true;
}

void RecognitionPresetManager::offerTuning(RecognitionPreset& preset, const juce::File& file)
{
    // A tuning the list does not offer would leave the Tuning box blank, and from note 80 up nothing
    // would be recognised.
    if (!OfferedTunings::areOfferedBy(owner.getProductKind()) || OfferedTunings::isOffered(preset.lowestNote))
        return;

    // The lowest note moves to the nearest tuning the list offers, and the log says so.
    const int nearest = OfferedTunings::nearest(preset.lowestNote);
    owner.presetFileNote("Recognition setup file " + file.getFullPathName() + ": lowest note " +
                         juce::String(preset.lowestNote) + " is not an offered tuning; using " +
                         juce::String(nearest));
    preset.lowestNote = nearest;
}

// Pitch Prediction 3 gives window level 1 and 0 gives 4; values outside 0..4 are clamped first.
int RecognitionPresetManager::windowLevelOf(int pitchPrediction)
{
    return 4 - juce::jlimit(0, 4, pitchPrediction);
}

void RecognitionPresetManager::applyPreset(const RecognitionPreset& preset)
{
    // A lowest note outside 0..80 would address notes beyond 127 in the recogniser.
    const int lowest = juce::jlimit(0, highestLowestNote, preset.lowestNote);

    owner.setLowestNote(lowest);
    owner.setRecognitionWindowLevel(windowLevelOf(preset.pitchPrediction));
    owner.notifyControlChanged(1);
    owner.setSensitivity(preset.sensitivity);

    // Only the 48 notes from the lowest are sent: lowest 40 sends notes 40..87, and the rest of
    // the curve is not applied.
    for (int i = 0; i < 48; ++i)
        owner.setNoteSensitivity(lowest + i, preset.noteSensitivity[size_t(lowest + i)]);
}

bool RecognitionPresetManager::selectPreset(const juce::String& name)
{
    const juce::ScopedLock sl(lock);
    const auto found = presets.find(name);

    if (found == presets.end())
        return false;

    const auto preset = found->second;

    // Pending writes of the set-up left behind reach disk before another takes over.
    if (name != currentName)
        flushPresetWrites();

    // Current before applying, so the notifications report the preset being applied.
    currentName = preset.name;
    applyPreset(preset);
    // Without files, saveAll only records the current name in the project.
    saveAll(false);
    return true;
}

RecognitionPreset RecognitionPresetManager::getCurrentPreset()
{
    const juce::ScopedLock sl(lock);
    RecognitionPreset preset;

    // An unknown current name yields the defaults for this owner's product.
    if (!findPreset(currentName, preset))
    {
        preset.owner = &owner;
        preset.setDefaults();
    }

    return preset;
}

juce::String RecognitionPresetManager::getCurrentName()
{
    const juce::ScopedLock sl(lock);
    return currentName;
}

bool RecognitionPresetManager::findPreset(const juce::String& name, RecognitionPreset& out)
{
    const juce::ScopedLock sl(lock);
    const auto found = presets.find(name);

    if (found == presets.end())
        return false;

    out = found->second;
    return true;
}

bool RecognitionPresetManager::storePreset(const RecognitionPreset& preset, bool writeFile)
{
    const juce::ScopedLock sl(lock);

    if (!isValidPresetName(preset.name))
        return false;

    // A name keeps its place: a copy of a factory preset stored under a new name is a user preset,
    // and whatever is stored under a factory preset's name stays built in.
    const auto existing = presets.find(preset.name);
    const bool builtIn = existing != presets.end() && existing->second.builtIn;
    // The stored copy takes the built-in flag of what was under its name, not the caller's.
    auto& stored = presets[preset.name] = preset;
    stored.builtIn = builtIn;
    // A stored set-up no longer holds a damaged text's values, so saveAll writes it again.
    keptAsRead.erase(preset.name);

    if (writeFile)
        savePresetFile(stored);

    return true;
}

bool RecognitionPresetManager::savePresetFile(const RecognitionPreset& preset)
{
    const juce::ScopedLock sl(lock);

    if (readOnly || !isValidPresetName(preset.name))
        return false;

    // Written for this product, whichever owner the caller's copy names, and never out of range.
    auto toWrite = preset;
    toWrite.owner = &owner;
    toWrite.limitToRanges();
    // One pending entry per name: a later change replaces an earlier one still waiting.
    pendingWrites[preset.name] = toWrite;

    // A stream of changes (automation, a learned controller) writes a few times a second, not every time.
    const double sinceLastWrite = juce::Time::getMillisecondCounterHiRes() - lastWriteMs;
    if (sinceLastWrite >= writeIntervalMs)
        return flushPresetWrites();
    // Example: with 30 ms of the interval left the owner is asked to call back in 30 ms, rounded
    // up.
    owner.schedulePresetWrites((int)std::ceil(writeIntervalMs - sinceLastWrite));
    return true;
}

bool RecognitionPresetManager::flushPresetWrites()
{
    const juce::ScopedLock sl(lock);

    if (pendingWrites.empty())
        return true;

    // The map is emptied before writing, so a write that fails is not queued again.
    const auto writes = std::exchange(pendingWrites, {});
    const auto folder = getPresetFolder();
    bool written = true;

    // The write comes first in the expression, so every set-up is attempted even after a failure.
    for (const auto& entry : writes)
        written = writePresetFile(folder, entry.second) && written;

    // The interval counts from this flush whether or not each write succeeded.
    lastWriteMs = juce::Time::getMillisecondCounterHiRes();
    return written;
}

bool RecognitionPresetManager::hasPendingWrites()
{
    const juce::ScopedLock sl(lock);
    return !pendingWrites.empty();
}

bool RecognitionPresetManager::writePresetFile(const juce::File& folder, const RecognitionPreset& preset)
{
    const auto file = getPresetFile(folder, preset.name);
    const auto text = preset.toString();
    juce::String whyNot;
    // A file already holding these values is left alone; otherwise it is replaced whole through a
    // temporary file.
    if (holdsValues(file, text) ||
        replaceFileAtomically(
            file, [&](juce::OutputStream& out) { return out.writeText(text, false, false, nullptr); },
            &whyNot))
    {
        failingNames.erase(preset.name);
        return true;
    }
    // Told once, not at every write of a stream that keeps failing.
    if (failingNames.insert(preset.name).second)
        owner.presetFileNotWritten(preset.name, file, whyNot);
    return false;
}

bool RecognitionPresetManager::holdsValues(const juce::File& file, const juce::String& text)
{
    // Left as it is when it holds the very values: a quit that changed no set-up writes none, also where no
    // file can be written now (a full disk).
    if (!file.existsAsFile())
        return false;
    const auto onDisk = file.loadFileAsString();
    if (onDisk == text)
        return true;
    RecognitionPreset::Reading reading;
    const auto read = RecognitionPreset::fromString(false, &owner, {}, onDisk, &reading);
    // A text written differently but meaning the same counts too: "0.50" reads as 0.5, which
    // toString writes as "0.5"; a damaged text never counts.
    return reading.isWhole() && read.toString() == text;
}

void RecognitionPresetManager::deletePresetFile(const RecognitionPreset& preset)
{
    const juce::ScopedLock sl(lock);

    if (readOnly || preset.builtIn || !isValidPresetName(preset.name))
        return;

    pendingWrites.erase(preset.name); // a waiting write would bring the file back

    const auto file = getPresetFile(getPresetFolder(), preset.name);

    if (file.existsAsFile())
        file.deleteFile();
}

bool RecognitionPresetManager::deletePreset(const juce::String& name)
{
    const juce::ScopedLock sl(lock);
    const auto found = presets.find(name);

    // An empty name, an unknown one and a built-in set-up are refused.
    if (name.isEmpty() || found == presets.end() || found->second.builtIn)
        return false;

    deletePresetFile(found->second);
    keptAsRead.erase(name);
    presets.erase(found);

    // The name moves to the first factory set-up, but nothing is applied to the owner here.
    if (name == currentName)
        currentName = factoryNames[0];

    return true;
}

void RecognitionPresetManager::getPresetNames(juce::StringArray& factory, juce::StringArray& user)
{
    const juce::ScopedLock sl(lock);
    factory = factoryNames;

    // user is appended to, not cleared: callers pass an empty array.
    for (const auto& [name, preset] : presets)
        if (!preset.builtIn)
            user.add(name);
}

// Files are written only when asked and not read-only; the current name goes to the project either
// way.
void RecognitionPresetManager::saveAll(bool writeFiles)
{
    const juce::ScopedLock sl(lock);

    if (writeFiles && !readOnly)
    {
        flushPresetWrites();
        const auto folder = getPresetFolder();

        for (const auto& entry : presets)
        {
            // A set-up kept as read from a damaged file stays untouched on disk until it is stored
            // again.
            if (keptAsRead.count(entry.first) > 0)
                continue;
            auto toWrite = entry.second;
            toWrite.owner = &owner;
            // Each copy is written for this owner's product and within range, as savePresetFile
            // does.
            toWrite.limitToRanges();
            writePresetFile(folder, toWrite);
        }
    }

    owner.setProjectValue(projectKey, currentName);
}

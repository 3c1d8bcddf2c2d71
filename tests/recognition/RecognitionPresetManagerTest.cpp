#include "recognition/RecognitionPresetManager.h"

#include "FakePresetOwner.h"
#include "PresetFieldChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace
{
const juce::String defaultName = "Electric Guitar, Default";
const juce::String brightName = "Electric Guitar, Bright Sound";
const juce::String darkName = "Electric Guitar, Dark Sound";

juce::StringArray names(std::initializer_list<juce::String> items)
{
    juce::StringArray list;

    for (const auto& item : items)
        list.add(item);

    return list;
}

// A version-5 text: revision, pitch prediction, sensitivity, 48 curve values and flags, kind, lowest note.
juce::String version5Text(int instrumentKind, int revision, float sensitivity)
{
    juce::StringArray tokens{"5", juce::String(revision), "2", juce::String(sensitivity)};

    for (int k = 0; k < 48; ++k)
        tokens.add("0.5");

    for (int k = 0; k < 48; ++k)
        tokens.add("1");

    tokens.add(juce::String(instrumentKind));
    tokens.add("40");
    return tokens.joinIntoString(";");
}

// A version-6 text of the given kind and sensitivity, revision 3.
juce::String version6Text(int instrumentKind, float sensitivity)
{
    juce::StringArray tokens{"6", "3", "2", juce::String(sensitivity)};

    for (int n = 0; n < 128; ++n)
        tokens.add("0.5");

    for (int n = 0; n < 128; ++n)
        tokens.add("0");

    tokens.add(juce::String(instrumentKind));
    tokens.add("40");
    return tokens.joinIntoString(";");
}

// A version-1 text (always the guitar product, revision 0).
juce::String version1Text(float sensitivity)
{
    juce::StringArray tokens{"1", "0", "2", juce::String(sensitivity)};

    for (int k = 0; k < 48; ++k)
        tokens.add("0.5");

    return tokens.joinIntoString(";");
}

class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { createManager(); }

    void createManager(int productKind = 10)
    {
        manager.reset();
        owner = std::make_unique<FakePresetOwner>(productKind);
        manager = std::make_unique<RecognitionPresetManager>(*owner);
        owner->manager = manager.get();
    }

    // Runs the destructor (which writes the files) and builds a fresh manager on the same folder and project.
    void restartManager()
    {
        manager.reset();
        manager = std::make_unique<RecognitionPresetManager>(*owner);
        owner->manager = manager.get();
    }

    juce::File presetFolder() const { return owner->userFolder.getChildFile("TNRecognitionPresets"); }

    // The folder of the guitar (10), bass (20) or fourth edition (100) product.
    juce::File presetFolderOf(int productKind) const
    {
        return owner->userFolder.getChildFile(productKind == 20    ? "GRRecognitionPresets"
                                              : productKind == 100 ? "SKRecognitionPresets"
                                                                   : "TNRecognitionPresets");
    }

    static juce::String extensionOf(int productKind)
    {
        return productKind == 20 ? ".grsetup" : productKind == 100 ? ".sksetup" : ".tnsetup";
    }

    void writePresetFile(const juce::String& fileName, const juce::String& text) const
    {
        presetFolder().createDirectory();
        ASSERT_TRUE(presetFolder().getChildFile(fileName).replaceWithText(text));
    }

    RecognitionPreset userPreset(const juce::String& name)
    {
        auto preset = manager->getCurrentPreset();
        preset.name = name;
        preset.builtIn = false;
        return preset;
    }

    juce::StringArray userNames()
    {
        juce::StringArray factory, user;
        manager->getPresetNames(factory, user);
        return user;
    }

    // Every file below the user folder, hidden ones included, as paths relative to it.
    juce::StringArray filesBelowUserFolder() const
    {
        juce::StringArray paths;

        for (const auto& file : owner->userFolder.findChildFiles(juce::File::findFiles, true, "*"))
            paths.add(file.getRelativePathFrom(owner->userFolder));

        paths.sort(false);
        return paths;
    }

    // How a damaged text of the set-up "Mine" of the fourth edition was taken: one log line naming the file,
    // and either the set-up kept aside as unreadable (the line says so) or each field holding the file's
    // value (written) or its default, the line counting exactly the values that took their defaults.
    struct DamagedReading
    {
        juce::String wrong; // empty when it was taken so
        juce::String note;
        int defaulted = 0;
        bool keptAside = false;
    };

    DamagedReading readDamaged(const juce::String& text, const RecognitionPreset& written, int fields,
                               const RecognitionPreset& defaults)
    {
        const auto folder = presetFolderOf(100);
        const auto file = folder.getChildFile("Mine" + extensionOf(100));
        const auto aside = folder.getChildFile(file.getFileName() + ".unreadable");
        folder.createDirectory();
        DamagedReading result;
        if (!file.replaceWithText(text))
        {
            result.wrong = "not written";
            return result;
        }
        manager->loadPresets();
        owner->takeCalls();
        const auto notes = owner->takeNotes();
        if (notes.size() != 1 || !notes[0].contains(file.getFullPathName()))
        {
            result.wrong = "logged " + notes.joinIntoString(" | ");
            return result;
        }
        result.note = notes[0];
        RecognitionPreset read;
        if (!manager->findPreset("Mine", read))
        {
            result.keptAside = true;
            if (!result.note.contains("could not be read; it was kept as") || !aside.deleteFile())
                result.wrong = "left out, logged " + result.note;
            return result;
        }
        const auto misread = misreadFields(read, written, defaults, result.defaulted);
        if (!misread.empty())
            result.wrong =
                juce::String(misread.front()) + " (and " + juce::String((int)misread.size() - 1) + " more)";
        else if (result.defaulted == 0
                     ? result.note.contains("could not be read")
                     : !result.note.contains(juce::String(result.defaulted) + " of its " +
                                             juce::String(fields) +
                                             " values could not be read and take their defaults"))
            result.wrong =
                juce::String(result.defaulted) + " values at their defaults, logged " + result.note;
        return result;
    }

    std::unique_ptr<FakePresetOwner> owner;
    std::unique_ptr<RecognitionPresetManager> manager;
};
} // namespace

TEST_F(PresetManagerTest, FirstStartCreatesTheFolderAndTheFactoryPresets)
{
    ASSERT_FALSE(owner->userFolder.exists());
    manager->loadPresets();

    EXPECT_TRUE(presetFolder().isDirectory());
    juce::StringArray factory{"stale"}, user;
    manager->getPresetNames(factory, user);
    EXPECT_EQ(factory, names({defaultName, brightName, darkName}));
    EXPECT_TRUE(user.isEmpty());
    EXPECT_EQ(manager->getCurrentName(), defaultName);
    EXPECT_EQ(owner->projectValue("recognitionpreset"), defaultName);

    const std::pair<juce::String, float> bases[] = {
        {defaultName, 0.68f}, {brightName, 0.88f}, {darkName, 0.60f}};

    for (const auto& [name, base] : bases)
    {
        RecognitionPreset preset;
        ASSERT_TRUE(manager->findPreset(name, preset));
        EXPECT_TRUE(preset.builtIn);
        EXPECT_EQ(preset.name, name);
        EXPECT_EQ(preset.revision, 3);
        EXPECT_EQ(preset.instrumentKind, 10);
        EXPECT_EQ(preset.noteSensitivity[37], base);
        EXPECT_EQ(preset.noteSensitivity[85], 1.0f);
    }
}

TEST_F(PresetManagerTest, EveryFactoryPresetSurvivesItsText)
{
    manager->loadPresets();

    for (const auto& name : {defaultName, brightName, darkName})
    {
        RecognitionPreset preset;
        ASSERT_TRUE(manager->findPreset(name, preset));
        const auto text = preset.toString();
        const auto read = RecognitionPreset::fromString(true, owner.get(), name, text);

        EXPECT_EQ(read.toString(), text) << name;
        EXPECT_EQ(read.pitchPrediction, preset.pitchPrediction);
        EXPECT_EQ(read.sensitivity, preset.sensitivity);
        EXPECT_EQ(read.lowestNote, preset.lowestNote);
        EXPECT_EQ(read.instrumentKind, preset.instrumentKind);
        EXPECT_EQ(read.noteSensitivityEnabled, preset.noteSensitivityEnabled);

        for (int n = 0; n < RecognitionPreset::numNotes; ++n)
            EXPECT_NEAR(read.noteSensitivity[size_t(n)], preset.noteSensitivity[size_t(n)], 5e-7f)
                << name << n;
    }
}

TEST_F(PresetManagerTest, EachProductHasItsOwnFolderAndExtension)
{
    struct Case
    {
        int productKind;
        const char* folder; // relative to the user folder; empty: the user folder itself
        const char* extension;
    };

    const Case cases[] = {{10, "TNRecognitionPresets", ".tnsetup"},
                          {20, "GRRecognitionPresets", ".grsetup"},
                          {30, "ALRecognitionPresets", ".alsetup"},
                          {100, "SKRecognitionPresets", ".sksetup"},
                          {40, "", ""}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE("product " + std::to_string(c.productKind));
        createManager(c.productKind);
        manager->loadPresets();
        RecognitionPreset expected;
        ASSERT_TRUE(manager->findPreset(darkName, expected));
        manager.reset();

        const auto folder =
            juce::String(c.folder).isEmpty() ? owner->userFolder : owner->userFolder.getChildFile(c.folder);
        const auto file = folder.getChildFile(darkName + c.extension);
        ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ(file.loadFileAsString(), expected.toString());
    }
}

TEST_F(PresetManagerTest, BassFactoryCurvesStartTenNotesLower)
{
    createManager(20);
    manager->loadPresets();
    RecognitionPreset preset;
    ASSERT_TRUE(manager->findPreset(brightName, preset));
    EXPECT_EQ(preset.noteSensitivity[27], 0.88f);
    EXPECT_GT(preset.noteSensitivity[28], 0.88f);
    EXPECT_LT(preset.noteSensitivity[74], 1.0f);
    EXPECT_EQ(preset.noteSensitivity[75], 1.0f);
    EXPECT_EQ(preset.instrumentKind, 20);
}

TEST_F(PresetManagerTest, FilesAreAcceptedByKindRevisionAndName)
{
    struct Case
    {
        const char* what;
        int productKind;
        juce::String fileName;
        juce::String text;
        juce::String presetName;
        bool present;
        bool builtIn;
        float sensitivity;
    };

    const Case cases[] = {
        {"factory name, revision 2: ignored", 10, defaultName + ".tnsetup", version5Text(10, 2, 0.9f),
         defaultName, true, true, 0.25f},
        {"factory name, revision 3: replaces it", 10, defaultName + ".tnsetup", version5Text(10, 3, 0.9f),
         defaultName, true, true, 0.9f},
        {"factory name, version 1 (revision 0): ignored", 10, brightName + ".tnsetup", version1Text(0.9f),
         brightName, true, true, 0.25f},
        {"factory name, no valid text: defaults replace it", 10, darkName + ".tnsetup", "garbage", darkName,
         true, true, 0.25f},
        {"user file of this product", 10, "Mine.tnsetup", version6Text(10, 0.7f), "Mine", true, false, 0.7f},
        {"user file, any revision", 10, "Mine.tnsetup", version5Text(10, 1, 0.7f), "Mine", true, false, 0.7f},
        {"version 5 of the bass", 10, "Mine.tnsetup", version5Text(20, 3, 0.7f), "Mine", false, false, 0.0f},
        {"version 6 of the bass", 10, "Mine.tnsetup", version6Text(20, 0.7f), "Mine", false, false, 0.0f},
        {"version 1 counts as guitar", 10, "Old.tnsetup", version1Text(0.7f), "Old", true, false, 0.7f},
        {"version 1 in the bass product", 20, "Old.grsetup", version1Text(0.7f), "Old", false, false, 0.0f},
        {"fourth edition takes any kind", 100, "Mine.sksetup", version6Text(20, 0.7f), "Mine", true, false,
         0.7f},
        {"fourth edition takes version 1", 100, "Old.sksetup", version1Text(0.7f), "Old", true, false, 0.7f},
        {"stem is everything before the last dot", 10, "a.b.tnsetup", version6Text(10, 0.7f), "a.b", true,
         false, 0.7f},
        {"other extension", 10, "Mine.grsetup", version6Text(10, 0.7f), "Mine", false, false, 0.0f},
        {"extension only: no name", 10, ".tnsetup", version6Text(10, 0.7f), "", false, false, 0.0f},
        {"hidden file", 10, ".Mine.tnsetup", version6Text(10, 0.7f), ".Mine", false, false, 0.0f},
        {"name with a backslash", 10, "a\\b.tnsetup", version6Text(10, 0.7f), "a\\b", false, false, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        createManager(c.productKind);
        const auto folder = presetFolderOf(c.productKind);
        folder.createDirectory();
        ASSERT_TRUE(folder.getChildFile(c.fileName).replaceWithText(c.text));
        manager->loadPresets();

        RecognitionPreset preset;
        ASSERT_EQ(manager->findPreset(c.presetName, preset), c.present);

        if (c.present)
        {
            EXPECT_EQ(preset.builtIn, c.builtIn);
            EXPECT_EQ(preset.sensitivity, c.sensitivity);
            EXPECT_EQ(manager->deletePreset(c.presetName), !c.builtIn);
        }
        else
        {
            EXPECT_TRUE(userNames().isEmpty());
        }
    }
}

TEST_F(PresetManagerTest, SelectingAppliesThePresetInOrderAndReportsIt)
{
    manager->loadPresets();
    auto mine = userPreset("Mine");
    mine.lowestNote = 38;
    mine.pitchPrediction = 2;
    mine.sensitivity = 0.3f;

    for (int n = 0; n < 128; ++n)
        mine.noteSensitivity[size_t(n)] = float(n) / 200.0f;

    ASSERT_TRUE(manager->storePreset(mine, false));
    owner->takeCalls();

    ASSERT_TRUE(manager->selectPreset("Mine"));

    // The notifications already report the selected preset, not the one current before.
    std::vector<FakePresetOwner::Call> expected = {
        {"setLowestNote", 38},
        {"setRecognitionWindowLevel", 2},
        {"notifyControlChanged", 1, 2.0f / 3.0f, "Mine"},
        {"setSensitivity", 0, 0.3f},
        {"notifyControlChanged", 0, 0.3f, "Mine"},
    };

    for (int note = 38; note < 38 + 48; ++note)
        expected.push_back({"setNoteSensitivity", note, float(note) / 200.0f});

    expected.push_back({"setProjectValue recognitionpreset=Mine"});

    EXPECT_EQ(owner->takeCalls(), expected);
    EXPECT_EQ(manager->getCurrentName(), "Mine");
    EXPECT_FALSE(presetFolder().getChildFile("Mine.tnsetup").exists()); // selecting writes no file
}

TEST_F(PresetManagerTest, PitchPredictionSetsTheWindowLevel)
{
    manager->loadPresets();
    const std::pair<int, int> cases[] = {{-1, 4}, {0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}, {9, 0}};

    for (const auto& [pitchPrediction, level] : cases)
    {
        auto preset = userPreset("Mine");
        preset.pitchPrediction = pitchPrediction;
        manager->storePreset(preset, false);
        owner->takeCalls();
        manager->selectPreset("Mine");

        const auto calls = owner->callsNamed("setRecognitionWindowLevel");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].number, level) << "pitch prediction " << pitchPrediction;
    }
}

TEST_F(PresetManagerTest, CurveIsAppliedFromTheLowestNoteAndStaysInsideTheMidiRange)
{
    manager->loadPresets();
    // {preset lowest note, tuning applied, first curve note}
    const int cases[][2] = {{40, 40}, {38, 38}, {0, 0}, {80, 80}, {81, 80}, {200, 80}, {-3, 0}};

    for (const auto& [lowest, applied] : cases)
    {
        SCOPED_TRACE("lowest note " + std::to_string(lowest));
        auto preset = userPreset("Mine");
        preset.lowestNote = lowest;

        for (int n = 0; n < 128; ++n)
            preset.noteSensitivity[size_t(n)] = float(n);

        manager->storePreset(preset, false);
        owner->takeCalls();
        manager->selectPreset("Mine");

        const auto tuning = owner->callsNamed("setLowestNote");
        ASSERT_EQ(tuning.size(), 1u);
        EXPECT_EQ(tuning[0].number, applied);

        const auto notes = owner->callsNamed("setNoteSensitivity");
        ASSERT_EQ(notes.size(), 48u);

        for (int i = 0; i < 48; ++i)
        {
            EXPECT_EQ(notes[size_t(i)].number, applied + i);
            EXPECT_EQ(notes[size_t(i)].value, float(applied + i));
        }

        RecognitionPreset kept;
        manager->findPreset("Mine", kept);
        EXPECT_EQ(kept.lowestNote, lowest); // only what is applied is limited
    }
}

TEST_F(PresetManagerTest, SelectingAnUnknownNameChangesNothing)
{
    manager->loadPresets();
    owner->takeCalls();

    EXPECT_FALSE(manager->selectPreset("Nobody"));
    EXPECT_FALSE(manager->selectPreset(""));
    EXPECT_TRUE(owner->takeCalls().empty());
    EXPECT_EQ(manager->getCurrentName(), defaultName);
}

TEST_F(PresetManagerTest, LoadingSelectsTheProjectsPresetOrFallsBackToTheDefault)
{
    writePresetFile("Mine.tnsetup", version6Text(10, 0.7f));
    owner->setProjectValue("recognitionpreset", "Mine");
    manager->loadPresets();
    EXPECT_EQ(manager->getCurrentName(), "Mine");
    EXPECT_EQ(manager->getCurrentPreset().sensitivity, 0.7f);
    ASSERT_EQ(owner->callsNamed("setSensitivity").size(), 1u);
    EXPECT_EQ(owner->callsNamed("setSensitivity")[0].value, 0.7f);

    owner->setProjectValue("recognitionpreset", "Gone");
    owner->takeCalls();
    manager->loadPresets();
    EXPECT_EQ(manager->getCurrentName(), defaultName);
    EXPECT_EQ(owner->projectValue("recognitionpreset"), defaultName);
    EXPECT_EQ(owner->callsNamed("setSensitivity").size(), 1u);
}

TEST_F(PresetManagerTest, CurrentPresetWithoutAnEntryIsANamelessDefault)
{
    EXPECT_EQ(manager->getCurrentName(), "");
    owner->lowestNote = 38;
    const auto preset = manager->getCurrentPreset();
    EXPECT_EQ(preset.name, "");
    EXPECT_FALSE(preset.builtIn);
    EXPECT_EQ(preset.sensitivity, 0.25f);
    EXPECT_EQ(preset.pitchPrediction, 3);
    EXPECT_EQ(preset.lowestNote, 38);
}

TEST_F(PresetManagerTest, StoringWritesTheFileOnlyWhenAsked)
{
    manager->loadPresets();
    auto memoryOnly = userPreset("Memory");
    auto written = userPreset("Written");
    written.sensitivity = 0.4f;

    ASSERT_TRUE(manager->storePreset(memoryOnly, false));
    ASSERT_TRUE(manager->storePreset(written, true));
    EXPECT_FALSE(presetFolder().getChildFile("Memory.tnsetup").exists());
    EXPECT_EQ(presetFolder().getChildFile("Written.tnsetup").loadFileAsString(), written.toString());

    // Loading again discards what only lived in memory.
    manager->loadPresets();
    EXPECT_EQ(userNames(), names({"Written"}));
    RecognitionPreset reread;
    ASSERT_TRUE(manager->findPreset("Written", reread));
    EXPECT_EQ(reread.sensitivity, 0.4f);
}

TEST_F(PresetManagerTest, ShutdownWritesEveryPresetAndTheCurrentName)
{
    manager->loadPresets();
    auto mine = userPreset("Mine");
    mine.pitchPrediction = 1;
    manager->storePreset(mine, false);
    manager->selectPreset("Mine");

    std::map<juce::String, juce::String> texts;

    for (const auto& name : {defaultName, brightName, darkName, juce::String("Mine")})
    {
        RecognitionPreset preset;
        ASSERT_TRUE(manager->findPreset(name, preset));
        texts[name] = preset.toString();
    }

    owner->setProjectValue("recognitionpreset", "overwritten at shutdown");
    manager.reset();

    EXPECT_EQ(owner->projectValue("recognitionpreset"), "Mine");
    EXPECT_EQ(filesBelowUserFolder(), names({"TNRecognitionPresets/" + brightName + ".tnsetup",
                                             "TNRecognitionPresets/" + darkName + ".tnsetup",
                                             "TNRecognitionPresets/" + defaultName + ".tnsetup",
                                             "TNRecognitionPresets/Mine.tnsetup"}));

    for (const auto& [name, text] : texts)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(presetFolder().getChildFile(name + ".tnsetup").loadFileAsData(bytes));
        EXPECT_EQ(bytes.toString(), text) << name; // 8-bit text, no byte-order mark, no line end
        EXPECT_EQ(bytes.getSize(), size_t(text.length()));
    }

    // From now on the written factory files take the factory presets' places and stay built in.
    restartManager();
    manager->loadPresets();
    RecognitionPreset preset;
    ASSERT_TRUE(manager->findPreset(defaultName, preset));
    EXPECT_TRUE(preset.builtIn);
    EXPECT_FALSE(manager->deletePreset(defaultName));
    EXPECT_EQ(manager->getCurrentName(), "Mine");
}

// A set-up file that holds the very values of its set-up is left as it is at shutdown, also where its text
// is written otherwise (edited by hand): a run that changed no set-up rewrites none, and one that changed
// one rewrites that one.
TEST_F(PresetManagerTest, ShutdownLeavesEveryFileThatHoldsItsValuesAsItIs)
{
    manager->loadPresets();
    manager->storePreset(userPreset("Mine"), false);
    restartManager(); // the first shutdown writes each file
    manager->loadPresets();
    const auto fileOf = [this](const juce::String& name)
    {
        return presetFolder().getChildFile(name + ".tnsetup");
    };
    RecognitionPreset dark;
    ASSERT_TRUE(manager->findPreset(darkName, dark));
    // The same values, each fraction written with a trailing zero.
    juce::StringArray tokens;
    tokens.addTokens(dark.toString(), ";", "");
    for (auto& token : tokens)
        if (token.containsChar('.'))
            token << "0";
    ASSERT_NE(tokens.joinIntoString(";"), dark.toString());
    ASSERT_TRUE(fileOf(darkName).replaceWithText(tokens.joinIntoString(";")));
    const auto identities = [&]
    {
        std::map<juce::String, juce::String> found;
        for (const auto& name : {defaultName, brightName, darkName, juce::String("Mine")})
        {
            struct stat status = {};
            if (stat(fileOf(name).getFullPathName().toRawUTF8(), &status) == 0)
                found[name] =
                    juce::String((juce::int64)status.st_ino) + "/" + fileOf(name).loadFileAsString();
        }
        return found;
    };
    const auto before = identities();
    ASSERT_EQ(before.size(), 4u);

    for (int run = 0; run < 2; ++run)
    {
        manager->loadPresets();
        restartManager();
    }
    EXPECT_EQ(identities(), before);
    EXPECT_TRUE(owner->takeNotes().isEmpty());

    manager->loadPresets();
    RecognitionPreset bright;
    ASSERT_TRUE(manager->findPreset(brightName, bright));
    bright.sensitivity = 0.61f;
    manager->storePreset(bright, false);
    restartManager();
    auto after = identities();
    EXPECT_NE(after[brightName], before.at(brightName));
    after[brightName] = before.at(brightName);
    EXPECT_EQ(after, before);
}

TEST_F(PresetManagerTest, DeletingRemovesUserPresetsOnly)
{
    manager->loadPresets();
    manager->storePreset(userPreset("Mine"), true);
    manager->storePreset(userPreset("Other"), true);
    ASSERT_TRUE(manager->selectPreset("Mine"));
    owner->takeCalls();

    EXPECT_FALSE(manager->deletePreset(""));
    EXPECT_FALSE(manager->deletePreset("Nobody"));
    EXPECT_FALSE(manager->deletePreset(defaultName));
    EXPECT_FALSE(manager->deletePreset(brightName));

    EXPECT_TRUE(manager->deletePreset("Mine"));
    EXPECT_FALSE(presetFolder().getChildFile("Mine.tnsetup").exists());
    EXPECT_TRUE(presetFolder().getChildFile("Other.tnsetup").exists());
    EXPECT_EQ(userNames(), names({"Other"}));

    // The default becomes current without being applied or stored in the project.
    EXPECT_EQ(manager->getCurrentName(), defaultName);
    EXPECT_TRUE(owner->takeCalls().empty());
    EXPECT_EQ(owner->projectValue("recognitionpreset"), "Mine");

    EXPECT_FALSE(manager->deletePreset("Mine"));
}

TEST_F(PresetManagerTest, ACopyOfAFactoryPresetUnderANewNameIsAUserPreset)
{
    manager->loadPresets();
    auto copy = manager->getCurrentPreset(); // a copy of the built-in default
    ASSERT_TRUE(copy.builtIn);
    copy.name = "Mine";
    copy.sensitivity = 0.4f;
    ASSERT_TRUE(manager->storePreset(copy, true));

    RecognitionPreset stored;
    ASSERT_TRUE(manager->findPreset("Mine", stored));
    EXPECT_FALSE(stored.builtIn);
    EXPECT_EQ(userNames(), names({"Mine"}));

    // It can be deleted, and shutdown does not write it back.
    EXPECT_TRUE(manager->deletePreset("Mine"));
    manager.reset();
    EXPECT_FALSE(presetFolder().getChildFile("Mine.tnsetup").exists());

    // Stored under a factory name, the preset keeps that name's place as a built-in preset.
    restartManager();
    manager->loadPresets();
    auto bright = manager->getCurrentPreset();
    bright.name = brightName;
    bright.builtIn = false;
    ASSERT_TRUE(manager->storePreset(bright, false));
    EXPECT_FALSE(manager->deletePreset(brightName));
    EXPECT_EQ(userNames(), names({}));
}

TEST_F(PresetManagerTest, UserNamesAreListedInCodePointOrderWhateverTheDirectoryOrder)
{
    // Created in an order that is neither sorted nor reverse-sorted.
    for (const auto& name : {"beta", "Zeta2", "\xc3\x84pfel", "alpha", "Zeta", "Alpha"})
        writePresetFile(juce::String::fromUTF8(name) + ".tnsetup", version6Text(10, 0.5f));

    manager->loadPresets();
    manager->storePreset(userPreset("Memory"), false);

    juce::StringArray factory{"replaced"}, user{"kept"};
    manager->getPresetNames(factory, user);

    EXPECT_EQ(factory, names({defaultName, brightName, darkName}));
    EXPECT_EQ(user, names({"kept", "Alpha", "Memory", "Zeta", "Zeta2", "alpha", "beta",
                           juce::String::fromUTF8("\xc3\x84pfel")}));
}

TEST_F(PresetManagerTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    manager->loadPresets();
    const auto before = filesBelowUserFolder();

    for (const char* name : {"", "a/b", "../escape", "a\\b", "..", ".", "/tmp/tonverra-escape", "sub/../x",
                             "~", "~root", "   ", ".hidden", "..a"})
    {
        auto preset = userPreset(name);
        EXPECT_FALSE(manager->storePreset(preset, true)) << name;
        EXPECT_FALSE(manager->savePresetFile(preset)) << name;
        RecognitionPreset found;
        EXPECT_FALSE(manager->findPreset(name, found)) << name;
    }

    EXPECT_EQ(filesBelowUserFolder(), before);
    EXPECT_FALSE(owner->userFolder.getSiblingFile("escape.tnsetup").exists());
    EXPECT_FALSE(juce::File("/tmp/tonverra-escape.tnsetup").exists());
    EXPECT_TRUE(userNames().isEmpty());

    // Names that only look like paths stay inside the folder.
    for (const char* name : {"a..b", " ..", "x~"})
    {
        ASSERT_TRUE(manager->storePreset(userPreset(name), true)) << name;
        ASSERT_TRUE(manager->flushPresetWrites());
        EXPECT_TRUE(presetFolder().getChildFile("./" + juce::String(name) + ".tnsetup").existsAsFile())
            << name;
    }
}

TEST_F(PresetManagerTest, ReplacingAFileNeverShowsItMissingOrIncomplete)
{
    manager->loadPresets();
    auto first = userPreset("Mine");
    auto second = userPreset("Mine");
    first.sensitivity = 0.1f;
    second.sensitivity = 0.9f;
    ASSERT_TRUE(manager->savePresetFile(first));

    const auto file = presetFolder().getChildFile("Mine.tnsetup");
    const auto firstText = first.toString();
    const auto secondText = second.toString();
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};

    std::thread reader(
        [&]
        {
            while (!done)
            {
                const auto text = file.loadFileAsString();

                if (text != firstText && text != secondText)
                    ++badReads;
            }
        });

    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(manager->savePresetFile(i % 2 == 0 ? second : first));
        ASSERT_TRUE(manager->flushPresetWrites());
    }

    done = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(filesBelowUserFolder(), names({"TNRecognitionPresets/Mine.tnsetup"}));
}

// A run ended between writing a set-up and renaming it into place left its hidden temporary file: the next
// load removes it, and leaves every file of the user's that only looks like one.
TEST_F(PresetManagerTest, ALoadRemovesWhatAnUnfinishedWriteLeft)
{
    const juce::String stale = ".Mine.tnsetup.tonverra-write-0123456789abcdef.tmp";
    const juce::String foreign[] = {".backup-2024.tmp", ".preset-7b2f.tmp", ".Mine.tnsetup-2024.tmp"};
    presetFolder().createDirectory();
    ASSERT_TRUE(presetFolder().getChildFile(stale).replaceWithText("half"));
    for (const auto& name : foreign)
        ASSERT_TRUE(presetFolder().getChildFile(name).replaceWithText("the user's"));

    manager->loadPresets();

    EXPECT_FALSE(presetFolder().getChildFile(stale).exists());
    for (const auto& name : foreign)
        EXPECT_EQ(presetFolder().getChildFile(name).loadFileAsString(), "the user's") << name;
}

TEST_F(PresetManagerTest, CallsFromTwoThreadsAreSerialised)
{
    manager->loadPresets();
    manager->storePreset(userPreset("Shared"), false);
    manager->selectPreset("Shared");

    // A host thread moving the sensitivity parameter the way the controller does it...
    std::thread host(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                auto preset = manager->getCurrentPreset();
                preset.sensitivity = float(i % 10) / 10.0f;

                if (preset.name.isNotEmpty())
                    manager->storePreset(preset, i % 20 == 0);

                manager->selectPreset(preset.name);
            }
        });

    // ...while the message thread adds, lists, selects and deletes presets.
    for (int i = 0; i < 200; ++i)
    {
        const auto name = "Temp" + juce::String(i % 7);
        manager->storePreset(userPreset(name), i % 20 == 0);
        userNames();
        manager->selectPreset(i % 2 == 0 ? name : juce::String("Shared"));
        manager->deletePreset(name);
    }

    host.join();

    // Which temporary presets the host thread stored back is up to the interleaving; every
    // listed name must still lead to its own preset.
    const auto names = userNames();
    EXPECT_TRUE(names.contains("Shared"));

    for (const auto& name : names)
    {
        RecognitionPreset preset;
        ASSERT_TRUE(manager->findPreset(name, preset)) << name;
        EXPECT_EQ(preset.name, name);
    }
}

namespace
{
TEST_F(PresetManagerTest, ValuesOutOfRangeInAFileTakeTheirDefaultsAndAreNeverWrittenBack)
{
    juce::StringArray tokens{"6", "3", "9", "nan"};
    for (int n = 0; n < 128; ++n)
        tokens.add(n % 2 == 0 ? "1e39" : "-4");
    for (int n = 0; n < 128; ++n)
        tokens.add("0");
    tokens.add("10");
    tokens.add("40");
    writePresetFile("Wild.tnsetup", tokens.joinIntoString(";"));
    manager->loadPresets();

    RecognitionPreset wild;
    ASSERT_TRUE(manager->findPreset("Wild", wild));
    const auto defaults = RecognitionPreset::fromString(false, owner.get(), "Wild", "");
    EXPECT_EQ(wild.sensitivity, 0.25f) << "a non-number becomes the default";
    EXPECT_EQ(wild.pitchPrediction, 3);
    for (size_t n = 0; n < 128; ++n)
        EXPECT_EQ(wild.noteSensitivity[n], defaults.noteSensitivity[n]) << n;
    const auto notes = owner->takeNotes();
    ASSERT_EQ(notes.size(), 1) << notes.joinIntoString("\n");
    EXPECT_TRUE(notes[0].contains("values could not be read and take their defaults")) << notes[0];

    // A preset stored out of range by a caller is written in range too.
    wild.sensitivity = 4.0f;
    wild.pitchPrediction = -2;
    ASSERT_TRUE(manager->storePreset(wild, true));
    restartManager();
    manager->loadPresets();
    ASSERT_TRUE(manager->findPreset("Wild", wild));
    EXPECT_EQ(wild.sensitivity, 1.0f);
    EXPECT_EQ(wild.pitchPrediction, 0);
    const auto written = presetFolder().getChildFile("Wild.tnsetup").loadFileAsString();
    EXPECT_FALSE(written.containsIgnoreCase("nan") || written.containsIgnoreCase("e+")) << written;
}
} // namespace

namespace
{
TEST_F(PresetManagerTest, AStreamOfChangesIsWrittenAFewTimesASecondAndNothingIsLost)
{
    manager->loadPresets();
    const auto file = presetFolder().getChildFile("Mine.tnsetup");
    const auto sensitivityInFile = [&file]
    {
        juce::StringArray tokens;
        tokens.addTokens(file.loadFileAsString(), ";", "");
        return tokens[3].getFloatValue();
    };
    auto mine = userPreset("Mine");
    const auto stream = [&](int changes)
    {
        for (int i = 1; i <= changes; ++i)
        {
            mine.sensitivity = float(i) / float(changes);
            manager->storePreset(mine, true);
        }
    };

    // The first change is written at once; the rest of the burst waits for the scheduled flush.
    stream(1000);
    EXPECT_FLOAT_EQ(sensitivityInFile(), 0.001f);
    EXPECT_TRUE(manager->hasPendingWrites());
    EXPECT_GT(owner->scheduledWrites.load(), 0);
    EXPECT_TRUE(manager->flushPresetWrites());
    EXPECT_FLOAT_EQ(sensitivityInFile(), 1.0f);
    EXPECT_FALSE(manager->hasPendingWrites());

    // A switch to another preset writes what waits first, and so does a reload and the end.
    ASSERT_TRUE(manager->selectPreset("Mine"));
    mine.sensitivity = 0.2f;
    manager->storePreset(mine, true);
    manager->storePreset(mine, true);
    ASSERT_TRUE(manager->selectPreset(defaultName));
    EXPECT_FLOAT_EQ(sensitivityInFile(), 0.2f);
    mine.sensitivity = 0.3f;
    manager->storePreset(mine, true);
    manager->storePreset(mine, true);
    manager->loadPresets();
    EXPECT_FLOAT_EQ(sensitivityInFile(), 0.3f);
    mine.sensitivity = 0.7f;
    manager->storePreset(mine, true);
    manager->storePreset(mine, true);
    restartManager();
    EXPECT_FLOAT_EQ(sensitivityInFile(), 0.7f);

    // A deleted preset is not brought back by a write that waited.
    manager->loadPresets();
    manager->storePreset(mine, true);
    manager->storePreset(mine, true);
    ASSERT_TRUE(manager->deletePreset("Mine"));
    manager->flushPresetWrites();
    EXPECT_FALSE(file.exists());
}
} // namespace

namespace
{
// A hand-edited or damaged file loses no more than its damaged field: a field that holds no number
// keeps its default, a tuning that is not offered becomes the nearest offered one, and a file that is
// left out for its product kind is named in the log.
TEST_F(PresetManagerTest, DamagedValuesKeepTheirDefaultsAndAreNamedInTheLog)
{
    struct Case
    {
        const char* what;
        int productKind;
        int token; // of a version-6 text
        juce::String value;
        bool present;
        int pitchPrediction;
        float sensitivity;
        int lowestNote;
        juce::String logged; // what the log line says besides the file's name; empty: no line
    };

    const Case cases[] = {
        {"pitch prediction not a number", 10, 2, "nan", true, 3, 0.7f, 40,
         "1 of its 261 values could not be read"},
        {"pitch prediction empty", 10, 2, "", true, 3, 0.7f, 40, "1 of its 261 values could not be read"},
        {"pitch prediction in range", 10, 2, "1", true, 1, 0.7f, 40, {}},
        {"sensitivity not a number", 10, 3, "x", true, 2, 0.25f, 40, "1 of its 261 values could not be read"},
        {"revision not a number", 10, 1, "?", true, 2, 0.7f, 40, "1 of its 261 values could not be read"},
        {"lowest note not a number: the player's tuning", 10, 261, "nan", true, 2, 0.7f, 40,
         "1 of its 261 values could not be read"},
        {"lowest note offered", 10, 261, "39", true, 2, 0.7f, 39, {}},
        {"lowest note between tunings", 10, 261, "52", true, 2, 0.7f, 40, "lowest note 52"},
        {"lowest note 80", 10, 261, "80", true, 2, 0.7f, 40, "lowest note 80"},
        // Out of any note's range: no added token would look so, so the kind before it is read in its place.
        {"lowest note far above", 10, 261, "200", true, 2, 0.7f, 40, "1 of its 261 values could not be read"},
        {"lowest note below", 10, 261, "30", true, 2, 0.7f, 38, "lowest note 30"},
        {"lowest note negative", 10, 261, "-5", true, 2, 0.7f, 40, "1 of its 261 values could not be read"},
        {"fourth edition takes the bass tuning to the nearest", 100, 261, "28", true, 2, 0.7f, 38,
         "lowest note 28"},
        {"the bass offers no tunings", 20, 261, "28", true, 2, 0.7f, 28, {}},
        {"kind not a number: this product's", 10, 260, "nan", true, 2, 0.7f, 40,
         "1 of its 261 values could not be read"},
        {"kind damaged: this product's", 10, 260, "1O", true, 2, 0.7f, 40,
         "1 of its 261 values could not be read"},
        {"kind of another product", 10, 260, "20", false, 0, 0.0f, 0, "product kind 20, not 10"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        createManager(c.productKind);
        const auto folder = presetFolderOf(c.productKind);
        const auto file = folder.getChildFile("Mine" + extensionOf(c.productKind));
        auto tokens = juce::StringArray::fromTokens(version6Text(c.productKind, 0.7f), ";", "");
        tokens.set(c.token, c.value);
        folder.createDirectory();
        ASSERT_TRUE(file.replaceWithText(tokens.joinIntoString(";")));
        manager->loadPresets();

        RecognitionPreset preset;
        ASSERT_EQ(manager->findPreset("Mine", preset), c.present);
        if (c.present)
        {
            EXPECT_EQ(preset.pitchPrediction, c.pitchPrediction);
            EXPECT_EQ(preset.sensitivity, c.sensitivity);
            EXPECT_EQ(preset.lowestNote, c.lowestNote);
        }

        const auto notes = owner->takeNotes();
        if (c.logged.isEmpty())
        {
            EXPECT_TRUE(notes.isEmpty()) << notes.joinIntoString("\n");
            continue;
        }
        ASSERT_EQ(notes.size(), 1) << notes.joinIntoString("\n");
        EXPECT_TRUE(notes[0].contains(file.getFullPathName())) << notes[0];
        EXPECT_TRUE(notes[0].contains(c.logged)) << notes[0];
    }
}

// A damaged file gives what can be read of it, is named in one log line and stays as it is until the user
// changes the set-up; one that gives nothing is kept aside instead of being rewritten as defaults.
TEST_F(PresetManagerTest, DamagedFilesAreReadAsFarAsTheyCanBeAndNotRewritten)
{
    const auto whole = version6Text(10, 0.7f).toStdString();
    struct Case
    {
        const char* what;
        std::string bytes;
        bool listed;
        juce::String logged;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2), true, "values could not be read"},
        {"a separator too many inside", "6;3;;" + whole.substr(4), true, "1 surplus token was skipped"},
        {"a separator too many at the end", whole + ";", true, "1 surplus token was skipped"},
        {"binary junk", "\x9c\x01\xff;\x07\xfe\xed\xa0\x80", false, "could not be read; it was kept as"},
        {"only a version", "6", false, "could not be read; it was kept as"},
    };
    const auto file = presetFolder().getChildFile("Mine.tnsetup");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        presetFolder().deleteRecursively();
        presetFolder().createDirectory();
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        manager->loadPresets();

        RecognitionPreset preset;
        const auto notes = owner->takeNotes();
        ASSERT_EQ(manager->findPreset("Mine", preset), c.listed) << notes.joinIntoString("\n");
        ASSERT_EQ(notes.size(), 1) << notes.joinIntoString("\n");
        EXPECT_TRUE(notes[0].contains(file.getFullPathName())) << notes[0];
        EXPECT_TRUE(notes[0].contains(c.logged)) << notes[0];
        restartManager(); // shuts down, writing the set-ups
        juce::MemoryBlock left;
        if (c.listed)
        {
            EXPECT_EQ(preset.sensitivity, 0.7f);
            EXPECT_EQ(preset.pitchPrediction, 2);
            ASSERT_TRUE(file.loadFileAsData(left));
        }
        else
        {
            EXPECT_FALSE(file.exists());
            ASSERT_TRUE(presetFolder().getChildFile("Mine.tnsetup.unreadable").loadFileAsData(left));
        }
        EXPECT_EQ(std::string(static_cast<const char*>(left.getData()), left.getSize()), c.bytes)
            << "kept as it was";
    }

    // Changed by the user, the set-up is written whole.
    presetFolder().deleteRecursively();
    writePresetFile("Mine.tnsetup", whole.substr(0, whole.size() / 2));
    manager->loadPresets();
    RecognitionPreset preset;
    ASSERT_TRUE(manager->findPreset("Mine", preset));
    preset.sensitivity = 0.4f;
    ASSERT_TRUE(manager->storePreset(preset, false));
    restartManager();
    EXPECT_EQ(juce::StringArray::fromTokens(file.loadFileAsString(), ";", "").size(), 262);
}

// The tokens of a set-up whose every field differs from its default, in the given text version: revision
// 5, Pitch Prediction 2, sensitivity 0.42, the curve 0.3 + note / 1000, every flag set, kind 10 and lowest
// note 39, as far as the version carries them. Versions before 6 carry the 48 notes from 40; version 1 has
// no flags, versions 1 to 4 no revision, kind or lowest note, and tokens they do not read hold 0.
juce::StringArray customTokens(int version)
{
    const int notes = version == 6 ? 128 : 48;
    juce::StringArray tokens{juce::String(version)};
    if (version != 4) // version 4 begins with Pitch Prediction
        tokens.add(version >= 5 ? "5" : "0");
    tokens.addArray(juce::StringArray{"2", "0.42"});
    for (int k = 0; k < notes; ++k)
        tokens.add(juce::String(0.3 + (version == 6 ? k : 40 + k) / 1000.0));
    if (version == 1)
        return tokens;
    for (int k = 0; k < notes; ++k)
        tokens.add("1");
    if (version == 3 || version == 4)
        tokens.addArray(juce::StringArray{"0", "0", "0"});
    if (version >= 5)
        tokens.addArray(juce::StringArray{"10", "39"});
    return tokens;
}

// A value deleted or added inside a set-up is never read into another field's place: each field holds
// the file's value or its default, the set-up keeps its kind (and so its place in the list), the log
// counts exactly the values that took their defaults and says why (or that a surplus token whose place
// is certain was skipped), and the file is kept as it is.
TEST_F(PresetManagerTest, AValueMissingOrAddedInsideShiftsNoField)
{
    struct Case
    {
        const char* what;
        int productKind;
        int version;
        int at;             // token where the edit is made
        int removed;        // tokens deleted there
        juce::String added; // a token added there, if any
        juce::String why;   // in the log line
    };
    const Case cases[] = {
        {"a curve value deleted, guitar", 10, 6, 60, 1, {}, "1 value too few inside"},
        {"a curve value deleted", 100, 6, 60, 1, {}, "1 value too few inside"},
        {"the last curve value deleted", 100, 6, 131, 1, {}, "1 value too few inside"},
        {"the sensitivity deleted", 100, 6, 3, 1, {}, "1 value too few inside"},
        {"a flag deleted", 100, 6, 200, 1, {}, "1 value too few inside"},
        {"two curve values deleted", 100, 6, 60, 2, {}, "2 values too few inside"},
        {"a curve value added", 100, 6, 100, 0, "0.5", "1 value too many inside"},
        {"a number added among the flags: it may as well be a flag typed wrong", 100, 6, 150, 0, "10",
         "1 value too many inside"},
        {"a flag added", 100, 6, 140, 0, "1", "1 value too many inside"},
        {"a value added before the kind: only one place fits", 100, 6, 260, 0, "0.5",
         "1 surplus token was skipped"},
        {"version 2, a curve value deleted", 100, 2, 20, 1, {}, "1 value too few inside"},
        {"version 2, a curve value added", 100, 2, 30, 0, "0.5", "1 value too many inside"},
        {"version 5, a curve value deleted", 100, 5, 30, 1, {}, "1 value too few inside"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        createManager(c.productKind);
        const auto source = customTokens(c.version);
        RecognitionPreset::Reading whole;
        const auto written =
            RecognitionPreset::fromString(false, owner.get(), "Mine", source.joinIntoString(";"), &whole);
        const auto defaults = RecognitionPreset::fromString(false, owner.get(), "Mine", "");
        auto edited = source;
        edited.removeRange(c.at, c.removed);
        if (c.added.isNotEmpty())
            edited.insert(c.at, c.added);
        const auto text = edited.joinIntoString(";");
        const auto folder = presetFolderOf(c.productKind);
        const auto file = folder.getChildFile("Mine" + extensionOf(c.productKind));
        folder.createDirectory();
        ASSERT_TRUE(file.replaceWithText(text));
        manager->loadPresets();

        RecognitionPreset read;
        const auto notes = owner->takeNotes();
        ASSERT_TRUE(manager->findPreset("Mine", read)) << notes.joinIntoString("\n");
        const int defaulted = expectEachFieldReadOrDefault(read, written, defaults);
        EXPECT_EQ(read.instrumentKind, 10);
        EXPECT_LT(defaulted, whole.fields) << "something is read";

        ASSERT_EQ(notes.size(), 1) << notes.joinIntoString("\n");
        EXPECT_TRUE(notes[0].contains(file.getFullPathName())) << notes[0];
        if (defaulted > 0)
            EXPECT_TRUE(notes[0].contains(juce::String(defaulted) + " of its " + juce::String(whole.fields) +
                                          " values could not be read and take their defaults"))
                << notes[0];
        else
            EXPECT_FALSE(notes[0].contains("could not be read")) << notes[0];
        EXPECT_TRUE(notes[0].contains(c.why)) << notes[0];

        restartManager(); // shuts down, writing the set-ups
        EXPECT_EQ(file.loadFileAsString(), text) << "kept as it was";
    }
}

// Values deleted or added at two places 7, 40 or 130 tokens apart, in every text version and at every
// pair of places: where the damage cannot be placed with certainty, no field is read from a neighbour's
// token. Each field holds the file's value or its default, and the log counts exactly the values that
// took their defaults and says why; a set-up of which nothing is certain is kept aside as unreadable.
TEST_F(PresetManagerTest, ValuesMissingOrAddedAtTwoPlacesShiftNoField)
{
    enum class Edit
    {
        deleted,
        copied, // the token there typed twice
        added   // a value of the curve's form
    };
    const struct
    {
        Edit edit;
        const char* what;
        const char* why;
    } edits[] = {
        {Edit::deleted, "deleted", "2 values too few inside"},
        {Edit::copied, "typed twice", "2 values too many inside"},
        {Edit::added, "added", "2 values too many inside"},
    };
    createManager(100);
    const auto defaults = RecognitionPreset::fromString(false, owner.get(), "Mine", "");
    juce::StringArray wrong;
    int texts = 0;
    for (int version = 1; version <= 6; ++version)
    {
        const auto source = customTokens(version);
        RecognitionPreset::Reading whole;
        const auto written =
            RecognitionPreset::fromString(false, owner.get(), "Mine", source.joinIntoString(";"), &whole);
        for (const int apart : {7, 40, 130})
            for (int first = 1; first + apart < source.size(); ++first)
                for (const auto& edit : edits)
                {
                    const int second = first + apart;
                    const auto name = "version " + juce::String(version) + ", tokens " + juce::String(first) +
                                      " and " + juce::String(second) + " " + edit.what;
                    auto edited = source;
                    for (const int at : {second, first})
                        if (edit.edit == Edit::deleted)
                            edited.remove(at);
                        else
                            edited.insert(at, edit.edit == Edit::copied ? source[at] : juce::String("0.5"));
                    ++texts;
                    const auto reading =
                        readDamaged(edited.joinIntoString(";"), written, whole.fields, defaults);
                    // Beyond the fields that are gone, a value takes its default only for want of a
                    // certain place.
                    const int gone = edit.edit == Edit::deleted ? 2 : 0;
                    if (reading.wrong.isNotEmpty())
                        wrong.add(name + ": " + reading.wrong);
                    else if (!reading.keptAside && reading.defaulted > gone &&
                             !reading.note.contains(edit.why))
                        wrong.add(name + ": " + juce::String(reading.defaulted) +
                                  " values at their defaults, logged " + reading.note);
                }
    }
    EXPECT_TRUE(wrong.isEmpty())
        << wrong.size() << " of " << texts << " texts, among them:\n"
        << juce::StringArray(wrong.begin(), juce::jmin(20, wrong.size())).joinIntoString("\n");
}
} // namespace

namespace
{
// Where the fields of customTokens(version) begin: Pitch Prediction, the sensitivity, the curve, the flags.
struct CustomPlaces
{
    explicit CustomPlaces(int version)
        : pitchPrediction(version == 4 ? 1 : 2), sensitivity(pitchPrediction + 1), curve(sensitivity + 1),
          flags(version == 1 ? -1 : curve + (version == 6 ? 128 : 48))
    {
    }

    int pitchPrediction, sensitivity, curve, flags;
};

// A value deleted at one place and one added at another leave the count right, and a value typed out of its
// range with one added leaves it one too many: the fields between the two places would be read from their
// neighbours' tokens. Where the tokens show the damage, no field is: each holds the file's value or its
// default, the log counts exactly the values that took their defaults and says why, and the file is kept.
TEST_F(PresetManagerTest, AValueDeletedOrMistypedAndOneAddedElsewhereShiftsNoField)
{
    enum class Edit
    {
        deleted,
        typed // the value replaced by a token out of its field's range
    };
    struct Case
    {
        const char* what;
        Edit edit;
        int (*first)(const CustomPlaces&); // the deleted or mistyped token
        const char* typed;
        int (*second)(const CustomPlaces&,
                      int tokens); // where a token is added, in the text before the edits
        const char* added;
        const char* why;
        bool needsFlags;
    };
    constexpr auto pitchPrediction = [](const CustomPlaces& p)
    {
        return p.pitchPrediction;
    };
    constexpr auto sensitivity = [](const CustomPlaces& p)
    {
        return p.sensitivity;
    };
    constexpr auto curveValue = [](const CustomPlaces& p)
    {
        return p.curve + 10;
    };
    constexpr auto flag = [](const CustomPlaces& p)
    {
        return p.flags + 20;
    };
    constexpr auto first = [](const CustomPlaces&, int)
    {
        return 1;
    };
    constexpr auto laterCurveValue = [](const CustomPlaces& p, int)
    {
        return p.curve + 30;
    };
    constexpr auto amongTheFlags = [](const CustomPlaces& p, int)
    {
        return p.flags + 20;
    };
    constexpr auto inTheCurve = [](const CustomPlaces& p, int)
    {
        return p.curve + 10;
    };
    constexpr auto atTheEnd = [](const CustomPlaces&, int tokens)
    {
        return tokens;
    };
    const char* const outOfPlace = "values inside are out of place";
    const char* const oneTooMany = "1 value too many inside";
    const Case cases[] = {
        {"a curve value deleted, one added among the flags", Edit::deleted, curveValue, "", amongTheFlags,
         "0.5", outOfPlace, true},
        {"a flag deleted, a value added in the curve before it", Edit::deleted, flag, "", inTheCurve, "0.5",
         outOfPlace, true},
        {"Pitch Prediction deleted, a curve value added later", Edit::deleted, pitchPrediction, "",
         laterCurveValue, "0.5", outOfPlace, false},
        {"a curve value typed out of range, a value added later in the curve", Edit::typed, curveValue, "1.5",
         laterCurveValue, "0.5", oneTooMany, false},
        {"Pitch Prediction typed out of range, a value added before it", Edit::typed, pitchPrediction, "4",
         first, "0.5", oneTooMany, false},
        {"the sensitivity typed out of range, a value added at the end", Edit::typed, sensitivity, "-0.2",
         atTheEnd, "0.5", oneTooMany, false},
        {"a flag typed out of range, a flag added later", Edit::typed, flag, "2.5", atTheEnd, "1", oneTooMany,
         true},
    };
    createManager(100);
    const auto folder = presetFolderOf(100);
    const auto file = folder.getChildFile("Mine" + extensionOf(100));
    folder.createDirectory();
    const auto defaults = RecognitionPreset::fromString(false, owner.get(), "Mine", "");
    for (int version = 1; version <= 6; ++version)
        for (const auto& c : cases)
        {
            if (c.needsFlags && version == 1)
                continue;
            SCOPED_TRACE("version " + std::to_string(version) + ": " + c.what);
            const auto source = customTokens(version);
            const CustomPlaces places(version);
            RecognitionPreset::Reading whole;
            const auto written =
                RecognitionPreset::fromString(false, owner.get(), "Mine", source.joinIntoString(";"), &whole);
            const int at = c.first(places);
            const int addAt = c.second(places, source.size());
            auto edited = source;
            edited.insert(addAt, c.added);
            const int shifted = addAt <= at ? at + 1 : at;
            if (c.edit == Edit::deleted)
                edited.remove(shifted);
            else
                edited.set(shifted, c.typed);
            const auto text = edited.joinIntoString(";");
            ASSERT_TRUE(file.replaceWithText(text));
            manager->loadPresets();

            RecognitionPreset read;
            const auto notes = owner->takeNotes();
            ASSERT_EQ(notes.size(), 1) << notes.joinIntoString("\n");
            if (!manager->findPreset("Mine", read))
            {
                // Nothing of it is certain (the oldest versions hold a token any value fits): kept aside.
                EXPECT_TRUE(notes[0].contains("could not be read; it was kept as")) << notes[0];
                EXPECT_EQ(folder.getChildFile(file.getFileName() + ".unreadable").loadFileAsString(), text);
                folder.getChildFile(file.getFileName() + ".unreadable").deleteFile();
                continue;
            }
            const int defaulted = expectEachFieldReadOrDefault(read, written, defaults);
            EXPECT_TRUE(notes[0].contains(file.getFullPathName())) << notes[0];
            EXPECT_TRUE(notes[0].contains(juce::String(defaulted) + " of its " + juce::String(whole.fields) +
                                          " values could not be read and take their defaults"))
                << notes[0];
            // Where the added token's place is certain after all, only the mistyped value took its default.
            EXPECT_TRUE(notes[0].contains(c.why) || (c.edit == Edit::typed && defaulted == 1 &&
                                                     notes[0].contains("1 surplus token was skipped")))
                << notes[0];

            restartManager(); // shuts down, writing the set-ups
            EXPECT_EQ(file.loadFileAsString(), text) << "kept as it was";
        }
}

// A value typed out of its range anywhere, and a value added 7, 40 or 130 tokens before or after it, in every
// text version: no field is read from a neighbour's token, and the log counts the values that took their
// defaults. A whole number out of its field's range may fit another field (the revision takes any), so it
// would give the damage more than one place.
TEST_F(PresetManagerTest, AValueMistypedAndOneAddedAnywhereShiftNoField)
{
    createManager(100);
    const auto defaults = RecognitionPreset::fromString(false, owner.get(), "Mine", "");
    juce::StringArray wrong;
    int texts = 0;
    for (int version = 1; version <= 6; ++version)
    {
        const auto source = customTokens(version);
        RecognitionPreset::Reading whole;
        const auto written =
            RecognitionPreset::fromString(false, owner.get(), "Mine", source.joinIntoString(";"), &whole);
        // The revision takes any whole number, the lowest note 0 to 127: there "7" is in range.
        const auto inRange = [&](int at, const juce::String& typed)
        {
            return version >= 5 && typed != "1.5" && (at == 1 || (at == source.size() - 1 && typed == "7"));
        };
        for (const juce::String typed : {"1.5", "7", "-1"})
            for (const int apart : {-130, -40, -7, 7, 40, 130})
                for (int typedAt = 1; typedAt < source.size(); ++typedAt)
                {
                    const int addedAt = typedAt + apart;
                    if (addedAt < 1 || addedAt > source.size() || inRange(typedAt, typed))
                        continue;
                    auto edited = source;
                    edited.set(typedAt, typed);
                    edited.insert(addedAt, "0.5");
                    ++texts;
                    const auto reading =
                        readDamaged(edited.joinIntoString(";"), written, whole.fields, defaults);
                    if (reading.wrong.isNotEmpty())
                        wrong.add("version " + juce::String(version) + ", token " + juce::String(typedAt) +
                                  " typed " + typed + ", 0.5 added at " + juce::String(addedAt) + ": " +
                                  reading.wrong);
                }
    }
    EXPECT_TRUE(wrong.isEmpty())
        << wrong.size() << " of " << texts << " texts, among them:\n"
        << juce::StringArray(wrong.begin(), juce::jmin(20, wrong.size())).joinIntoString("\n");
}
} // namespace

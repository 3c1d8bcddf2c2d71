/*
 * Tests the semicolon-separated text form of a recognition preset: writing it with toString and
 * reading it with fromString against a fake owner that supplies the running product kind and the
 * player's lowest note. Helpers build the default text, swap single tokens into it, or build whole
 * texts for each of six format versions from a table of token positions. The tests then compare
 * the fields a read produces with the fields expected. Reading is checked for version choice,
 * token counts off by one, stray empty tokens, quotes, and each field's number form and range.
 * Writing is checked byte for byte, for round trips and under a comma-decimal locale.
 */
#include "recognition/RecognitionPreset.h"

#include "FakePresetOwner.h"
#include "PresetFieldChecks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

namespace
{
// Splits on ";" but keeps double-quoted stretches together, so a quoted ";" stays inside one token
// as the quoted-stretch test relies on.
juce::StringArray tokensOf(const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens(text, ";", "\"");
    return tokens;
}

// Each copy is followed by a separator, so the result ends in ";" and can be concatenated before
// more tokens; repeated("1", 2) gives "1;1;".
juce::String repeated(const char* token, int count)
{
    juce::String text;

    for (int i = 0; i < count; ++i)
        text << token << ";";

    return text;
}

// Compares the revision, the four scalar fields and both per-note arrays; name, built-in flag and
// owner are left to each caller. The note index is streamed so a failure names the note.
void expectSameFields(const RecognitionPreset& actual, const RecognitionPreset& expected)
{
    EXPECT_EQ(actual.revision, expected.revision);
    EXPECT_EQ(actual.pitchPrediction, expected.pitchPrediction);
    EXPECT_EQ(actual.sensitivity, expected.sensitivity);
    EXPECT_EQ(actual.instrumentKind, expected.instrumentKind);
    EXPECT_EQ(actual.lowestNote, expected.lowestNote);

    for (int n = 0; n < RecognitionPreset::numNotes; ++n)
    {
        EXPECT_EQ(actual.noteSensitivity[size_t(n)], expected.noteSensitivity[size_t(n)]) << "note " << n;
        EXPECT_EQ(actual.noteSensitivityEnabled[size_t(n)], expected.noteSensitivityEnabled[size_t(n)])
            << "note " << n;
    }
}

// An empty text reads nothing, so this preset holds only the owner's defaults, with the name and
// built-in flag taken from the arguments.
RecognitionPreset defaultPreset(FakePresetOwner& owner)
{
    return RecognitionPreset::fromString(false, &owner, "Any", "");
}

// The default text with one token replaced.
juce::String withToken(FakePresetOwner& owner, int index, const juce::String& token)
{
    // Starts from the writer's own output so the other 261 tokens are valid and the replaced token
    // is the only possible damage.
    auto tokens = tokensOf(defaultPreset(owner).toString());
    tokens.set(index, token);
    return tokens.joinIntoString(";");
}

// Switches the process to a locale whose decimal separator is a comma, building one with
// localedef into a temporary folder when none is installed.
class CommaDecimalLocale
{
public:
    // Tries installed comma-decimal locales first, then compiles a German one from the system's
    // locale sources; if neither works, active stays false and the test using it skips.
    CommaDecimalLocale()
    {
        // The text setlocale returns may be overwritten by later setlocale calls, so it is copied
        // into a std::string at once.
        previousCLocale = std::setlocale(LC_ALL, nullptr);

        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (activate(name))
                return;

        // Without the source definition localedef cannot build anything, so the object stays
        // inactive and no temporary folder is made.
        if (!juce::File("/usr/share/i18n/locales/de_DE").existsAsFile())
            return;

        localeFolder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getNonexistentChildFile("tonverra-locale", "", false);
        localeFolder.createDirectory();
        juce::ChildProcess localedef;

        // Waits up to two minutes for localedef; if it fails to start or to build, the activate
        // call below simply fails too.
        if (localedef.start(juce::StringArray{"localedef", "-c", "-i", "de_DE", "-f", "UTF-8",
                                              localeFolder.getChildFile("de_DE.UTF-8").getFullPathName()}))
            localedef.waitForProcessToFinish(120000);

        // Only while loading: the locale stays in force once loaded.
        setenv("LOCPATH", localeFolder.getFullPathName().toRawUTF8(), 1);
        activate("de_DE.UTF-8");
        unsetenv("LOCPATH");
    }

    // Restores the locale saved at construction even when no switch happened.
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, previousCLocale.c_str());

        // localeFolder stays a default File unless the localedef path was taken, so only a folder
        // this object made is deleted.
        if (localeFolder != juce::File())
            localeFolder.deleteRecursively();
    }

    bool isActive() const { return active; }

private:
    bool activate(const char* name)
    {
        // A locale counts only when setlocale accepts the name and its decimal point really is
        // ","; one that loads with "." is rejected.
        if (std::setlocale(LC_ALL, name) == nullptr || std::string(std::localeconv()->decimal_point) != ",")
            return false;

        active = true;
        return true;
    }

    std::string previousCLocale;
    juce::File localeFolder;
    bool active = false;
};
} // namespace

// Owner kind 10, lowest note 40. Expected text: version 6, revision 3, pitch prediction 3,
// sensitivity 0.25, then 128 curve values (38 at 0.68 for notes 0..37, 47 ramp values for notes
// 38..84, 43 ones for notes 85..127), then 128 zero flags, then product kind 10 and lowest note
// 40: 4 + 128 + 128 + 2 = 262 tokens.
TEST(RecognitionPresetText, DefaultGuitarPresetIsWrittenByteForByte)
{
    FakePresetOwner owner(10);
    owner.lowestNote = 40;

    const juce::String ramp = "0.686667;0.693333;0.7;0.706667;0.713333;0.72;0.726667;0.733333;0.74;0.746667;"
                              "0.753333;0.76;0.766667;0.773333;0.78;0.786667;0.793333;0.8;0.806667;0.813333;"
                              "0.82;0.826667;0.833333;0.84;0.846667;0.853333;0.86;0.866667;0.873333;0.88;"
                              "0.886667;0.893333;0.9;0.906667;0.913333;0.92;0.926667;0.933333;0.94;0.946667;"
                              "0.953333;0.96;0.966667;0.973333;0.98;0.986667;0.993333;";
    const auto expected =
        "6;3;3;0.25;" + repeated("0.68", 38) + ramp + repeated("1", 43) + repeated("0", 128) + "10;40";

    const auto text = defaultPreset(owner).toString();

    EXPECT_EQ(text, expected);
    EXPECT_EQ(tokensOf(text).size(), 262);
    // Curve tokens start at index 4, so note 38 sits at 42.
    EXPECT_EQ(tokensOf(text)[42], "0.686667"); // note 38
}

// The expected values fit a ramp from start note s: base + (n - s + 1) * (1 - base) / 48, capped
// at 1. For base 0.68 the step is 0.006667, so note 40 is 0.68 + 3 * 0.006667 = 0.7 and note 85
// reaches 1. For base 0.6 the step is 0.008333, giving 0.608333 at note 38.
TEST(RecognitionPresetText, RampsMatchTheFactoryTables)
{
    struct Case
    {
        int productKind;
        float base;
        int note;
        const char* written;
    };

    const Case cases[] = {
        {10, 0.68f, 0, "0.68"},
        {10, 0.68f, 37, "0.68"},
        {10, 0.68f, 38, "0.686667"},
        {10, 0.68f, 40, "0.7"},
        {10, 0.68f, 60, "0.833333"},
        {10, 0.68f, 84, "0.993333"},
        {10, 0.68f, 85, "1"},
        {10, 0.68f, 127, "1"},
        {10, 0.88f, 37, "0.88"},
        {10, 0.88f, 38, "0.8825"},
        {10, 0.88f, 40, "0.8875"},
        {10, 0.88f, 60, "0.9375"},
        {10, 0.88f, 84, "0.9975"},
        {10, 0.88f, 85, "1"},
        {10, 0.60f, 37, "0.6"},
        {10, 0.60f, 38, "0.608333"},
        {10, 0.60f, 40, "0.625"},
        {10, 0.60f, 60, "0.791667"},
        {10, 0.60f, 84, "0.991667"},
        {10, 0.60f, 85, "1"},
        // The bass product starts the ramp ten notes lower.
        {20, 0.68f, 27, "0.68"},
        {20, 0.68f, 28, "0.686667"},
        {20, 0.68f, 74, "0.993333"},
        {20, 0.68f, 75, "1"},
    };

    for (const auto& c : cases)
    {
        FakePresetOwner owner(c.productKind);
        auto preset = defaultPreset(owner);
        // Start note 28 for kind 20 and 38 otherwise, matching the ten-note shift in the cases.
        preset.setSensitivityRamp(c.productKind == 20 ? 28 : 38, c.base);
        // Token 4 + note holds that note's curve value in the version-6 layout.
        EXPECT_EQ(tokensOf(preset.toString())[4 + c.note], c.written)
            << "kind " << c.productKind << " base " << c.base << " note " << c.note;
    }

    // The default curve is the 0.68 ramp from the product's start note.
    for (int kind : {10, 20, 30, 100})
    {
        FakePresetOwner owner(kind);
        auto ramp = defaultPreset(owner);
        ramp.setSensitivityRamp(kind == 20 ? 28 : 38, 0.68f);
        // The test expects kinds 30 and 100 to share kind 10's start note 38, with only kind 20
        // shifted.
        EXPECT_EQ(defaultPreset(owner).noteSensitivity, ramp.noteSensitivity) << "kind " << kind;
    }
}

// Owner kind 20, lowest note 28: the preset takes both from the owner. Revision 3, pitch
// prediction 3, sensitivity 0.25 and fret noise filter 0.1 are fixed defaults, and no per-note
// flag starts enabled.
TEST(RecognitionPresetText, DefaultsFollowTheOwner)
{
    FakePresetOwner owner(20);
    owner.lowestNote = 28;
    const auto preset = defaultPreset(owner);

    EXPECT_EQ(preset.revision, 3);
    EXPECT_EQ(preset.pitchPrediction, 3);
    EXPECT_EQ(preset.sensitivity, 0.25f);
    EXPECT_EQ(preset.instrumentKind, 20);
    EXPECT_EQ(preset.lowestNote, 28);
    EXPECT_EQ(preset.fretNoiseFilter, 0.1f);
    EXPECT_EQ(preset.name, "Any");
    EXPECT_FALSE(preset.builtIn);
    EXPECT_EQ(preset.owner, &owner);

    for (bool enabled : preset.noteSensitivityEnabled)
        EXPECT_FALSE(enabled);
}

namespace
{
// Where each text version keeps its fields; -1 where a version does not carry one.
struct VersionLayout
{
    int version;
    int tokenCount;
    int revision;
    int pitchPrediction;
    int sensitivity;
    int firstCurveToken;
    // Note index of the first curve token: versions 1 to 5 carry 48 notes from note 40, version 6
    // all 128 from note 0.
    int firstNote;
    int noteCount;
    int firstFlagToken;
    int instrumentKind;
    int lowestNote;
};

// Version 4 holds its fields one token earlier than versions 2 and 3, and version 1 has no flag
// tokens. Only versions 5 and 6 carry revision, instrument kind and lowest note. In version 6, 4 +
// 128 curve tokens put the flags at 132 and kind and lowest note at 260 and 261.
constexpr VersionLayout versionLayouts[] = {
    {1, 52, -1, 2, 3, 4, 40, 48, -1, -1, -1},   {2, 100, -1, 2, 3, 4, 40, 48, 52, -1, -1},
    {3, 103, -1, 2, 3, 4, 40, 48, 52, -1, -1},  {4, 102, -1, 1, 2, 3, 40, 48, 51, -1, -1},
    {5, 102, 1, 2, 3, 4, 40, 48, 52, 100, 101}, {6, 262, 1, 2, 3, 4, 0, 128, 132, 260, 261},
};

// Matches the text versionText writes for curve token k, (k + 1) / 1000, as a float; k = 0 expects
// 0.001.
float curveValue(int k)
{
    return float((k + 1) / 1000.0);
}

// Every third note's flag is set, so both flag values occur in each layout that has flags.
bool flagValue(int k)
{
    return k % 3 == 0;
}

// A text of the given layout with tokenCount tokens; tokens the version does not read hold 9.
juce::String versionText(const VersionLayout& layout, int tokenCount)
{
    // Filling with "9" first means a field read from the wrong position shows up as a wrong value,
    // not as a lucky match.
    juce::StringArray tokens;

    for (int i = 0; i < tokenCount; ++i)
        tokens.add("9");

    // Indices of -1 or past tokenCount are ignored, so a shortened text simply loses its last
    // fields.
    auto put = [&](int index, const juce::String& token)
    {
        if (index >= 0 && index < tokenCount)
            tokens.set(index, token);
    };

    put(0, juce::String(layout.version));
    put(layout.revision, "5");
    put(layout.pitchPrediction, "2");
    put(layout.sensitivity, "0.5");
    put(layout.instrumentKind, "30");
    put(layout.lowestNote, "38"); // version 5: the curve still lands on notes 40..87

    for (int k = 0; k < layout.noteCount; ++k)
    {
        put(layout.firstCurveToken + k, juce::String((k + 1) / 1000.0));

        if (layout.firstFlagToken >= 0)
            put(layout.firstFlagToken + k, flagValue(k) ? "1" : "0");
    }

    return tokens.joinIntoString(";");
}

// Layouts without a revision token are expected to read revision 0, instrument kind 10 and lowest
// note 40 whatever the owner holds. Versions 5 and 6 take 5, 30 and 38 from their tokens.
RecognitionPreset expectedFromLayout(FakePresetOwner& owner, const VersionLayout& layout)
{
    auto expected = defaultPreset(owner);
    const bool legacy = layout.revision < 0;
    expected.revision = legacy ? 0 : 5;
    expected.pitchPrediction = 2;
    expected.sensitivity = 0.5f;
    expected.instrumentKind = legacy ? 10 : 30;
    expected.lowestNote = legacy ? 40 : 38;

    for (int k = 0; k < layout.noteCount; ++k)
    {
        expected.noteSensitivity[size_t(layout.firstNote + k)] = curveValue(k);
        // Version 1 has no flag tokens, so each of its 48 notes is expected enabled; the other
        // versions follow flagValue.
        expected.noteSensitivityEnabled[size_t(layout.firstNote + k)] =
            layout.firstFlagToken < 0 || flagValue(k);
    }

    return expected;
}
} // namespace

TEST(RecognitionPresetText, EachVersionReadsWhatItsTokensHold)
{
    // A bass product whose player sits at 45, so "left at default" and "set on reading" differ.
    FakePresetOwner owner(20);
    owner.lowestNote = 45;
    const auto defaults = defaultPreset(owner);

    for (const auto& layout : versionLayouts)
    {
        SCOPED_TRACE("version " + std::to_string(layout.version));
        // A full-length text must give exactly the layout's fields, plus the name and built-in
        // flag passed in.
        const auto read =
            RecognitionPreset::fromString(true, &owner, "Read", versionText(layout, layout.tokenCount));
        expectSameFields(read, expectedFromLayout(owner, layout));
        EXPECT_EQ(read.name, "Read");
        EXPECT_TRUE(read.builtIn);

        // One token short or one too many, no field is read from another field's token: each holds what
        // the whole text gives it or its default.
        for (const int count : {layout.tokenCount - 1, layout.tokenCount + 1})
        {
            SCOPED_TRACE("token count " + std::to_string(count));
            RecognitionPreset::Reading reading;
            const auto other =
                RecognitionPreset::fromString(true, &owner, "Other", versionText(layout, count), &reading);
            expectEachFieldReadOrDefault(other, expectedFromLayout(owner, layout), defaults);
            EXPECT_EQ(other.name, "Other");
            EXPECT_TRUE(other.builtIn);
            // A text of the wrong length still yields fields but is never reported whole.
            EXPECT_FALSE(reading.readNothing());
            EXPECT_FALSE(reading.isWhole());
        }
    }

    // Texts that must read nothing: empty, a lone separator, a valid version-6 body whose version
    // token becomes 7, 0, -6 or quoted, and free text.
    const juce::String otherTexts[] = {
        "",
        ";",
        juce::String(versionText(versionLayouts[5], 262)).replaceSection(0, 1, "7"),
        juce::String(versionText(versionLayouts[5], 262)).replaceSection(0, 1, "0"),
        juce::String(versionText(versionLayouts[5], 262)).replaceSection(0, 1, "-6"),
        juce::String(versionText(versionLayouts[5], 262)).replaceSection(0, 1, "\"6\""),
        "not a preset at all",
    };

    for (const auto& text : otherTexts)
    {
        SCOPED_TRACE(text.substring(0, 12).toStdString());
        RecognitionPreset::Reading reading;
        // Every field then equals the owner's defaults.
        expectSameFields(RecognitionPreset::fromString(false, &owner, "Kept", text, &reading), defaults);
        EXPECT_TRUE(reading.readNothing());
    }
}

// A hand edit that leaves a separator too many, anywhere, loses nothing.
TEST(RecognitionPresetText, AnEmptyTokenTooManyIsSkipped)
{
    FakePresetOwner owner(20);
    owner.lowestNote = 45;
    const auto& layout = versionLayouts[5];
    // Inserting "" at 262 appends an empty token after the last one, and at 1 it splits version
    // from revision. Either way all fields must still read, with one stray counted and the reading
    // not whole.
    auto tokens = tokensOf(versionText(layout, layout.tokenCount));
    for (const int at : {1, 3, 100, 262})
    {
        SCOPED_TRACE(at);
        auto edited = tokens;
        edited.insert(at, "");
        RecognitionPreset::Reading reading;
        expectSameFields(
            RecognitionPreset::fromString(false, &owner, "x", edited.joinIntoString(";"), &reading),
            expectedFromLayout(owner, layout));
        EXPECT_EQ(reading.stray, 1);
        EXPECT_FALSE(reading.isWhole());
    }
}

// Version tokens the field parser would reject, such as "6.0" or "6abc", still select version 6:
// revision 5 and lowest note 38 can only come from the version-6 layout.
TEST(RecognitionPresetText, VersionTokenIsReadFromItsStart)
{
    FakePresetOwner owner(10);
    const auto text = versionText(versionLayouts[5], 262);

    for (const char* version : {" 6", "\t6", "6.0", "6abc", "+6", "06"})
    {
        const auto read =
            RecognitionPreset::fromString(false, &owner, "x", text.replaceSection(0, 1, version));
        EXPECT_EQ(read.revision, 5) << "version token '" << version << "'";
        EXPECT_EQ(read.lowestNote, 38) << "version token '" << version << "'";
    }
}

// A field's token is read when it is a whole number of the field's form, blanks and a sign aside, inside the
// field's range; any other token is damage and the field keeps its default (here: revision 3, Pitch
// Prediction 3, sensitivity 0.25, a flag not set).
TEST(RecognitionPresetText, TokensAreReadOnlyAsWholeNumbersOfTheirFieldsFormAndRange)
{
    FakePresetOwner owner(10);
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();

    // A value of -1 marks damage. Pitch prediction accepts only 0 to 3, so "4" and "-1" fail on
    // range, while "+1", "  0" and "3 " pass.
    const struct
    {
        const char* token;
        int value;
    } pitchPredictions[] = {
        {"2", 2},      {"+1", 1},   {"  0", 0},  {"3 ", 3},          {"4", -1}, {"-1", -1}, {"12abc", -1},
        {"7.9", -1},   {"1.0", -1}, {"abc", -1}, {"nan", -1},        {"", -1},  {"-", -1},  {"+-1", -1},
        {"\"2\"", -1}, {"1e0", -1}, {"0x1", -1}, {"2147483648", -1}, // -1: damage, the default (3) stays
    };
    for (const auto& c : pitchPredictions)
    {
        RecognitionPreset::Reading reading;
        const auto preset =
            RecognitionPreset::fromString(false, &owner, "x", withToken(owner, 2, c.token), &reading);
        EXPECT_EQ(preset.pitchPrediction, c.value < 0 ? 3 : c.value) << "token '" << c.token << "'";
        EXPECT_EQ(reading.isWhole(), c.value >= 0) << "token '" << c.token << "'";
    }

    // The revision takes any whole number, saturated at the 32-bit range.
    const std::pair<const char*, int> revisions[] = {
        {"+5", 5},
        {"-3", -3},
        {"2147483647", maxInt},
        {"99999999999999999999", maxInt},
        {"-2147483649", minInt},
    };
    for (const auto& [token, value] : revisions)
        EXPECT_EQ(RecognitionPreset::fromString(false, &owner, "x", withToken(owner, 1, token)).revision,
                  value)
            << "token '" << token << "'";
    // Token 260 is the instrument kind; a leading plus sign is accepted there too.
    EXPECT_EQ(RecognitionPreset::fromString(false, &owner, "x", withToken(owner, 260, "+20")).instrumentKind,
              20);

    // A flag is 0 or 1.
    const std::pair<const char*, bool> flags[] = {{"1", true},    {"+1", true},  {" 1 ", true}, {"0", false},
                                                  {"+2", false},  {"7x", false}, {"-1", false}, {"x", false},
                                                  {"0.9", false}, {"1.0", false}};
    for (const auto& [token, enabled] : flags)
    {
        // Flags start at token 132, so 132 + 50 is note 50's flag.
        const auto preset =
            RecognitionPreset::fromString(false, &owner, "x", withToken(owner, 132 + 50, token));
        EXPECT_EQ(preset.noteSensitivityEnabled[50], enabled) << "flag token '" << token << "'";
    }
}

// Token 3 is the sensitivity. Only decimal text, exponent form included, with a value from 0 to 1
// inclusive is accepted; "1,5", "nan", "inf" and "1e99" leave the default 0.25.
TEST(RecognitionPresetText, LevelTokensAreReadOnlyAsDecimalNumbersFromZeroToOne)
{
    FakePresetOwner owner(10);

    const std::pair<const char*, float> cases[] = {
        {"0.5", 0.5f},
        {" .25", 0.25f},
        {"+0.75", 0.75f},
        {"1", 1.0f},
        {"0", 0.0f},
        {"1e-1", 0.1f},
        {"0.1", 0.1f},
        // Damage: the field keeps its default (0.25).
        {"-1e-3", 0.25f},
        {"2.5e2", 0.25f},
        {"1.5", 0.25f},
        {"1,5", 0.25f},
        {"2.5.3", 0.25f},
        {"3x", 0.25f},
        {"abc", 0.25f},
        {"", 0.25f},
        {"\"0.5\"", 0.25f},
        {"nan", 0.25f},
        {"inf", 0.25f},
        {"1e99", 0.25f},
        {".", 0.25f},
        {"-x", 0.25f},
    };

    for (const auto& [token, value] : cases)
    {
        const auto preset = RecognitionPreset::fromString(false, &owner, "x", withToken(owner, 3, token));
        EXPECT_EQ(preset.sensitivity, value) << "token '" << token << "'";
        // What the preset writes reads back to a preset that writes the same text.
        const auto written = preset.toString();
        EXPECT_EQ(RecognitionPreset::fromString(false, &owner, "x", written).toString(), written)
            << "token '" << token << "' written back";
    }
}

TEST(RecognitionPresetText, QuotedStretchesStayInOneToken)
{
    FakePresetOwner owner(10);

    // The quoted ";" does not split, so the text keeps 262 tokens and is read; the token starts
    // with a quote, holds no number and leaves the default.
    auto tokens = tokensOf(withToken(owner, 1, "\"1;2\""));
    tokens.set(3, "0.5");
    const auto quoted = RecognitionPreset::fromString(false, &owner, "x", tokens.joinIntoString(";"));
    EXPECT_EQ(quoted.revision, 3);
    EXPECT_EQ(quoted.sensitivity, 0.5f);

    // An unclosed quote swallows the rest of the text: what comes before it is read, the rest keeps
    // its defaults.
    auto text = withToken(owner, 2, "1");
    // The first ";0.68;" ends the sensitivity, so the quote lands before token 4. Tokens 4 onward
    // then merge, and only version, revision, pitch prediction 1 and sensitivity survive.
    text = text.replaceSection(text.indexOf(";0.68;") + 1, 0, "\"");
    const auto unclosed = RecognitionPreset::fromString(false, &owner, "x", text);
    auto expected = defaultPreset(owner);
    expected.pitchPrediction = 1;
    expectSameFields(unclosed, expected);
}

TEST(RecognitionPresetText, WritingAndReadingBackKeepsEveryField)
{
    FakePresetOwner owner(10);
    // The player's 45 differs from the preset's 38, showing the preset's own lowest note is what
    // gets written.
    owner.lowestNote = 45;

    auto original = defaultPreset(owner);
    original.revision = 0;
    original.pitchPrediction = 1;
    original.sensitivity = 0.123456789f;
    original.lowestNote = 38;

    for (int n = 0; n < RecognitionPreset::numNotes; ++n)
    {
        // Curve values span 1e-8 to 1 through 10^(n % 9 - 8), so the relative tolerance of 5e-6
        // covers six significant digits at every scale.
        original.noteSensitivity[size_t(n)] = float(std::abs(std::sin(n * 0.37)) * std::pow(10.0, n % 9 - 8));
        original.noteSensitivityEnabled[size_t(n)] = n % 5 == 1;
    }

    const auto text = original.toString();
    const auto read = RecognitionPreset::fromString(false, &owner, "x", text);

    // Revision comes back 3 and instrument kind 10, the owner's product, although the original
    // held 0 and the default kind.
    EXPECT_EQ(read.revision, 3);
    EXPECT_EQ(read.pitchPrediction, 1);
    EXPECT_EQ(read.instrumentKind, 10);
    EXPECT_EQ(read.lowestNote, 38);
    EXPECT_EQ(read.noteSensitivityEnabled, original.noteSensitivityEnabled);
    EXPECT_NEAR(read.sensitivity, original.sensitivity, 1e-6f);

    for (int n = 0; n < RecognitionPreset::numNotes; ++n)
    {
        const float expected = original.noteSensitivity[size_t(n)];
        EXPECT_NEAR(read.noteSensitivity[size_t(n)], expected, std::abs(expected) * 5e-6f) << "note " << n;
    }

    // Six significant digits are a fixed point: a second round changes nothing.
    EXPECT_EQ(read.toString(), text);
}

// Token 260 must hold the owner's product kind, not the preset's instrument kind, and token 261
// the preset's lowest note, not the player's. Case {10, 45, 38, 20} writes "10" and "38".
TEST(RecognitionPresetText, WriterStampsThePresetsOwnTuningAndTheRunningProduct)
{
    struct Case
    {
        int productKind;
        int playerLowestNote;
        int presetLowestNote;
        int presetInstrumentKind;
    };

    const Case cases[] = {{10, 45, 38, 20}, {10, 38, 40, 10}, {20, 28, 30, 10}, {100, 40, 100, 30}};

    for (const auto& c : cases)
    {
        FakePresetOwner owner(c.productKind);
        auto preset = defaultPreset(owner);
        preset.lowestNote = c.presetLowestNote;
        preset.instrumentKind = c.presetInstrumentKind;
        // Set after the preset is built, so only the writer could pick it up.
        owner.lowestNote = c.playerLowestNote;

        const auto tokens = tokensOf(preset.toString());
        EXPECT_EQ(tokens[260], juce::String(c.productKind));
        EXPECT_EQ(tokens[261], juce::String(c.presetLowestNote));
    }
}

namespace
{
// Shared by the plain and comma-locale tests. Expected texts follow printf %g: six significant
// digits, trailing zeros dropped, and exponent form below 1e-4 or from 1e6. So 0.00001 writes
// "1e-05" and 1234567 writes "1.23457e+06".
void expectFloatTexts()
{
    const std::pair<float, const char*> cases[] = {
        {0.25f, "0.25"},
        {1.0f, "1"},
        {0.68f, "0.68"},
        {0.6866667f, "0.686667"},
        {0.0f, "0"},
        {-0.5f, "-0.5"},
        {0.0001f, "0.0001"},
        {0.00001f, "1e-05"},
        {123456.0f, "123456"},
        {999999.0f, "999999"},
        {1234567.0f, "1.23457e+06"},
        {12.5f, "12.5"},
    };

    FakePresetOwner owner(10);
    auto preset = defaultPreset(owner);

    for (const auto& [value, text] : cases)
    {
        preset.sensitivity = value;
        const auto written = preset.toString();
        EXPECT_EQ(tokensOf(written)[3], text) << "value " << value;
        // Read back where it is a sensitivity at all (0 to 1); else it is damage and the default stays.
        const float read = juce::String(text).getFloatValue();
        EXPECT_EQ(RecognitionPreset::fromString(false, &owner, "x", written).sensitivity,
                  read >= 0.0f && read <= 1.0f ? read : 0.25f)
            << "value " << value;
    }
}
} // namespace

TEST(RecognitionPresetText, FloatsAreWrittenAsShortestSixDigitText)
{
    expectFloatTexts();
}

TEST(RecognitionPresetText, FloatsUseADecimalPointUnderACommaLocale)
{
    CommaDecimalLocale locale;

    if (!locale.isActive())
        GTEST_SKIP() << "no locale with a decimal comma can be made here (install the locales package)";

    // Confirms through the C library that formatting now uses a comma before rerunning the same
    // checks, so a pass shows the writer's output does not follow the locale.
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%g", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the locale really is in force

    expectFloatTexts();
}

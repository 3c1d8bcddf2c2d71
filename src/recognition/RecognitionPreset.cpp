#include "recognition/RecognitionPreset.h"

#include "recognition/RecognitionPresetOwner.h"
#include "recognition/TokenPlacement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr int bassProductKind = 20;
constexpr int rampLength = 48;
constexpr float defaultRampBase = 0.68f;
constexpr int highestPitchPrediction = 3; // the interface offers 0..3

// Where each text version keeps its fields; -1 where a version does not carry one.
struct TokenLayout
{
    int version;
    int tokenCount;
    int revision;
    int pitchPrediction;
    int sensitivity;
    int firstCurveToken;
    int firstNote;
    int noteCount;
    int firstFlagToken;
    int instrumentKind;
    int lowestNote;
};

constexpr TokenLayout tokenLayouts[] = {
    {1, 52, -1, 2, 3, 4, 40, 48, -1, -1, -1},   {2, 100, -1, 2, 3, 4, 40, 48, 52, -1, -1},
    {3, 103, -1, 2, 3, 4, 40, 48, 52, -1, -1},  {4, 102, -1, 1, 2, 3, 40, 48, 51, -1, -1},
    {5, 102, 1, 2, 3, 4, 40, 48, 52, 100, 101}, {6, 262, 1, 2, 3, 4, 0, 128, 132, 260, 261},
};

// Texts older than version 5 were all written by the guitar edition in standard tuning.
constexpr int legacyRevision = 0;
constexpr int legacyInstrumentKind = 10;
constexpr int legacyLowestNote = 40;

bool isDecimalDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Leading blanks, an optional sign, then decimal digits up to the first other character;
// saturates at the 32-bit range (the framework's reader wraps and refuses "+"). Empty when no digit
// follows: a damaged token is no number, not 0. The version token is read so; a field's token must be
// a whole number of its field's form and range (fits).
std::optional<int> readInteger(const juce::String& token)
{
    auto p = token.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    if (!isDecimalDigit(*p))
        return std::nullopt;

    constexpr int64_t limit = int64_t(std::numeric_limits<int>::max()) + 1;
    int64_t magnitude = 0;

    for (; isDecimalDigit(*p); ++p)
        magnitude = std::min(limit, magnitude * 10 + (*p - '0'));

    if (negative)
        return int(-magnitude);

    return int(std::min(magnitude, int64_t(std::numeric_limits<int>::max())));
}

// What a field's token holds: the forms and ranges the writer gives them. A token of another form or
// beyond the range is damage, read into no field, and tells where the fields of a damaged text sit.
enum class FieldKind
{
    unread,
    revision,
    pitchPrediction,
    level, // the sensitivity and the curve
    flag,
    instrumentKind,
    lowestNote
};

std::vector<FieldKind> fieldKindsOf(const TokenLayout& layout)
{
    std::vector<FieldKind> kinds(size_t(layout.tokenCount), FieldKind::unread);
    const auto put = [&](int index, FieldKind kind)
    {
        if (index >= 0)
            kinds[size_t(index)] = kind;
    };
    put(layout.revision, FieldKind::revision);
    put(layout.pitchPrediction, FieldKind::pitchPrediction);
    put(layout.sensitivity, FieldKind::level);
    put(layout.instrumentKind, FieldKind::instrumentKind);
    put(layout.lowestNote, FieldKind::lowestNote);
    for (int k = 0; k < layout.noteCount; ++k)
    {
        put(layout.firstCurveToken + k, FieldKind::level);
        if (layout.firstFlagToken >= 0)
            put(layout.firstFlagToken + k, FieldKind::flag);
    }
    return kinds;
}

// The whole token, blanks aside, is a decimal integer.
std::optional<int> wholeInteger(const juce::String& token)
{
    const auto trimmed = token.trim();
    const auto digits = trimmed.trimCharactersAtStart("+-");
    if (digits.isEmpty() || trimmed.length() - digits.length() > 1 || !digits.containsOnly("0123456789"))
        return std::nullopt;
    return readInteger(trimmed);
}

// The whole token, blanks aside, is a decimal number: digits with at most one point, and an optional
// exponent.
std::optional<float> wholeNumber(const juce::String& token)
{
    const auto trimmed = token.trim();
    auto p = trimmed.getCharPointer();
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0;
    for (; isDecimalDigit(*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isDecimalDigit(*p); ++p)
            ++digits;
    if (digits == 0)
        return std::nullopt;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (!isDecimalDigit(*p))
            return std::nullopt;
        while (isDecimalDigit(*p))
            ++p;
    }
    if (!p.isEmpty())
        return std::nullopt;
    return trimmed.getFloatValue();
}

bool fits(FieldKind kind, const juce::String& token)
{
    if (kind == FieldKind::unread)
        return true;
    if (kind == FieldKind::level)
    {
        const auto value = wholeNumber(token);
        return value.has_value() && *value >= 0.0f && *value <= 1.0f;
    }
    const auto value = wholeInteger(token);
    if (!value.has_value())
        return false;
    switch (kind)
    {
    case FieldKind::pitchPrediction:
        return *value >= 0 && *value <= highestPitchPrediction;
    case FieldKind::flag:
        return *value == 0 || *value == 1;
    case FieldKind::instrumentKind:
        return *value == 10 || *value == 20 || *value == 30 || *value == 40 || *value == 100;
    case FieldKind::lowestNote:
        return *value >= 0 && *value < RecognitionPreset::numNotes;
    default:
        return true;
    }
}

unsigned kindBit(FieldKind kind)
{
    return 1u << unsigned(kind);
}

// For each token, the kinds of field it could hold: placing the fields asks this many times over.
std::vector<unsigned> kindsFittedBy(const juce::StringArray& tokens)
{
    constexpr FieldKind allKinds[] = {FieldKind::unread,    FieldKind::revision, FieldKind::pitchPrediction,
                                      FieldKind::level,     FieldKind::flag,     FieldKind::instrumentKind,
                                      FieldKind::lowestNote};
    std::vector<unsigned> fitted(size_t(tokens.size()), 0);
    for (int t = 0; t < tokens.size(); ++t)
        for (const auto kind : allKinds)
            if (fits(kind, tokens[t]))
                fitted[size_t(t)] |= kindBit(kind);
    return fitted;
}

// Six significant digits, shortest %g form, "." whatever the process locale.
juce::String formatFloat(float value)
{
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof(text), double(value), std::chars_format::general, 6);
    return juce::String(text, size_t(result.ptr - text));
}
} // namespace

RecognitionPreset::RecognitionPreset()
{
    setDefaults();
}

int RecognitionPreset::productKind() const
{
    return owner != nullptr ? owner->getProductKind() : fallbackProductKind;
}

int RecognitionPreset::defaultRampStart() const
{
    return productKind() == bassProductKind ? 28 : 38;
}

void RecognitionPreset::setDefaults()
{
    const int kind = productKind();
    revision = createdRevision;
    pitchPrediction = 3;
    sensitivity = 0.25f;
    setSensitivityRamp(defaultRampStart(), defaultRampBase);
    noteSensitivityEnabled.fill(false);
    instrumentKind = kind;
    lowestNote = owner != nullptr ? owner->getLowestNote() : fallbackLowestNote;
    fretNoiseFilter = 0.1f;
}

void RecognitionPreset::limitToRanges()
{
    RecognitionPreset defaults;
    defaults.owner = owner;
    defaults.setDefaults();
    const auto limited = [](float value, float fallback)
    {
        return std::isnan(value) ? fallback : juce::jlimit(0.0f, 1.0f, value);
    };

    sensitivity = limited(sensitivity, defaults.sensitivity);
    fretNoiseFilter = limited(fretNoiseFilter, defaults.fretNoiseFilter);
    for (size_t n = 0; n < noteSensitivity.size(); ++n)
        noteSensitivity[n] = limited(noteSensitivity[n], defaults.noteSensitivity[n]);
    pitchPrediction = juce::jlimit(0, highestPitchPrediction, pitchPrediction);
    lowestNote = juce::jlimit(0, numNotes - rampLength, lowestNote);
}

void RecognitionPreset::setSensitivityRamp(int startNote, float base)
{
    for (int n = 0; n < numNotes; ++n)
    {
        if (n < startNote)
            noteSensitivity[size_t(n)] = base;
        else if (n < startNote + rampLength)
            noteSensitivity[size_t(n)] = float(n - startNote + 1) / float(rampLength) * (1.0f - base) + base;
        else
            noteSensitivity[size_t(n)] = 1.0f;
    }
}

RecognitionPreset RecognitionPreset::fromString(bool builtIn, RecognitionPresetOwner* owner,
                                                const juce::String& name, const juce::String& text,
                                                Reading* reading)
{
    RecognitionPreset preset;
    preset.builtIn = builtIn;
    preset.name = name;
    preset.owner = owner;
    preset.setDefaults();

    juce::StringArray tokens;
    tokens.addTokens(text, ";", "\"");
    const auto read = preset.readTokens(tokens);
    if (reading != nullptr)
        *reading = read;
    return preset;
}

RecognitionPreset::Reading RecognitionPreset::readTokens(juce::StringArray tokens)
{
    Reading reading;
    const auto version = readInteger(tokens[0]);
    const auto layout = std::find_if(std::begin(tokenLayouts), std::end(tokenLayouts),
                                     [&](const TokenLayout& l) { return version == l.version; });
    if (!version.has_value() || layout == std::end(tokenLayouts))
        return reading;

    // A separator too many (a plausible hand edit) leaves an empty token: without it the fields after it
    // are in their places again.
    for (int i = tokens.size(); --i > 0 && tokens.size() > layout->tokenCount;)
    {
        if (tokens[i].trim().isEmpty())
        {
            tokens.remove(i);
            ++reading.stray;
        }
    }

    // With a value missing, added or out of place inside, the fields after it would be read from their
    // neighbours' tokens: only the fields whose token is certain are read.
    const auto kinds = fieldKindsOf(*layout);
    const auto fitting = kindsFittedBy(tokens);
    const auto canHold = [&](int field, int token)
    {
        return (fitting[size_t(token)] & kindBit(kinds[size_t(field)])) != 0;
    };
    // An added token is most likely a value like its neighbours' or like the curve's and the flags'; one
    // that fits only a field far off (a note number or a revision typed into the curve) is junk.
    unsigned repeated = 0;
    for (const auto kind : {FieldKind::level, FieldKind::flag})
        if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end())
            repeated |= kindBit(kind);
    const auto isJunk = [&](int token, int field)
    {
        const auto fitsNeighbour = [&](int f)
        {
            return f >= 1 && f < layout->tokenCount && kinds[size_t(f)] != FieldKind::unread &&
                   canHold(f, token);
        };
        return (fitting[size_t(token)] & repeated) == 0 && !fitsNeighbour(field - 1) && !fitsNeighbour(field);
    };
    const TokenPlacement placement(layout->tokenCount, tokens.size(), canHold, isJunk);

    // A field whose token is missing or cannot be its value (no number, out of its range) keeps its default.
    const auto readField = [&](int index, auto parse, auto& value)
    {
        ++reading.fields;
        const int token = placement.tokenOf(index);
        if (placement.isUncertain(index))
            ++reading.unplaced;
        else if (const auto parsed =
                     token >= 0 && canHold(index, token) ? parse(tokens[token]) : std::nullopt)
            value = *parsed;
        else
            ++reading.unread;
    };

    readField(layout->pitchPrediction, wholeInteger, pitchPrediction);
    readField(layout->sensitivity, wholeNumber, sensitivity);

    for (int k = 0; k < layout->noteCount; ++k)
    {
        const auto note = size_t(layout->firstNote + k);
        readField(layout->firstCurveToken + k, wholeNumber, noteSensitivity[note]);
        int flag = 1;
        if (layout->firstFlagToken >= 0)
        {
            flag = 0;
            readField(layout->firstFlagToken + k, wholeInteger, flag);
        }
        noteSensitivityEnabled[note] = flag > 0;
    }

    if (layout->revision < 0)
    {
        revision = legacyRevision;
        instrumentKind = legacyInstrumentKind;
        lowestNote = legacyLowestNote;
    }
    else
    {
        readField(layout->revision, wholeInteger, revision);
        readField(layout->instrumentKind, wholeInteger, instrumentKind);
        readField(layout->lowestNote, wholeInteger, lowestNote);
    }

    // Tokens too many whose place does not matter to any field were skipped.
    if (reading.unplaced > 0)
        reading.shift = placement.getShift();
    else
        reading.stray += std::max(0, placement.getShift());
    return reading;
}

juce::String RecognitionPreset::toString() const
{
    juce::StringArray tokens;
    tokens.add(juce::String(writtenVersion));
    tokens.add(juce::String(createdRevision));
    tokens.add(juce::String(pitchPrediction));
    tokens.add(formatFloat(sensitivity));

    for (float value : noteSensitivity)
        tokens.add(formatFloat(value));

    for (bool enabled : noteSensitivityEnabled)
        tokens.add(enabled ? "1" : "0");

    tokens.add(juce::String(productKind()));
    // The preset's own tuning: the player's may belong to another preset by the time this is written.
    tokens.add(juce::String(lowestNote));
    return tokens.joinIntoString(";");
}

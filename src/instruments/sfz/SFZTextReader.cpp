/*
 * Parses SFZ text into calls on an SFZSound in one pass. read walks the bytes, counting lines and
 * skipping blanks and comments, and dispatches to readTag for <...> headers and to readOpcode for
 * name=value pairs. Tags switch the scope: group opcodes fill a template zone that each new region
 * copies, and region opcodes fill the current region. That region is added when the next tag or
 * the end of the text closes it. Problems become error texts carrying the line number, and parsing
 * continues.
 */
#include "instruments/sfz/SFZTextReader.h"

#include "instruments/sfz/SFZSound.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
// In matching order: a name stands for the first of these that begins with it.
const char* const opcodeNames[] = {"sample",
                                   "lokey",
                                   "hikey",
                                   "key",
                                   "lovel",
                                   "hivel",
                                   "trigger",
                                   "group",
                                   "off_by",
                                   "offset",
                                   "end",
                                   "loop_mode",
                                   "loop_start",
                                   "loop_end",
                                   "transpose",
                                   "tune",
                                   "pitch_keycenter",
                                   "pitch_keytrack",
                                   "bend_up",
                                   "bend_down",
                                   "volume",
                                   "pan",
                                   "amp_veltrack",
                                   "ampeg_delay",
                                   "ampeg_start",
                                   "ampeg_attack",
                                   "ampeg_hold",
                                   "ampeg_decay",
                                   "ampeg_sustain",
                                   "ampeg_release",
                                   "ampeg_vel2delay",
                                   "ampeg_vel2attack",
                                   "ampeg_vel2hold",
                                   "ampeg_vel2decay",
                                   "ampeg_vel2sustain",
                                   "ampeg_vel2release",
                                   "default_path"};

// Must keep the order of opcodeNames, since findOpcode returns an index into that table;
// unknownOpcode also serves as the table's length.
enum Opcode
{
    sample,
    lokey,
    hikey,
    key,
    lovel,
    hivel,
    trigger,
    group,
    off_by,
    offset,
    end,
    loop_mode,
    loop_start,
    loop_end,
    transpose,
    tune,
    pitch_keycenter,
    pitch_keytrack,
    bend_up,
    bend_down,
    volume,
    pan,
    amp_veltrack,
    ampeg_delay,
    ampeg_start,
    ampeg_attack,
    ampeg_hold,
    ampeg_decay,
    ampeg_sustain,
    ampeg_release,
    ampeg_vel2delay,
    ampeg_vel2attack,
    ampeg_vel2hold,
    ampeg_vel2decay,
    ampeg_vel2sustain,
    ampeg_vel2release,
    default_path,
    unknownOpcode
};

// Indexes 0..2 are the cases of readTag's switch.
const char* const tagNames[] = {"region", "group", "control"};

// True when start is a prefix of full: "lo" matches "lokey", an empty start matches every name,
// and "lokeyx" matches nothing.
bool beginsWith(const char* full, const std::string& start)
{
    const std::string name(full);
    return start.size() <= name.size() && name.compare(0, start.size(), start) == 0;
}

int findOpcode(const std::string& name)
{
    // First prefix match wins: "k" gives key, "loop" gives loop_mode (ahead of loop_start), "e"
    // gives end, and an empty name gives sample.
    for (int i = 0; i < unknownOpcode; ++i)
        if (beginsWith(opcodeNames[i], name))
            return i;
    return unknownOpcode;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Text for the user from bytes of the file, which need not be valid UTF-8.
juce::String textOf(const std::string& bytes)
{
    // Valid UTF-8 passes unchanged; otherwise ASCII bytes are kept and every byte from 0x80 up
    // becomes "?".
    if (juce::CharPointer_UTF8::isValidString(bytes.data(), (int)bytes.size()))
        return juce::String::fromUTF8(bytes.data(), (int)bytes.size());
    juce::String text;
    for (const char c : bytes)
        text << ((unsigned char)c < 0x80 ? juce::String::charToString((juce::juce_wchar)c)
                                         : juce::String("?"));
    return text;
}

// Like the C library's atoi, held within the int range.
int toInt(const std::string& value)
{
    // strtoll skips leading whitespace and stops at the first non-digit, so "12abc" gives 12 and
    // text without digits gives 0.
    const long long number = std::strtoll(value.c_str(), nullptr, 10);
    return (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, number));
}

// Like atof; what is no finite number counts as 0.
float toFloat(const std::string& value)
{
    // strtod stops at the first character it cannot use, so "10dB" gives 10.
    const float number = (float)std::strtod(value.c_str(), nullptr);
    return std::isfinite(number) ? number : 0.0f;
}

std::string trimmed(const std::string& value)
{
    // Trims spaces only, not tabs; a value of only spaces gives an empty string.
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}
} // namespace

// Accepts a number or a note name, where octave -1 starts at 0: "c4" gives 0 + 12 * 5 = 60, "a#3"
// gives 10 + 48 = 58 and "cb4" gives 59. Returns false and leaves result unchanged for empty text
// or a letter outside a..g. Values are not limited to 0..127.
bool SFZTextReader::parseKey(const std::string& value, int& result)
{
    if (value.empty())
        return false;
    const char first = value[0];
    if (first >= '0' && first <= '9')
    {
        result = toInt(value);
        return true;
    }

    static const int semitones[] = {9, 11, 0, 2, 4, 5, 7}; // a to g
    const char letter = (char)std::tolower((unsigned char)first);
    if (letter < 'a' || letter > 'g')
        return false;
    long long k = semitones[letter - 'a'];
    size_t at = 1;
    if (at < value.size() && value[at] == '#')
        ++k, ++at;
    else if (at < value.size() && value[at] == 'b')
        --k, ++at;
    // A missing or unreadable octave counts as 0, so "c" gives 12.
    const long long octave = toInt(value.substr(at));
    k += 12 * (octave + 1);
    // Clamped to int, since a huge octave would overflow.
    result = (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, k));
    return true;
}

void SFZTextReader::read(const char* data, size_t length)
{
    // Every access below is bounded by size.
    text = data;
    size = length;
    line = 1;
    size_t at = 0;
    while (at < size)
    {
        // A single '/' starts a comment up to the line end; any other character starts an opcode,
        // so stray text becomes a "Malformed parameter" error.
        const char c = text[at];
        if (isBlank(c))
            ++at;
        else if (c == '\r' || c == '\n')
        {
            // A CRLF pair counts as one line end.
            at += (c == '\r' && at + 1 < size && text[at + 1] == '\n') ? 2 : 1;
            ++line;
        }
        else if (c == '/')
            at = lineEnd(at);
        else if (c == '<')
            at = readTag(at);
        else
            at = readOpcode(at);
    }
    // Closes the last region, which no later tag would add.
    closeRegion();
}

// Returns the index of the next CR or LF, or size when none follows.
size_t SFZTextReader::lineEnd(size_t at) const
{
    while (at < size && !isLineEnd(text[at]))
        ++at;
    return at;
}

void SFZTextReader::error(const juce::String& message)
{
    sound.addError(message + " (line " + juce::String(line) + ").");
}

size_t SFZTextReader::readTag(size_t at)
{
    // The closing '>' must be on the same line; a '>' that is the last byte of the text is also
    // treated as unterminated.
    const size_t stop = lineEnd(at);
    size_t close = at + 1;
    while (close < stop && text[close] != '>')
        ++close;
    if (close >= stop || close + 1 == size)
    {
        error("Unterminated tag");
        return stop;
    }

    const std::string name(text + at + 1, close - at - 1);
    int tag = 0;
    // Tag names match by prefix, so "<reg>" and even "<>" open a region.
    while (tag < 3 && !beginsWith(tagNames[tag], name))
        ++tag;
    switch (tag)
    {
    case 0:
        closeRegion();
        // A region starts as a copy of the current group's settings, so group opcodes act as
        // defaults that region opcodes override.
        regionZone = groupZone;
        scope = regionScope;
        break;
    case 1:
        closeRegion();
        // A new group starts from defaults, not from the previous group.
        groupZone = SFZZone();
        scope = groupScope;
        break;
    case 2:
        closeRegion();
        // Also resets the group template, so regions after <control> and before any <group> start
        // from defaults.
        groupZone = SFZZone();
        scope = controlScope;
        break;
    default:
        // An unknown tag neither closes the region nor changes the scope, so the opcodes after it
        // still go to the previous scope.
        error("Illegal tag");
        break;
    }
    return close + 1;
}

size_t SFZTextReader::readOpcode(size_t at)
{
    size_t equals = at;
    // The name ends at '=', a blank or a line end; a blank before '=' makes the pair malformed,
    // and the rest of the line is skipped.
    while (equals < size && text[equals] != '=' && !isBlank(text[equals]) && !isLineEnd(text[equals]))
        ++equals;
    if (equals >= size || text[equals] != '=')
    {
        error("Malformed parameter");
        return lineEnd(at);
    }

    const std::string name(text + at, equals - at);
    const int opcode = findOpcode(name);
    const size_t start = equals + 1;
    size_t stop = start;

    if (opcode == sample || opcode == default_path)
    {
        // A path may hold blanks: it runs to the next tab or line end, or to the blanks before a
        // later word that holds "=".
        size_t last = start;
        // A path's outer limit is the next tab or line end.
        while (last < size && text[last] != '\t' && !isLineEnd(text[last]))
            ++last;
        stop = last;
        // The first word always belongs to the path.
        size_t i = start;
        while (i < last && text[i] != ' ')
            ++i;
        // Each later word is checked for '='; the path ends at the blanks before the first such
        // word. "sample=My Piano.wav lokey=60" ends after "Piano.wav".
        while (i < last)
        {
            const size_t blanks = i;
            while (i < last && text[i] == ' ')
                ++i;
            bool holdsEquals = false;
            for (; i < last && text[i] != ' '; ++i)
                holdsEquals = holdsEquals || text[i] == '=';
            if (holdsEquals)
            {
                stop = blanks;
                break;
            }
        }
    }
    else
    {
        // Other values end at the first blank or line end, so "volume=-6 pan=10" gives "-6"; the
        // value may be empty.
        while (stop < size && !isBlank(text[stop]) && !isLineEnd(text[stop]))
            ++stop;
    }

    std::string value(text + start, stop - start);
    if (opcode == sample || opcode == default_path)
        value = trimmed(value);
    applyOpcode(name, opcode, value);
    // Parsing resumes where the value ended.
    return stop;
}

void SFZTextReader::applyOpcode(const std::string& name, int opcode, const std::string& value)
{
    // Before any tag, opcodes are reported and ignored.
    if (scope == noScope)
    {
        error(opcode == sample ? "Adding sample outside a group or region"
                               : "Setting a parameter outside a region or group");
        return;
    }
    if (scope == controlScope)
    {
        // default_path is kept for every later sample opcode until another one replaces it.
        if (opcode == default_path)
            defaultPath = value;
        else
            sound.addUnsupportedOpcode(textOf(name) + " (in <control>)");
        return;
    }
    // In region scope the current region receives the value; in group scope the template for later
    // regions does.
    setZoneValue(scope == regionScope ? regionZone : groupZone, name, opcode, value);
}

void SFZTextReader::setZoneValue(SFZZone& zone, const std::string& name, int opcode, const std::string& value)
{
    switch (opcode)
    {
    case sample:
        // A path that does not resolve leaves zone.sample null, and no error is added here.
        if (value.empty())
            error("Empty sample path");
        else
            zone.sample = sound.addSample(textOf(value), textOf(defaultPath));
        break;
    case lokey:
        // On bad text parseKey leaves the old bound in place.
        parseKey(value, zone.lowKey);
        break;
    case hikey:
        parseKey(value, zone.highKey);
        break;
    case key:
        if (int k = 0; parseKey(value, k))
            zone.lowKey = zone.highKey = zone.pitchKeyCenter = k;
        break;
    case pitch_keycenter:
        parseKey(value, zone.pitchKeyCenter);
        break;
    case lovel:
        // Velocity bounds are not checked against 0..127.
        zone.lowVelocity = toInt(value);
        break;
    case hivel:
        zone.highVelocity = toInt(value);
        break;
    case trigger:
        // Any unrecognised trigger value becomes attack without a report.
        zone.trigger = value == "release"  ? SFZZone::release
                       : value == "first"  ? SFZZone::first
                       : value == "legato" ? SFZZone::legato
                                           : SFZZone::attack;
        break;
    case group:
        zone.group = toInt(value);
        break;
    case off_by:
        zone.offBy = toInt(value);
        break;
    case offset:
        zone.offset = toInt(value);
        break;
    case end:
        zone.end = toInt(value);
        break;
    case loop_mode:
        if (value == "no_loop")
            zone.loopMode = SFZZone::noLoop;
        else if (value == "one_shot")
            zone.loopMode = SFZZone::oneShot;
        else if (value == "loop_continuous")
            zone.loopMode = SFZZone::loopContinuous;
        else
            sound.addUnsupportedOpcode(textOf(name) + "=" + textOf(value));
        break;
    case loop_start:
        zone.loopStart = toInt(value);
        break;
    case loop_end:
        zone.loopEnd = toInt(value);
        break;
    case transpose:
        zone.transpose = toInt(value);
        break;
    case tune:
        zone.tune = toInt(value);
        break;
    case pitch_keytrack:
        zone.pitchKeyTrack = toInt(value);
        break;
    case bend_up:
        zone.bendUp = toInt(value);
        break;
    case bend_down:
        zone.bendDown = toInt(value);
        break;
    case volume:
        zone.volume = toFloat(value);
        break;
    case pan:
        zone.pan = toFloat(value);
        break;
    case amp_veltrack:
        zone.ampVelTrack = toFloat(value);
        break;
    case ampeg_delay:
        zone.ampeg.delay = toFloat(value);
        break;
    case ampeg_start:
        zone.ampeg.start = toFloat(value);
        break;
    case ampeg_attack:
        zone.ampeg.attack = toFloat(value);
        break;
    case ampeg_hold:
        zone.ampeg.hold = toFloat(value);
        break;
    case ampeg_decay:
        zone.ampeg.decay = toFloat(value);
        break;
    case ampeg_sustain:
        zone.ampeg.sustain = toFloat(value);
        break;
    case ampeg_release:
        zone.ampeg.release = toFloat(value);
        break;
    case ampeg_vel2delay:
        zone.ampegVelTrack.delay = toFloat(value);
        break;
    case ampeg_vel2attack:
        zone.ampegVelTrack.attack = toFloat(value);
        break;
    case ampeg_vel2hold:
        zone.ampegVelTrack.hold = toFloat(value);
        break;
    case ampeg_vel2decay:
        zone.ampegVelTrack.decay = toFloat(value);
        break;
    case ampeg_vel2sustain:
        zone.ampegVelTrack.sustain = toFloat(value);
        break;
    case ampeg_vel2release:
        zone.ampegVelTrack.release = toFloat(value);
        break;
    case default_path:
        // Reported because default_path is only accepted in <control>.
        error("\"default_path\" outside of <control> tag");
        break;
    default:
        // Reached only for unknownOpcode, since every other Opcode value has its own case.
        sound.addUnsupportedOpcode(textOf(name));
        break;
    }
}

void SFZTextReader::closeRegion()
{
    // Only region scope adds a zone, so closing a group or control adds nothing; addRegion stores
    // a copy, so later edits to regionZone do not change it.
    if (scope == regionScope)
        sound.addRegion(regionZone);
}

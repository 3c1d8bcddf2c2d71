/*
 * Implements the global functions a script can call. registerAll installs each one as a C closure
 * whose single upvalue is the owning LuaAPI, and ownerOf recovers it. Note, Bend and Control turn
 * their arguments into MIDI that goes at once to the owner's current output or, given one extra
 * argument, is scheduled that many ms later. Harmonic adds a Gaussian peak to the current
 * spectrum, and Text, Knob, List and File pass declarations to the listeners only while no output
 * is set. Bad arguments mostly make a function return quietly, while Print joins its arguments
 * into one console line.
 */
#include "scripting/LuaScriptFunctions.h"

#include "processing/MidiProcessor.h"
#include "scripting/LuaAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
LuaAPI& ownerOf(lua_State* L)
{
    // This holds only inside functions installed by registerAll, each of which carries the owner
    // as upvalue 1.
    return *static_cast<LuaAPI*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// A number, or a string Lua reads as one; anything else is 0.
double numberArgument(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING)
        return 0.0;
    int isNumber = 0;
    // Strings are converted by Lua's own rules, so "0x10" gives 16 and "abc" gives 0.
    const lua_Number value = lua_tonumberx(L, index, &isNumber);
    return isNumber ? (double)value : 0.0;
}

// The number truncated toward zero, held within the 32-bit range.
int integerArgument(lua_State* L, int index)
{
    const double value = std::trunc(numberArgument(L, index));
    if (std::isnan(value))
        return 0;
    // Clamping happens in double before the cast, because casting a value outside int's range is
    // undefined; 3e10 gives INT_MAX and -2.7 gives -2.
    if (value <= (double)std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (value >= (double)std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int)value;
}

// A string as it is, or a number in Lua's text form; false for anything else.
bool textArgument(lua_State* L, int index, juce::String& text)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    text = LuaState::errorText(L, index);
    return true;
}

int argumentCount(lua_State* L)
{
    return lua_gettop(L);
}

bool isChannel(int channel)
{
    return channel >= 1 && channel <= 16;
}

// A channel and a 7-bit number from the first two of at least three arguments; false when either is
// missing or out of range.
bool channelAndNumber(lua_State* L, int& channel, int& number)
{
    // Three arguments are required although only two are read here; the caller reads the third,
    // the velocity or value.
    if (argumentCount(L) < 3)
        return false;
    channel = integerArgument(L, 1);
    number = integerArgument(L, 2);
    return isChannel(channel) && number >= 0 && number <= 127;
}

// Truncation toward zero of a bin position, held where the conversion is defined (NaN gives 0).
int binIndex(float position)
{
    if (std::isnan(position))
        return 0;
    // Holding the value to one bin past either end keeps the conversion defined even for infinite
    // input; callers then clamp to 0 and spectrumSize.
    return (int)std::clamp(position, -1.0f, (float)LuaAPI::spectrumSize + 1.0f);
}
} // namespace

void LuaScriptFunctions::registerAll(lua_State* L, LuaAPI* api)
{
    const luaL_Reg functions[] = {
        {"Print", &print}, {"Note", &note}, {"Bend", &bend}, {"Control", &control}, {"Harmonic", &harmonic},
        {"Text", &text},   {"Knob", &knob}, {"List", &list}, {"File", &file},       {"Include", &include}};
    for (const auto& function : functions)
    {
        lua_pushlightuserdata(L, api);
        lua_pushcclosure(L, function.func, 1);
        lua_setglobal(L, function.name);
    }
}

void LuaScriptFunctions::sendMidi(lua_State* L, const juce::MidiMessage& message, int needed)
{
    auto& api = ownerOf(L);
    // With exactly the needed arguments the message goes out at once, and it is dropped when no
    // output is set, as during start or generateSound. Any extra argument is the delay in ms, so
    // Note(1, 60, 100, 500) schedules the note-on 500 ms later.
    if (argumentCount(L) == needed)
    {
        if (api.currentOutput != nullptr)
            api.currentOutput->addEvent(message, 0);
        return;
    }
    api.scheduleMessage(integerArgument(L, needed + 1), message);
}

bool LuaScriptFunctions::acceptsDeclarations(const LuaAPI& api)
{
    // callAt sets an output only for callbacks given a MIDI buffer, so declarations are accepted
    // from the other callbacks, and only while a listener is registered.
    return api.currentOutput == nullptr && !api.listeners.empty();
}

int LuaScriptFunctions::print(lua_State* L)
{
    const int count = argumentCount(L);
    juce::String line;
    // The global tostring is looked up once and copied before each call, so a script that
    // redefines tostring changes how Print formats; each result is popped before the next
    // argument.
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        juce::String text;
        if (!textArgument(L, -1, text))
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
            line << " ";
        line << text;
        lua_pop(L, 1);
    }
    ownerOf(L).pushMessage(line);
    return 0;
}

int LuaScriptFunctions::note(lua_State* L)
{
    int channel = 0, pitch = 0;
    if (!channelAndNumber(L, channel, pitch))
        return 0;
    const int velocity = integerArgument(L, 3);
    // A velocity of 0 or below sends a note-off; a velocity above 127 is held at 127.
    const auto message = velocity > 0
                             ? juce::MidiMessage::noteOn(channel, pitch, (juce::uint8)std::min(velocity, 127))
                             : juce::MidiMessage::noteOff(channel, pitch, (juce::uint8)0);
    sendMidi(L, message, 3);
    return 0;
}

int LuaScriptFunctions::bend(lua_State* L)
{
    if (argumentCount(L) < 2)
        return 0;
    const int channel = integerArgument(L, 1);
    if (!isChannel(channel))
        return 0;
    const double semitones = numberArgument(L, 2);
    // Semitones are divided by 12 before bendToWheel, so Bend(1, 2) passes 1/6.
    sendMidi(L, juce::MidiMessage::pitchWheel(channel, MidiProcessor::bendToWheel(semitones / 12.0)), 2);
    return 0;
}

int LuaScriptFunctions::control(lua_State* L)
{
    int channel = 0, controller = 0;
    if (!channelAndNumber(L, channel, controller))
        return 0;
    // An out-of-range value is held, so 200 sends 127; only a bad channel or controller number
    // makes the call do nothing.
    const int value = std::clamp(integerArgument(L, 3), 0, 127);
    sendMidi(L, juce::MidiMessage::controllerEvent(channel, controller, value), 3);
    return 0;
}

int LuaScriptFunctions::harmonic(lua_State* L)
{
    auto& api = ownerOf(L);
    if (argumentCount(L) < 3 || api.currentSpectrum == nullptr)
        return 0;

    // Bin i of the spectrum stands for i * 44100 / 262144 Hz.
    constexpr float binsPerRate = 262144.0f;
    const float frequency = (float)numberArgument(L, 1);
    const double amplitude = numberArgument(L, 2);
    const double cents = numberArgument(L, 3);

    // centre and halfWidth are fractions of the sample rate: for 440 Hz at 10 cents, ratio is
    // about 1.005793, centre about 0.009977, and halfWidth about 440 * 0.005793 / 88200, roughly
    // 2.89e-5.
    const double ratio = std::pow(2.0, cents / 1200.0);
    const float centre = frequency / 44100.0f;
    const float halfWidth = (float)((ratio - 1.0) * (double)frequency) / 88200.0f;

    // Only bins within four half-widths of the centre are visited; in that example centre * 262144
    // is about 2615.5 and the reach is about 30.3 bins, so bins 2585 to 2645 are touched.
    const int first = std::max(0, binIndex((centre - 4.0f * halfWidth) * binsPerRate));
    const int end =
        std::min(LuaAPI::spectrumSize, binIndex((centre + 4.0f * halfWidth) * binsPerRate + 1.0f));

    float* spectrum = api.currentSpectrum;
    for (int i = first; i < end; ++i)
    {
        const float b = ((float)i * (1.0f / binsPerRate) - centre) / halfWidth;
        const float squared = b * b;
        if (!((double)squared <= 14.71280603)) // exp(-B^2) below 4e-7, or no width at all
            continue;
        // Dividing by halfWidth makes a narrower peak taller while its summed contribution stays
        // proportional to amplitude; the sum is formed in double before being stored back as
        // float.
        spectrum[i] =
            (float)((double)spectrum[i] + (double)std::exp(-squared) * amplitude / (double)halfWidth);
    }
    return 0;
}

bool LuaScriptFunctions::readDeclaration(lua_State* L, juce::String& name, int& group)
{
    const int count = argumentCount(L);
    if (count < 1 || !acceptsDeclarations(ownerOf(L)) || !textArgument(L, 1, name))
        return false;
    // The group is optional and defaults to 0.
    group = count >= 2 ? integerArgument(L, 2) : 0;
    return true;
}

int LuaScriptFunctions::text(lua_State* L)
{
    auto& api = ownerOf(L);
    const int count = argumentCount(L);
    if (count < 1 || !acceptsDeclarations(api))
        return 0;
    // Text takes the group first and the label second, the reverse of Knob, List and File; without
    // a label the widget's text is empty.
    const int group = integerArgument(L, 1);
    juce::String label;
    if (count >= 2 && !textArgument(L, 2, label))
        return 0;
    for (auto* listener : api.listeners)
        listener->addText(label, group);
    return 0;
}

int LuaScriptFunctions::knob(lua_State* L)
{
    juce::String name;
    int group = 0;
    if (!readDeclaration(L, name, group))
        return 0;
    const int count = argumentCount(L);
    // Missing bounds give a knob from 0 to 1 in steps of 0.01, while arguments that are present
    // but not numbers read as 0.
    const double minimum = count >= 3 ? numberArgument(L, 3) : 0.0;
    const double maximum = count >= 4 ? numberArgument(L, 4) : 1.0;
    const double step = count >= 5 ? numberArgument(L, 5) : 0.01;
    for (auto* listener : ownerOf(L).listeners)
        listener->addKnob(name, minimum, maximum, step, group);
    return 0;
}

int LuaScriptFunctions::list(lua_State* L)
{
    juce::String name;
    int group = 0;
    if (!readDeclaration(L, name, group))
        return 0;
    const int count = argumentCount(L);
    juce::StringArray items;
    for (int i = 3; i <= count; ++i)
    {
        juce::String item;
        // An item that is neither a string nor a number shows as "?", so item numbers stay aligned
        // with argument positions.
        items.add(textArgument(L, i, item) ? item : juce::String("?"));
    }
    for (auto* listener : ownerOf(L).listeners)
        listener->addList(name, group, items);
    return 0;
}

int LuaScriptFunctions::file(lua_State* L)
{
    juce::String name;
    int group = 0;
    if (!readDeclaration(L, name, group))
        return 0;
    for (auto* listener : ownerOf(L).listeners)
        listener->addFile(name, group);
    return 0;
}

int LuaScriptFunctions::include(lua_State* L)
{
    auto& api = ownerOf(L);
    juce::String path;
    if (argumentCount(L) < 1 || !textArgument(L, 1, path))
        return 0;
    const juce::String source = api.scriptsFolder.getChildFile(path).loadFileAsString();
    // An empty or missing file runs nothing.
    if (source.isNotEmpty())
    {
        juce::String ignored; // a failing include leaves no message, only what it ran before the error
        // The source runs in the calling script's own state, so the globals it defines become
        // visible to that script.
        LuaAPI::runScript(L, source, ignored);
    }
    return 0;
}

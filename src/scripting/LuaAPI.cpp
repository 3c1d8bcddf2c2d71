/*
 * Runs one script in its own Lua state and calls the script's global callbacks when events come.
 * The constructor registers the script functions, runs the script and then gathers the callbacks,
 * with a pool of reusable note tables, into a CallbackSet. Without a CallbackSet every entry point
 * does nothing. Each entry point takes the lock and sets the time, MIDI output or spectrum for the
 * length of the call. It then calls through the protected state with a time budget, and any error
 * goes to the message queue. MIDI scheduled with a delay is kept sorted by due time and sent out
 * by frame once due.
 */
#include "scripting/LuaAPI.h"

#include "recognition/NoteState.h"
#include "scripting/LuaScriptFunctions.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// Entry i is fetched into slot i, and a slot is looked up by its Callback value, so this order
// must follow the Callback values.
const char* const callbackNames[] = {"OnStart", "OnEnd",     "OnFrame",      "OnNote",
                                     "OnBend",  "OnControl", "OnFileLoaded", "OnGenerateSound"};

void pushText(lua_State* L, const juce::String& text)
{
    // Passes the byte count explicitly, so the Lua string holds exactly the UTF-8 bytes.
    lua_pushlstring(L, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Raw sets: a metatable that the script puts on a pooled table cannot make filling it fail.
void setField(lua_State* L, const char* key, lua_Number value)
{
    // Expects the table on top of the stack; after the key and value are pushed it sits at -3, and
    // lua_rawset pops both, which leaves it on top again.
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

void setIntegerField(lua_State* L, const char* key, int value)
{
    lua_pushstring(L, key);
    lua_pushinteger(L, value);
    lua_rawset(L, -3);
}

void clearField(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    // Setting nil removes the key.
    lua_pushnil(L);
    lua_rawset(L, -3);
}

void pushValue(lua_State* L, int value)
{
    lua_pushinteger(L, value);
}

void pushValue(lua_State* L, double value)
{
    lua_pushnumber(L, value);
}

// Pushes the values in order, ints as integers; returns how many.
template <typename... Values> int pushValues([[maybe_unused]] lua_State* L, Values... values)
{
    (pushValue(L, values), ...);
    // Counts the arguments: note pushes channel, note and velocity and returns 3; end pushes
    // nothing and returns 0.
    return (int)sizeof...(values);
}

// Sets key to a new array of one value of every harmonic of the record.
template <typename ValueOf>
void setHarmonicsField(lua_State* L, const char* key, const NoteRecord& record, ValueOf valueOf)
{
    const int count = (int)record.harmonics.size();
    lua_pushstring(L, key);
    // The array is sized for every harmonic up front; it is set under key only once it is filled.
    lua_createtable(L, count, 0);
    for (int j = 0; j < count; ++j)
    {
        lua_pushnumber(L, valueOf(record.harmonics[(size_t)j]));
        lua_rawseti(L, -2, j + 1);
    }
    lua_rawset(L, -3);
}

// Length of the value at index with the length operator (metamethods run); 0 unless it is a number.
lua_Integer lengthOf(lua_State* L, int index)
{
    // lua_len may run a __len metamethod that raises; the callers run inside protect.
    lua_len(L, index);
    int isNumber = 0;
    const lua_Number length = lua_tonumberx(L, -1, &isNumber);
    lua_pop(L, 1);
    // NaN, zero, negative and non-number lengths all give 0, and the fraction is dropped: 2.7
    // gives 2, and 1e12 is clamped to INT_MAX.
    if (!isNumber || !(length > 0))
        return 0;
    return length >= (lua_Number)INT_MAX ? INT_MAX : (lua_Integer)length;
}
} // namespace

LuaAPI::LuaAPI(const juce::File& script, const juce::File& folder, juce::String& error)
    : scriptsFolder(folder)
{
    // Room is made here for 1024 bytes of frame output and 256 delayed messages.
    frameOutput.ensureSize(1024);
    delayedMessages.reserve(256);

    // On any early return callbackSet stays null, so no callback is ever called, and error says
    // why.
    if (!lua.isValid())
    {
        error = lua.getCreationError();
        return;
    }

    // What the script prints or writes to its standard streams shows in the console, as Print's lines do.
    lua.setOutputSink([this](const char* text, size_t length)
                      { pushMessage(juce::String::fromUTF8(text, (int)length)); });
    if (!lua.protect([this](lua_State* L) { LuaScriptFunctions::registerAll(L, this); }, error))
        return;

    bool ran = false;
    const auto source = script.loadFileAsString();
    // ran is false when the script itself failed; runScript has then already set error.
    if (!lua.protect([&](lua_State* L) { ran = runScript(L, source, error); }, error) || !ran)
        return;

    // A callback that cannot be fetched only goes to the message queue; callbackSet stays null
    // only when the note pool cannot be filled.
    makeCallbackSet();
    if (callbackSet == nullptr)
        error = "not enough memory";
}

LuaAPI::~LuaAPI()
{
    // References are released while the state is still open; after the reset hasCallback is false,
    // so nothing calls into the script while the state closes.
    const juce::ScopedLock sl(lock);
    if (callbackSet != nullptr)
    {
        juce::String ignored;
        lua.protect(
            [this](lua_State* L)
            {
                for (auto& reference : callbackSet->callbacks)
                    reference.release(L);
                for (auto& reference : callbackSet->notePool)
                    reference.release(L);
            },
            ignored);
        callbackSet.reset();
    }
    // Finalizers that run while the state closes may still print or schedule, so the state closes
    // while the queue and the schedule exist; the listeners may already be going away.
    listeners.clear();
    lua.close();
}

bool LuaAPI::runScript(lua_State* L, const juce::String& source, juce::String& error)
{
    // Loading and lua_pcall are protected by Lua itself, so this is safe at any level. Source text
    // only: a precompiled chunk could be doctored to crash the process.
    const int base = lua_gettop(L);
    const char* text = source.toRawUTF8();
    int status = luaL_loadbufferx(L, text, std::strlen(text), text, "t");
    if (status == LUA_OK)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != LUA_OK)
        error = LuaState::errorText(L, -1);
    // Drops whatever the chunk returned or the error value, leaving the stack as it was found.
    lua_settop(L, base);
    return status == LUA_OK;
}

void LuaAPI::makeCallbackSet()
{
    // The set is built aside and published only once its pool is filled, so a half-built set is
    // never visible.
    auto set = std::make_unique<CallbackSet>();

    // One protected fetch per name: an __index on _G that raises costs only that callback.
    for (int i = 0; i < numCallbacks; ++i)
    {
        juce::String error;
        if (!lua.protect(
                [&](lua_State* L)
                {
                    lua_getglobal(L, callbackNames[i]);
                    // The value is kept whatever its type; only present decides whether it is ever
                    // called.
                    set->present[i] = lua_type(L, -1) == LUA_TFUNCTION;
                    set->callbacks[i].takeFromStack(L);
                },
                error))
            pushMessage(error);
    }

    juce::String error;
    const bool pooled = lua.protect(
        [&](lua_State* L)
        {
            for (auto& reference : set->notePool)
            {
                // Ten hash slots: channel and the seven fields below, plus harmonics and
                // frequencies, which fillNoteTable adds.
                lua_createtable(L, 0, 10);
                setIntegerField(L, "channel", 1);
                for (const char* key :
                     {"pitch", "bend", "velocity", "frames", "duration", "loudness", "brightness"})
                    setIntegerField(L, key, 0);
                reference.takeFromStack(L);
            }
        },
        error);

    if (pooled)
        callbackSet = std::move(set);
}

bool LuaAPI::hasCallback(Callback callback) const
{
    return callbackSet != nullptr && callbackSet->present[callback];
}

double LuaAPI::budgetOf(Callback callback)
{
    // Callbacks for audio events get the audio-thread budget; onStart, onFileLoaded and
    // onGenerateSound fall to the message-thread budget.
    switch (callback)
    {
    case onFrame:
    case onNote:
    case onBend:
    case onControl:
        return LuaState::audioThreadBudgetMs;
    case onEnd:
    {
        // The last reference to the owner may go at the end of an audio block.
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->isThisTheMessageThread()
                   ? LuaState::messageThreadBudgetMs
                   : LuaState::audioThreadBudgetMs;
    }
    default:
        return LuaState::messageThreadBudgetMs;
    }
}

// Calls the callback with the arguments pushArguments leaves on the stack and keeps exactly one
// result for handleResult. A raised error ends the protected call, goes to the message queue and
// is returned; an absent callback or a success returns an empty string.
template <typename PushArguments, typename HandleResult>
juce::String LuaAPI::callCallback(Callback callback, PushArguments&& pushArguments,
                                  HandleResult&& handleResult)
{
    if (!hasCallback(callback))
        return {};

    juce::String error;
    const bool ok = lua.protect(
        [&](lua_State* L)
        {
            callbackSet->callbacks[callback].push(L);
            const int count = pushArguments(L);
            lua_call(L, count, 1);
            handleResult(L);
        },
        error, budgetOf(callback));

    if (!ok)
        pushMessage(error);
    return ok ? juce::String() : error;
}

// currentOutput is cleared again afterwards, but currentTime keeps the last call's time. The
// result says whether the callback exists, not whether it ran without error.
template <typename... Values>
bool LuaAPI::callAt(Callback callback, double time, juce::MidiBuffer* out, Values... values)
{
    const juce::ScopedLock sl(lock);
    currentTime = time;
    currentOutput = out;
    callCallback(
        callback, [&](lua_State* L) { return pushValues(L, values...); }, [](lua_State*) {});
    currentOutput = nullptr;
    return hasCallback(callback);
}

template <typename... Values> bool LuaAPI::generateInto(float* spectrum, Values... values)
{
    const juce::ScopedLock sl(lock);
    currentSpectrum = spectrum;
    callCallback(
        onGenerateSound, [&](lua_State* L) { return pushValues(L, values...); }, [](lua_State*) {});
    currentSpectrum = nullptr;
    return hasCallback(onGenerateSound);
}

template <typename Body> void LuaAPI::useState(Body&& body)
{
    // Checked before the lock is taken; the body runs protected, and its error goes to the message
    // queue.
    if (!lua.isValid())
        return;
    const juce::ScopedLock sl(lock);
    juce::String error;
    if (!lua.protect(body, error))
        pushMessage(error);
}

bool LuaAPI::start(double time, juce::String& description, juce::String& link)
{
    const juce::ScopedLock sl(lock);
    currentTime = time;
    currentOutput = nullptr;
    startError = callCallback(
        onStart,
        [](lua_State* L)
        {
            // Keep the info table below the function so that it can be read after the call.
            lua_newtable(L);
            lua_pushvalue(L, -1);
            // With the function at the top, the stack goes from fn, t, t to t, fn, t, so after the
            // call with one result it reads t, result.
            lua_insert(L, -3);
            return 1;
        },
        [&](lua_State* L)
        {
            // The info table sits one below the callback's result.
            const int info = lua_gettop(L) - 1;
            lua_getfield(L, info, "description");
            if (lua_type(L, -1) == LUA_TSTRING)
                description = LuaState::errorText(L, -1);
            lua_getfield(L, info, "link");
            if (lua_type(L, -1) == LUA_TSTRING)
                link = LuaState::errorText(L, -1);
        });
    return hasCallback(onStart);
}

bool LuaAPI::end(double time)
{
    return callAt(onEnd, time, nullptr);
}

bool LuaAPI::frame(double time, NoteState& notes, float blockMs, bool withHarmonics, juce::MidiBuffer& out)
{
    const juce::ScopedLock sl(lock);
    // The lock is held for the whole frame, so notes are not changed by another call while the
    // script reads them.
    const bool present = hasCallback(onFrame);

    if (present)
    {
        currentTime = time;
        frameOutput.clear();
        currentOutput = &frameOutput;

        callCallback(
            onFrame,
            [&](lua_State* L)
            {
                // At most maxFrameNotes active notes are passed, and the k-th active note reuses
                // pooled table k, so tables the script kept from the last frame now show the new
                // values.
                lua_createtable(L, maxFrameNotes, 0);
                int k = 0;
                for (const auto& record : notes.notes)
                {
                    if (!record.active)
                        continue;
                    if (k == maxFrameNotes)
                        break;
                    callbackSet->notePool[k].push(L);
                    fillNoteTable(L, record, blockMs, withHarmonics);
                    lua_rawseti(L, -2, ++k);
                }
                return 1;
            },
            [&](lua_State* L) { applyReturnedHarmonics(L, notes); });

        // What the script sent before an error still goes out, as in the other callbacks.
        currentOutput = nullptr;
        if (!frameOutput.isEmpty())
        {
            // The note state sees the script's own MIDI before it goes out; only events at
            // non-negative sample positions are copied to out.
            notes.processMidiBuffer(frameOutput);
            for (const auto event : frameOutput)
                if (event.samplePosition >= 0)
                    out.addEvent(event.data, event.numBytes, event.samplePosition);
        }
    }

    // Delayed messages go out on every frame, even when the script has no OnFrame.
    emitDueMessages(out, time);
    return present;
}

void LuaAPI::fillNoteTable(lua_State* L, const NoteRecord& record, float blockMs, bool withHarmonics)
{
    // The unsigned modulo keeps the index inside the ring even for a negative ringIndex.
    const float latestPitch = record.pitchRing[(unsigned)record.ringIndex % (unsigned)NoteRecord::ringSize];

    setIntegerField(L, "channel", record.channel);
    setIntegerField(L, "pitch", record.note);
    // Sent as the latest pitch minus the note number, so 64.3 against note 64 gives 0.3.
    setField(L, "bend", (double)latestPitch - record.note);
    setIntegerField(L, "velocity", record.velocity);
    setIntegerField(L, "frames", record.frames);
    // Computed as frames times blockMs, so 10 frames of 5.8 each give 58.
    setField(L, "duration", (float)record.frames * blockMs);
    setField(L, "loudness", record.loudness);
    setField(L, "brightness", record.brightness);

    if (!withHarmonics)
    {
        // A pooled table may still hold harmonics from an earlier frame, so they are removed.
        clearField(L, "harmonics");
        clearField(L, "frequencies");
        return;
    }

    setHarmonicsField(L, "harmonics", record, [](const auto& harmonic) { return harmonic.amplitude; });
    setHarmonicsField(L, "frequencies", record, [](const auto& harmonic) { return harmonic.frequency; });
}

void LuaAPI::applyReturnedHarmonics(lua_State* L, NoteState& notes)
{
    // The result is the callback's single return value at the top; anything but a table leaves the
    // notes unchanged.
    const int result = lua_gettop(L);
    if (lua_type(L, result) != LUA_TTABLE)
        return;

    const lua_Integer n = lengthOf(L, result);
    for (lua_Integer i = 1; i <= n; ++i)
    {
        // Resets to the result at the start of each entry, which drops what a skipped entry left
        // on the stack.
        lua_settop(L, result);
        lua_pushinteger(L, i);
        lua_gettable(L, result);
        const int entry = lua_gettop(L);
        if (lua_type(L, entry) != LUA_TTABLE)
            continue;

        lua_getfield(L, entry, "pitch");
        lua_getfield(L, entry, "harmonics");
        lua_getfield(L, entry, "frequencies");
        const int pitch = entry + 1, amplitudes = entry + 2, frequencies = entry + 3;
        if (lua_type(L, pitch) != LUA_TNUMBER || lua_type(L, amplitudes) != LUA_TTABLE ||
            lua_type(L, frequencies) != LUA_TTABLE)
            continue;

        const lua_Number p = lua_tonumber(L, pitch);
        // Only values inside int's range are cast, and NaN fails both tests; 64.7 is truncated to
        // note 64.
        if (!(p > (lua_Number)INT_MIN - 1.0 && p < (lua_Number)INT_MAX + 1.0))
            continue; // matches no note
        const int noteNumber = (int)p;

        // The first active record with that note number gets the values.
        auto record = std::find_if(notes.notes.begin(), notes.notes.end(),
                                   [&](const NoteRecord& r) { return r.active && r.note == noteNumber; });
        if (record == notes.notes.end())
            continue;

        // Only as many pairs as all three lengths allow are copied; a pair with a non-number
        // leaves its harmonic as it was.
        const lua_Integer count = std::min(
            {lengthOf(L, amplitudes), lengthOf(L, frequencies), (lua_Integer)record->harmonics.size()});
        for (lua_Integer j = 1; j <= count; ++j)
        {
            lua_pushinteger(L, j);
            lua_gettable(L, amplitudes);
            lua_pushinteger(L, j);
            lua_gettable(L, frequencies);
            if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER)
            {
                auto& harmonic = record->harmonics[(size_t)(j - 1)];
                harmonic.frequency = lua_tonumber(L, -1);
                harmonic.amplitude = (float)lua_tonumber(L, -2);
            }
            lua_pop(L, 2);
        }
    }
}

bool LuaAPI::note(double time, int channel, int noteNumber, int velocity, juce::MidiBuffer& out)
{
    return callAt(onNote, time, &out, channel, noteNumber, velocity);
}

bool LuaAPI::bend(double time, int channel, double semitones, juce::MidiBuffer& out)
{
    return callAt(onBend, time, &out, channel, semitones);
}

bool LuaAPI::control(double time, int channel, int controller, int value, juce::MidiBuffer& out)
{
    return callAt(onControl, time, &out, channel, controller, value);
}

// Passes the frequency and the index, in that order.
bool LuaAPI::generateSound(double frequency, int index, float* spectrum)
{
    return generateInto(spectrum, frequency, index);
}

bool LuaAPI::generateSound(double frequency, float* spectrum)
{
    return generateInto(spectrum, frequency);
}

bool LuaAPI::fileLoaded(const juce::String& name, const juce::StringArray& lines)
{
    const juce::ScopedLock sl(lock);
    callCallback(
        onFileLoaded,
        [&](lua_State* L)
        {
            pushText(L, name);
            lua_createtable(L, lines.size(), 0);
            for (int i = 0; i < lines.size(); ++i)
            {
                pushText(L, lines[i]);
                lua_rawseti(L, -2, i); // the first line at index 0
            }
            return 2;
        },
        [](lua_State*) {});
    return hasCallback(onFileLoaded);
}

void LuaAPI::setGlobalString(const juce::String& name, const juce::String& text)
{
    // The state is touched only under the lock and inside protect; an error goes to the message
    // queue.
    useState(
        [&](lua_State* L)
        {
            pushText(L, text);
            lua_setglobal(L, name.toRawUTF8());
        });
}

void LuaAPI::setGlobalNumber(const juce::String& name, double value)
{
    useState(
        [&](lua_State* L)
        {
            lua_pushnumber(L, value);
            lua_setglobal(L, name.toRawUTF8());
        });
}

juce::String LuaAPI::getGlobalString(const juce::String& name)
{
    juce::String text;
    useState(
        [&](lua_State* L)
        {
            lua_getglobal(L, name.toRawUTF8());
            // Only a real string is read, and a number is not converted, so the result is empty
            // when the global is absent or of another type.
            if (lua_type(L, -1) == LUA_TSTRING)
                text = LuaState::errorText(L, -1);
        });
    return text;
}

double LuaAPI::getGlobalNumber(const juce::String& name)
{
    double value = 0.0;
    useState(
        [&](lua_State* L)
        {
            lua_getglobal(L, name.toRawUTF8());
            // Gives 0.0 when the global is absent or not a number.
            if (lua_type(L, -1) == LUA_TNUMBER)
                value = lua_tonumber(L, -1);
        });
    return value;
}

void LuaAPI::addListener(Listener* listener)
{
    const juce::ScopedLock sl(lock);
    // Listeners are only added here; the destructor clears them.
    listeners.push_back(listener);
}

bool LuaAPI::popMessage(juce::String& line)
{
    return messages.pop(line);
}

void LuaAPI::pushMessage(const juce::String& line)
{
    messages.forcePush(line);
}

void LuaAPI::setDelayedMessagesDiscarded(bool discard)
{
    const juce::ScopedLock sl(lock);
    discardDelayed = discard;
}

void LuaAPI::scheduleMessage(int delayMs, const juce::MidiMessage& message)
{
    // Takes no lock itself. The due time is the delay plus currentTime rounded to the nearest
    // whole number: a delay of 250 at time 1000.6 gives 1251.
    if (discardDelayed)
        return;
    const int64_t due = (int64_t)delayMs + (int64_t)std::floor(currentTime + 0.5);
    // upper_bound keeps the list sorted by due time, and messages with equal due times stay in the
    // order they were scheduled.
    const auto position = std::upper_bound(delayedMessages.begin(), delayedMessages.end(), due,
                                           [](int64_t d, const auto& entry) { return d < entry.first; });
    delayedMessages.emplace(position, due, message);
}

void LuaAPI::emitDueMessages(juce::MidiBuffer& out, double time)
{
    // Because the list is sorted, every due message sits at the front. At time 1260, a message due
    // at 1251 goes out at sample 0 and one due at 1300 waits.
    const auto firstNotDue = std::find_if(delayedMessages.begin(), delayedMessages.end(),
                                          [time](const auto& entry) { return (double)entry.first > time; });
    for (auto entry = delayedMessages.begin(); entry != firstNotDue; ++entry)
        out.addEvent(entry->second, 0);
    delayedMessages.erase(delayedMessages.begin(), firstNotDue);
}

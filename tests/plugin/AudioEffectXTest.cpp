/*
 * Exercises an AudioEffectX effect the way a host would: through its AEffect record, its
 * dispatcher and its host callback. The fixture's SetUp points the global currentHost at a
 * RecordingHost, so every request the effect sends through recordingCallback is appended there and
 * answered from that host's table. Effect and Editor are small subclasses that record which of
 * their overrides the host's opcodes reached. Tests either call the record's entry points and
 * check the effect's state, or call the effect's host-request helpers and check what the callback
 * received and what the helper made of its answer.
 */
#include "plugin/vst2/AudioEffectX.h"
#include "plugin/vst2/AEffEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// A host callback that records every request and answers from a table (0 when not listed).
struct HostCall
{
    // One host request's five arguments, in the order the callback receives them; tests compare a
    // recorded call against an expected HostCall field by field.
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

// calls keeps every request in the order it was made; answers maps an opcode to the value the
// callback returns for it.
struct RecordingHost
{
    std::vector<HostCall> calls;
    std::map<VstInt32, VstIntPtr> answers;
};

// The callback is a plain function with no context of its own, so it reaches the host through this
// global; it dereferences it unchecked, so a request made while it is null (outside SetUp to
// TearDown) would crash.
RecordingHost* currentHost = nullptr;

// For example, with answers[audioMasterVersion] = 5 a version request is recorded and returns 5,
// while any opcode missing from the table returns 0.
VstIntPtr recordingCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    currentHost->calls.push_back({opcode, index, value, ptr, opt});
    const auto answer = currentHost->answers.find(opcode);
    return answer != currentHost->answers.end() ? answer->second : 0;
}

// The destructor's write lets a test see that the effect's close deleted the editor.
struct Editor : AEffEditor
{
    // deleted defaults to nullptr, so editors whose deletion no test watches skip the write.
    explicit Editor(AudioEffect* effect, bool* deleted = nullptr) : AEffEditor(effect), deleted(deleted) {}
    ~Editor() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    // Calling the base is what makes getSystemWindow report the handle passed in, which
    // EditorOpcodes checks after effEditOpen.
    bool open(void* window) override
    {
        AEffEditor::open(window);
        return true;
    }
    // Hands out the address of its own rect, so a test can check that the dispatcher passed back
    // this exact pointer.
    bool getRect(ERect** r) override
    {
        *r = &rect;
        return true;
    }
    void idle() override { ++idles; }
    bool onKeyDown(VstKeyCode& key) override
    {
        lastKey = key;
        return true;
    }
    // knobMode starts at -1, so a later 2 can only have come from the dispatched opcode.
    bool setKnobMode(VstInt32 mode) override
    {
        knobMode = mode;
        return true;
    }

    bool* deleted;
    ERect rect{0, 0, 100, 200};
    int idles = 0;
    VstKeyCode lastKey{};
    VstInt32 knobMode = -1;
};

// The smallest effect; records what the host's opcodes reach.
struct Effect : AudioEffectX
{
    // Three programs and two parameters, which RecordAfterConstruction reads back from the record.
    Effect(audioMasterCallback host, bool* deleted = nullptr) : AudioEffectX(host, 3, 2), deleted(deleted) {}
    ~Effect() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    void processReplacing(float**, float**, VstInt32 frames) override { processed = frames; }
    void suspend() override { calls += "suspend;"; }
    // The base's resume is the step that asks the host for MIDI, which
    // ResumeAsksForMidiOnlyWhenTheEffectTakesIt watches, so it must still run after the call is
    // recorded.
    void resume() override
    {
        calls += "resume;";
        AudioEffectX::resume();
    }
    void open() override { calls += "open;"; }
    void close() override { calls += "close;"; }
    // Answers 4 for a preset and 8 for a bank, so the size alone tells which one the dispatcher
    // asked for; data receives the address of chunk.
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        *data = chunk;
        lastPreset = isPreset;
        return isPreset ? 4 : 8;
    }
    // Answering size + 1 shows the size passed through: the dispatcher's value 40 comes back as
    // 41.
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override
    {
        lastPreset = isPreset;
        return size + 1;
    }
    // Answers 1 only for "receiveVstMidiEvent", and only while receivesMidi is set.
    VstInt32 canDo(char* text) override
    {
        return receivesMidi && std::strcmp(text, "receiveVstMidiEvent") == 0;
    }

    using AudioEffect::cEffect;
    using AudioEffect::setFlag;

    bool* deleted;
    // open, resume, suspend and close each append their name, so the string records the order they
    // were reached.
    std::string calls;
    VstInt32 processed = 0;
    char chunk[8] = {};
    bool lastPreset = false;
    bool receivesMidi = false;
};

class AudioEffectXTest : public ::testing::Test
{
protected:
    void SetUp() override { currentHost = &host; }
    void TearDown() override { currentHost = nullptr; }

    // Calls through the record's own function pointer, handing it the record, exactly as a host
    // does, so each test covers the dispatcher's routing and not just the effect's methods.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return effect->getAeffect()->dispatcher(effect->getAeffect(), opcode, index, value, ptr, opt);
    }

    RecordingHost host;
    // Built with the recording callback and no deletion flag; the fixture's unique_ptr owns and
    // deletes it.
    std::unique_ptr<Effect> effect = std::make_unique<Effect>(recordingCallback);
};
} // namespace

TEST_F(AudioEffectXTest, RecordAfterConstruction)
{
    const AEffect& e = *effect->getAeffect();
    EXPECT_EQ(e.magic, kEffectMagic);
    EXPECT_EQ(e.numPrograms, 3);
    EXPECT_EQ(e.numParams, 2);
    // One input and two outputs are the defaults the record starts with, before any setter runs.
    EXPECT_EQ(e.numInputs, 1);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.flags, effFlagsCanReplacing);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(e.object, effect.get());
    EXPECT_EQ(e.user, nullptr);
    EXPECT_EQ(e.uniqueID, ('N' << 24) | ('o' << 16) | ('E' << 8) | 'f');
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.resvd1, 0);
    for (char c : e.future)
        EXPECT_EQ(c, 0);
    // The effect starts with 44100 Hz and 1024-sample blocks until the host sends others.
    EXPECT_EQ(effect->getSampleRate(), 44100.0f);
    EXPECT_EQ(effect->getBlockSize(), 1024);

    // The record's entry points reach the object.
    float* channels[2] = {};
    e.processReplacing(effect->getAeffect(), channels, channels, 17);
    EXPECT_EQ(effect->processed, 17);
    // Effect overrides neither parameter method, so the base keeps nothing from setParameter and
    // getParameter still answers 0.
    e.setParameter(effect->getAeffect(), 0, 0.5f);
    EXPECT_EQ(e.getParameter(effect->getAeffect(), 0), 0.0f);
}

TEST_F(AudioEffectXTest, RecordSettersAndFlags)
{
    effect->setUniqueID(1234);
    effect->setNumInputs(4);
    effect->setNumOutputs(6);
    effect->setInitialDelay(64);
    effect->setRealtimeQualities(3);
    effect->setOfflineQualities(5);
    const AEffect& e = *effect->getAeffect();
    EXPECT_EQ(e.uniqueID, 1234);
    EXPECT_EQ(e.numInputs, 4);
    EXPECT_EQ(e.numOutputs, 6);
    EXPECT_EQ(e.initialDelay, 64);
    EXPECT_EQ(e.realQualities, 3);
    EXPECT_EQ(e.offQualities, 5);

    // Each entry pairs a setter with the single bit it owns in the record's flags, for example
    // hasVu with 4.
    const struct
    {
        void (*set)(Effect&, bool);
        VstInt32 flag;
    } flags[] = {
        {[](Effect& x, bool on) { x.hasClip(on); }, 2},
        {[](Effect& x, bool on) { x.hasVu(on); }, 4},
        {[](Effect& x, bool on) { x.canMono(on); }, 8},
        {[](Effect& x, bool on) { x.canProcessReplacing(on); }, 16},
        {[](Effect& x, bool on) { x.programsAreChunks(on); }, 32},
        {[](Effect& x, bool on) { x.isSynth(on); }, 256},
        {[](Effect& x, bool on) { x.noTail(on); }, 512},
        {[](Effect& x, bool on) { x.wantAsyncOperation(on); }, 1024},
        {[](Effect& x, bool on) { x.hasExternalBuffer(on); }, 2048},
        {[](Effect& x, bool on) { x.canDoubleReplacing(on); }, 4096},
    };
    for (const auto& f : flags)
    {
        // The unrelated bit shows that each setter changes only its own bit: hasClip on gives
        // 0x42, and off returns to 0x40.
        effect->cEffect.flags = 0x40; // an unrelated bit stays
        f.set(*effect, true);
        EXPECT_EQ(e.flags, 0x40 | f.flag);
        f.set(*effect, false);
        EXPECT_EQ(e.flags, 0x40);
    }
}

TEST_F(AudioEffectXTest, CloseDeletesTheEffectAndItsEditor)
{
    bool effectDeleted = false, editorDeleted = false;
    // Left as a raw pointer and never deleted here, because effClose deletes the effect, whose
    // deletion also deletes the editor.
    auto* owned = new Effect(recordingCallback, &effectDeleted);
    owned->setEditor(new Editor(owned, &editorDeleted));
    AEffect* e = owned->getAeffect();

    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_TRUE(effectDeleted);
    EXPECT_TRUE(editorDeleted);
}

TEST_F(AudioEffectXTest, CoreOpcodes)
{
    // Mains on reaches resume and mains off reaches suspend, after open, giving
    // "open;resume;suspend;".
    dispatch(effOpen);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(effect->calls, "open;resume;suspend;");

    // Programs: only those the effect has.
    for (VstIntPtr program : {2, 3, -1, 1})
        dispatch(effSetProgram, 0, program);
    // Of 2, 3, -1 and 1, only 2 and 1 lie within the three programs 0 to 2, so 3 and -1 are
    // ignored and the last accepted is 1.
    EXPECT_EQ(dispatch(effGetProgram), 1);

    // The sample rate travels in the float argument, the block size in value.
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 256);
    EXPECT_EQ(effect->getSampleRate(), 48000.0f);
    EXPECT_EQ(effect->getBlockSize(), 256);

    EXPECT_EQ(dispatch(effIdentify), ('N' << 24) | ('v' << 16) | ('E' << 8) | 'f');

    // Chunks: index non-zero asks for the current program only.
    void* data = nullptr;
    // index 0 asks for the bank, so getChunk answers 8 with isPreset false; index 1 then answers 4
    // with isPreset true.
    EXPECT_EQ(dispatch(effGetChunk, 0, 0, &data), 8);
    EXPECT_EQ(data, effect->chunk);
    EXPECT_FALSE(effect->lastPreset);
    EXPECT_EQ(dispatch(effGetChunk, 1, 0, &data), 4);
    EXPECT_TRUE(effect->lastPreset);
    // The chunk's size travels in value and the effect's answer comes back unchanged as the
    // dispatcher's result.
    EXPECT_EQ(dispatch(effSetChunk, 0, 40, effect->chunk), 41);
    EXPECT_FALSE(effect->lastPreset);

    // Texts are empty by default.
    char text[64] = "junk";
    for (VstInt32 opcode : {effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName})
    {
        // Reset to "junk" before each opcode, so an empty string proves that opcode itself wrote
        // the terminator.
        std::strcpy(text, "junk");
        EXPECT_EQ(dispatch(opcode, 0, 0, text), 0);
        EXPECT_STREQ(text, "");
    }
}

TEST_F(AudioEffectXTest, EditorOpcodes)
{
    ERect* rect = nullptr;
    int window = 0;
    // Without an editor, nothing succeeds.
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
    // Without an editor these opcodes answer 0 and leave their arguments alone.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window), 0);
    EXPECT_EQ(dispatch(effEditKeyDown, 'a', 1, nullptr, 2.0f), 0);
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 2), 0);
    EXPECT_EQ(dispatch(effEditClose), 0);

    // From here the effect has an editor, so the same opcodes reach it and answer 1.
    auto* editor = new Editor(effect.get());
    effect->setEditor(editor);
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect, &editor->rect);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, &window), 1);
    EXPECT_EQ(editor->getSystemWindow(), &window);
    dispatch(effEditIdle);
    EXPECT_EQ(editor->idles, 1);

    // The character travels in index, the virtual key in value and the modifier in the float: 'q',
    // 12 and 4.0f arrive as character 'q', virt 12 and modifier 4.
    EXPECT_EQ(dispatch(effEditKeyDown, 'q', 12, nullptr, 4.0f), 1);
    EXPECT_EQ(editor->lastKey.character, 'q');
    EXPECT_EQ(editor->lastKey.virt, 12);
    EXPECT_EQ(editor->lastKey.modifier, 4);
    EXPECT_EQ(dispatch(effEditKeyUp, 'q', 12), 0); // the editor does not take key-ups
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(editor->knobMode, 2);

    // Closing the editor clears the window it was given on open.
    dispatch(effEditClose);
    EXPECT_EQ(editor->getSystemWindow(), nullptr);
}

TEST_F(AudioEffectXTest, ExtensionDefaults)
{
    VstPinProperties pin{};
    VstParameterProperties parameter{};
    char text[256] = {};
    const struct
    {
        const char* name;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        void* ptr;
        // The dispatcher's answer each opcode gives when the effect overrides nothing for it; most
        // are 0, but automation answers 1, the version 2400, the MIDI program -1 and the total
        // sample count echoes its value.
        VstIntPtr expected;
    } cases[] = {
        {"process events", effProcessEvents, 0, 0, nullptr, 0},
        {"can be automated", effCanBeAutomated, 1, 0, nullptr, 1},
        {"string to parameter", effString2Parameter, 0, 0, text, 0},
        {"indexed program name", effGetProgramNameIndexed, 0, 0, text, 0},
        {"input properties", effGetInputProperties, 0, 0, &pin, 0},
        {"output properties", effGetOutputProperties, 0, 0, &pin, 0},
        {"category", effGetPlugCategory, 0, 0, nullptr, kPlugCategUnknown},
        {"offline notify", effOfflineNotify, 1, 0, nullptr, 0},
        {"bypass", effSetBypass, 0, 1, nullptr, 0},
        {"effect name", effGetEffectName, 0, 0, text, 0},
        {"vendor", effGetVendorString, 0, 0, text, 0},
        {"product", effGetProductString, 0, 0, text, 0},
        {"vendor version", effGetVendorVersion, 0, 0, nullptr, 0},
        {"vendor specific", effVendorSpecific, 1, 2, nullptr, 0},
        {"can do", effCanDo, 0, 0, text, 0},
        {"tail", effGetTailSize, 0, 0, nullptr, 0},
        {"parameter properties", effGetParameterProperties, 0, 0, &parameter, 0},
        {"VST version", effGetVstVersion, 0, 0, nullptr, 2400},
        {"current MIDI program", effGetCurrentMidiProgram, 0, 0, nullptr, -1},
        {"MIDI programs changed", effHasMidiProgramsChanged, 0, 0, nullptr, 0},
        {"begin set program", effBeginSetProgram, 0, 0, nullptr, 0},
        {"next shell plug-in", effShellGetNextPlugin, 0, 0, text, 0},
        {"start process", effStartProcess, 0, 0, nullptr, 0},
        {"total samples", effSetTotalSampleToProcess, 0, 4321, nullptr, 4321},
        {"pan law", effSetPanLaw, 0, 1, nullptr, 0},
        {"process precision", effSetProcessPrecision, 0, 1, nullptr, 0},
        {"MIDI inputs", effGetNumMidiInputChannels, 0, 0, nullptr, 0},
        {"MIDI outputs", effGetNumMidiOutputChannels, 0, 0, nullptr, 0},
        {"deprecated: program categories", effGetNumProgramCategories, 0, 0, nullptr, 0},
        {"deprecated: keys required", effKeysRequired, 0, 0, nullptr, 0},
        {"deprecated: error text", effGetErrorText, 0, 0, text, 0},
        {"unknown opcode", 200, 0, 0, nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch(c.opcode, c.index, c.value, c.ptr), c.expected) << c.name;

    // Called with no argument, isSynth turns the synth flag on, and the category then answers
    // kPlugCategSynth instead of kPlugCategUnknown.
    effect->isSynth();
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);

    // Asking for the arrangements answers none for both.
    VstSpeakerArrangement dummy{};
    // Both point at dummy first, so finding them null afterwards proves the dispatcher wrote them;
    // the input pointer's address travels in value, the output pointer's in ptr.
    VstSpeakerArrangement* input = &dummy;
    VstSpeakerArrangement* output = &dummy;
    EXPECT_EQ(dispatch(effGetSpeakerArrangement, 0, (VstIntPtr)&input, &output), 0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

TEST_F(AudioEffectXTest, ResumeAsksForMidiOnlyWhenTheEffectTakesIt)
{
    // Clears the record, switches mains on so resume runs, and reports whether a MIDI request with
    // value 1 was among the calls; receivesMidi and isSynth are each enough on their own.
    auto wantsMidi = [&]
    {
        host.calls.clear();
        dispatch(effMainsChanged, 0, 1);
        for (const auto& call : host.calls)
            if (call.opcode == audioMasterWantMidi)
                return call.value == 1;
        return false;
    };
    EXPECT_FALSE(wantsMidi());
    effect->receivesMidi = true;
    EXPECT_TRUE(wantsMidi());
    effect->receivesMidi = false;
    effect->isSynth();
    EXPECT_TRUE(wantsMidi());
}

TEST_F(AudioEffectXTest, AutomatedParameterIsSetThenReported)
{
    struct Parameters : Effect
    {
        using Effect::Effect;
        // Notes whether the host had already heard anything when the value was set, so
        // reportedBefore false proves setting comes before reporting.
        void setParameter(VstInt32 index, float value) override
        {
            set = value;
            reportedBefore = !currentHost->calls.empty();
        }
        float set = -1.0f;
        bool reportedBefore = false;
    } withParameters(recordingCallback);

    withParameters.setParameterAutomated(3, 0.75f);
    EXPECT_EQ(withParameters.set, 0.75f);
    EXPECT_FALSE(withParameters.reportedBefore);
    ASSERT_EQ(host.calls.size(), 1u);
    // The automation report carries the parameter index in index and the value in the float
    // argument.
    EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[0].index, 3);
    EXPECT_EQ(host.calls[0].opt, 0.75f);
}

TEST_F(AudioEffectXTest, HostRequestsSendTheirArgumentsAndReadTheAnswer)
{
    int marker = 0;
    // A distinct address, never dereferenced by the callback, which shows that pointer arguments
    // reach the host unchanged.
    void* const p = &marker;

    // Each request: what it sends and what it makes of the host's answer 5.
    const struct
    {
        const char* name;
        VstIntPtr (*call)(Effect&, void*);
        HostCall sent;
        // What the helper returns when the host answers 5: numeric answers pass through as 5,
        // yes-or-no requests turn any non-zero answer into 1, pin requests return 0 because a
        // non-zero answer means not connected, and events return 0 because only exactly 1 counts.
        // Pins send their number in index and 1 in value for outputs; offlineStart(…, 3, 2) sends
        // index 2 and value 3; offlineRead with true sends index 1.
        VstIntPtr answer;
    } cases[] = {
        {"version",
         [](Effect& e, void*) { return (VstIntPtr)e.getMasterVersion(); },
         {audioMasterVersion, 0, 0, nullptr, 0},
         5},
        {"current id",
         [](Effect& e, void*) { return (VstIntPtr)e.getCurrentUniqueId(); },
         {audioMasterCurrentId, 0, 0, nullptr, 0},
         5},
        {"input connected",
         [](Effect& e, void*) { return (VstIntPtr)e.isInputConnected(3); },
         {audioMasterPinConnected, 3, 0, nullptr, 0},
         0},
        {"output connected",
         [](Effect& e, void*) { return (VstIntPtr)e.isOutputConnected(1); },
         {audioMasterPinConnected, 1, 1, nullptr, 0},
         0},
        {"time",
         [](Effect& e, void*) { return (VstIntPtr)e.getTimeInfo(0x600); },
         {audioMasterGetTime, 0, 0x600, nullptr, 0},
         5},
        {"process level",
         [](Effect& e, void*) { return (VstIntPtr)e.getCurrentProcessLevel(); },
         {audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0},
         5},
        {"automation state",
         [](Effect& e, void*) { return (VstIntPtr)e.getAutomationState(); },
         {audioMasterGetAutomationState, 0, 0, nullptr, 0},
         5},
        {"events",
         [](Effect& e, void* q) { return (VstIntPtr)e.sendVstEventsToHost((VstEvents*)q); },
         {audioMasterProcessEvents, 0, 0, p, 0},
         0},
        {"io changed",
         [](Effect& e, void*) { return (VstIntPtr)e.ioChanged(); },
         {audioMasterIOChanged, 0, 0, nullptr, 0},
         1},
        {"size window",
         [](Effect& e, void*) { return (VstIntPtr)e.sizeWindow(640, 480); },
         {audioMasterSizeWindow, 640, 480, nullptr, 0},
         1},
        {"input latency",
         [](Effect& e, void*) { return (VstIntPtr)e.getInputLatency(); },
         {audioMasterGetInputLatency, 0, 0, nullptr, 0},
         5},
        {"output latency",
         [](Effect& e, void*) { return (VstIntPtr)e.getOutputLatency(); },
         {audioMasterGetOutputLatency, 0, 0, nullptr, 0},
         5},
        {"vendor",
         [](Effect& e, void* q) { return (VstIntPtr)e.getHostVendorString((char*)q); },
         {audioMasterGetVendorString, 0, 0, p, 0},
         1},
        {"product",
         [](Effect& e, void* q) { return (VstIntPtr)e.getHostProductString((char*)q); },
         {audioMasterGetProductString, 0, 0, p, 0},
         1},
        {"vendor version",
         [](Effect& e, void*) { return (VstIntPtr)e.getHostVendorVersion(); },
         {audioMasterGetVendorVersion, 0, 0, nullptr, 0},
         5},
        {"vendor specific",
         [](Effect& e, void* q) { return e.hostVendorSpecific(7, 8, q, 0.5f); },
         {audioMasterVendorSpecific, 7, 8, p, 0.5f},
         5},
        {"can do",
         [](Effect& e, void* q) { return (VstIntPtr)e.canHostDo((char*)q); },
         {audioMasterCanDo, 0, 0, p, 0},
         1},
        {"language",
         [](Effect& e, void*) { return (VstIntPtr)e.getHostLanguage(); },
         {audioMasterGetLanguage, 0, 0, nullptr, 0},
         5},
        {"directory",
         [](Effect& e, void*) { return (VstIntPtr)e.getDirectory(); },
         {audioMasterGetDirectory, 0, 0, nullptr, 0},
         5},
        {"update display",
         [](Effect& e, void*) { return (VstIntPtr)e.updateDisplay(); },
         {audioMasterUpdateDisplay, 0, 0, nullptr, 0},
         1},
        {"begin edit",
         [](Effect& e, void*) { return (VstIntPtr)e.beginEdit(4); },
         {audioMasterBeginEdit, 4, 0, nullptr, 0},
         1},
        {"end edit",
         [](Effect& e, void*) { return (VstIntPtr)e.endEdit(4); },
         {audioMasterEndEdit, 4, 0, nullptr, 0},
         1},
        {"open file selector",
         [](Effect& e, void* q) { return (VstIntPtr)e.openFileSelector((VstFileSelect*)q); },
         {audioMasterOpenFileSelector, 0, 0, p, 0},
         1},
        {"close file selector",
         [](Effect& e, void* q) { return (VstIntPtr)e.closeFileSelector((VstFileSelect*)q); },
         {audioMasterCloseFileSelector, 0, 0, p, 0},
         1},
        {"offline start",
         [](Effect& e, void* q) { return (VstIntPtr)e.offlineStart((VstAudioFile*)q, 3, 2); },
         {audioMasterOfflineStart, 2, 3, p, 0},
         1},
        {"offline read",
         [](Effect& e, void* q) { return (VstIntPtr)e.offlineRead((VstOfflineTask*)q, 6, true); },
         {audioMasterOfflineRead, 1, 6, p, 0},
         1},
        {"offline write",
         [](Effect& e, void* q) { return (VstIntPtr)e.offlineWrite((VstOfflineTask*)q, 6); },
         {audioMasterOfflineWrite, 0, 6, p, 0},
         1},
        {"offline pass",
         [](Effect& e, void*) { return (VstIntPtr)e.offlineGetCurrentPass(); },
         {audioMasterOfflineGetCurrentPass, 0, 0, nullptr, 0},
         1},
        {"offline meta pass",
         [](Effect& e, void*) { return (VstIntPtr)e.offlineGetCurrentMetaPass(); },
         {audioMasterOfflineGetCurrentMetaPass, 0, 0, nullptr, 0},
         1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        // Only this case's opcode answers 5, and the table is cleared afterwards, so no case sees
        // a previous case's answer.
        host.answers[c.sent.opcode] = 5;
        EXPECT_EQ(c.call(*effect, p), c.answer);
        ASSERT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(host.calls[0].opcode, c.sent.opcode);
        EXPECT_EQ(host.calls[0].index, c.sent.index);
        EXPECT_EQ(host.calls[0].value, c.sent.value);
        EXPECT_EQ(host.calls[0].ptr, c.sent.ptr);
        EXPECT_EQ(host.calls[0].opt, c.sent.opt);
        host.answers.clear();

        // Without a host callback every request answers 0, except the two that default otherwise.
        Effect alone(nullptr);
        // With no callback, the version defaults to 1 and both pin requests report connected;
        // every other request gives 0.
        const VstIntPtr expectedAlone =
            c.sent.opcode == audioMasterVersion || c.sent.opcode == audioMasterPinConnected ? 1 : 0;
        EXPECT_EQ(c.call(alone, p), expectedAlone);
    }
}

TEST_F(AudioEffectXTest, HostAnswerRules)
{
    // The version is 1 when the host answers 0.
    EXPECT_EQ(effect->getMasterVersion(), 1);
    // A pin the host answers non-zero for is not connected.
    host.answers[audioMasterPinConnected] = 1;
    // The pin's answer is read inverted, so a host's 1 means the pin is not connected.
    EXPECT_FALSE(effect->isInputConnected(0));
    // Events are taken only when the host answers exactly 1.
    for (const auto& [answer, taken] :
         std::vector<std::pair<VstIntPtr, bool>>{{1, true}, {2, false}, {0, false}})
    {
        // Only an answer of exactly 1 counts as taken; 2 and 0 both give false.
        host.answers[audioMasterProcessEvents] = answer;
        EXPECT_EQ(effect->sendVstEventsToHost(nullptr), taken) << answer;
    }
    // The file selector requests need something to select with.
    host.calls.clear();
    // A null selector returns false before anything is sent, which is why the host's record stays
    // empty.
    EXPECT_FALSE(effect->openFileSelector(nullptr));
    EXPECT_FALSE(effect->closeFileSelector(nullptr));
    EXPECT_TRUE(host.calls.empty());

    // Only positive answers update the stored rate and size.
    host.answers[audioMasterGetSampleRate] = 96000;
    host.answers[audioMasterGetBlockSize] = 128;
    // Positive answers are stored: 96000 Hz and 128 samples.
    EXPECT_EQ(effect->updateSampleRate(), 96000.0);
    EXPECT_EQ(effect->updateBlockSize(), 128);
    host.answers[audioMasterGetSampleRate] = 0;
    host.answers[audioMasterGetBlockSize] = -5;
    // An answer of 0 for the rate and -5 for the size keeps the stored 96000 and 128, and
    // getSampleRate reads the same stored rate.
    EXPECT_EQ(effect->updateSampleRate(), 96000.0);
    EXPECT_EQ(effect->updateBlockSize(), 128);
    EXPECT_EQ(effect->getSampleRate(), 96000.0f);

    host.calls.clear();
    // wantEvents sends a MIDI request with value 1 and masterIdle an idle request, one host call
    // each, in that order.
    effect->wantEvents();
    effect->masterIdle();
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].opcode, audioMasterWantMidi);
    EXPECT_EQ(host.calls[0].value, 1);
    EXPECT_EQ(host.calls[1].opcode, audioMasterIdle);
}

TEST_F(AudioEffectXTest, ParameterTexts)
{
    // Hz2string and ms2string convert from samples using this rate: 480 samples at 48000 Hz give
    // 10 ms, and 48000 / 480 gives 100 Hz.
    effect->setSampleRate(48000.0f);
    char text[32];
    auto run = [&](auto member, float value, int maxLen)
    {
        // Filling with 'x' first means a missing terminator would show as trailing x in the
        // result.
        std::memset(text, 'x', sizeof(text));
        (effect.get()->*member)(value, text, maxLen);
        return std::string(text);
    };
    using Member = void (AudioEffect::*)(float, char*, VstInt32);
    // maxLen caps the characters written: 1.5 gives "1.500000" in 8 but "1.5" in 3, 12345678 still
    // fits in 16, and 1e9 or -1e7 give "Huge!". dB2string gives 20 for a factor of 10 and "-oo"
    // for 0 or less.
    const struct
    {
        Member member;
        float value;
        int maxLen;
        const char* expected;
    } cases[] = {
        {&AudioEffect::float2string, 1.5f, 8, "1.500000"},
        {&AudioEffect::float2string, -1.5f, 8, "-1.50000"},
        {&AudioEffect::float2string, 0.0f, 8, "0.000000"},
        {&AudioEffect::float2string, 123.456f, 8, "123.4560"},
        {&AudioEffect::float2string, 12345678.0f, 16, "12345678."},
        {&AudioEffect::float2string, 1e9f, 8, "Huge!"},
        {&AudioEffect::float2string, -1e7f, 8, "Huge!"},
        {&AudioEffect::float2string, 1.5f, 3, "1.5"},
        {&AudioEffect::dB2string, 1.0f, 8, "0.000000"},
        {&AudioEffect::dB2string, 10.0f, 8, "20.00000"},
        {&AudioEffect::dB2string, 0.0f, 8, "-oo"},
        {&AudioEffect::dB2string, -1.0f, 8, "-oo"},
        {&AudioEffect::Hz2string, 480.0f, 8, "100.0000"},
        {&AudioEffect::Hz2string, 0.0f, 8, "0.000000"},
        {&AudioEffect::ms2string, 480.0f, 8, "10.00000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.member, c.value, c.maxLen), c.expected) << c.value;

    // 99999999 still fits eight characters while 100000000 gives "Huge!", and with maxLen 3,
    // 123456 is cut to "123".
    const struct
    {
        VstInt32 value;
        int maxLen;
        const char* expected;
    } integers[] = {
        {0, 8, "0"}, {-42, 8, "-42"}, {99999999, 8, "99999999"}, {100000000, 8, "Huge!"}, {123456, 3, "123"}};
    for (const auto& c : integers)
    {
        std::memset(text, 'x', sizeof(text));
        effect->int2string(c.value, text, c.maxLen);
        EXPECT_STREQ(text, c.expected) << c.value;
    }
}

TEST_F(AudioEffectXTest, SpeakerArrangements)
{
    VstSpeakerArrangement* from = nullptr;
    // A new arrangement of three channels starts with type 0 and zeroed speakers.
    ASSERT_TRUE(effect->allocateArrangement(&from, 3));
    EXPECT_EQ(from->numChannels, 3);
    EXPECT_EQ(from->type, 0);
    EXPECT_EQ(from->speakers[2].azimuth, 0.0f);
    from->type = kSpeakerArrStereo;
    for (int i = 0; i < 3; ++i)
    {
        auto& s = from->speakers[i];
        std::memset(s.name, 'n', sizeof(s.name)); // no terminator within the name's room
        s.type = i + 1;
        s.azimuth = 0.5f * i;
        s.elevation = 1.0f;
        s.radius = 2.0f;
        s.reserved = 3.0f;
        // A byte in the future area shows the copy takes those bytes too, not just the named
        // fields.
        s.future[27] = (char)(10 + i);
    }

    VstSpeakerArrangement* to = nullptr;
    ASSERT_TRUE(effect->allocateArrangement(&to, 1));
    // The target was allocated with one channel; matching grows it to the source's three.
    ASSERT_TRUE(effect->matchArrangement(&to, from));
    EXPECT_EQ(to->numChannels, 3);
    EXPECT_EQ(to->type, kSpeakerArrStereo);
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = to->speakers[i];
        // Names filled without a terminator come back terminated, keeping 63 characters.
        EXPECT_EQ(std::strlen(s.name), 63u);
        EXPECT_EQ(s.type, i + 1);
        EXPECT_EQ(s.azimuth, 0.5f * i);
        EXPECT_EQ(s.elevation, 1.0f);
        EXPECT_EQ(s.radius, 2.0f);
        EXPECT_EQ(s.reserved, 3.0f);
        EXPECT_EQ(s.future[27], 10 + i);
    }

    // Either null speaker, or a null source arrangement, makes the copy fail.
    EXPECT_FALSE(effect->copySpeaker(nullptr, &from->speakers[0]));
    EXPECT_FALSE(effect->copySpeaker(&to->speakers[0], nullptr));
    EXPECT_FALSE(effect->matchArrangement(&to, nullptr));

    // Deallocating also nulls the caller's pointer.
    EXPECT_TRUE(effect->deallocateArrangement(&from));
    EXPECT_EQ(from, nullptr);
    EXPECT_TRUE(effect->deallocateArrangement(&to));
    // A negative channel count is refused.
    EXPECT_FALSE(effect->allocateArrangement(&to, -1));
}

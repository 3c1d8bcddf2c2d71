#include "HostingTestSupport.h"

#include "hosting/vst2/PluginCallInProgress.h"
#include "hosting/vst2/VSTEffect.h"
#include "hosting/vst2/VSTParameter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Notes, for each call the plug-in tells it is inside (fx_callsback.c), the plug-in library the host knew
// the thread to be in a call into.
struct CallRecorder : VSTHostRequestHandler
{
    VstIntPtr handleHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) override
    {
        if (opcode == audioMasterIdle)
        {
            call = index;
            slot = PluginCallInProgress::current();
        }
        return 0;
    }
    int call = 0, slot = -1;
};
} // namespace

// Every call into a hosted plug-in is on record while it runs, so that a crash in it is the plug-in's
// whatever its stack shows: the dispatcher's calls that load nothing (its events, its editor's idle, its
// names and programs) as much as those that may, and a parameter's value set or read. None is on record
// once it returned.
TEST(PluginCallInProgress, EveryCallIntoAHostedPluginIsOnRecordWhileItRuns)
{
    juce::String error;
    auto module = VSTModule::load(juce::File(fixturePlugin("fx_callsback")), error);
    ASSERT_NE(module, nullptr) << error;
    auto effect = VSTEffect::open(module, 0, error);
    ASSERT_NE(effect, nullptr) << error;
    ASSERT_GE(effect->getCodeSlot(), 0);
    CallRecorder recorder;
    effect->setHandler(&recorder);
    VSTParameter parameter(*effect, 0);

    VstEvents events = {};
    const struct
    {
        const char* what;
        int call;
        std::function<void()> make;
    } calls[] = {
        {"its events", effProcessEvents,
         [&]
         {
             effect->dispatch(effProcessEvents, 0, 0, &events);
         }},
        {"its editor's idle", effEditIdle,
         [&]
         {
             effect->dispatch(effEditIdle);
         }},
        {"its name", effGetEffectName,
         [&]
         {
             effect->getText(effGetEffectName);
         }},
        {"its program's name", effGetProgramName,
         [&]
         {
             effect->getText(effGetProgramName);
         }},
        {"its program", effGetProgram,
         [&]
         {
             effect->dispatch(effGetProgram);
         }},
        {"a program chosen", effSetProgram,
         [&]
         {
             effect->dispatch(effSetProgram, 0, 0);
         }},
        {"a parameter set", -1,
         [&]
         {
             parameter.setValue(0.25f);
         }},
        {"a parameter read", -2,
         [&]
         {
             parameter.getValue();
         }},
    };
    for (const auto& c : calls)
    {
        SCOPED_TRACE(c.what);
        recorder = {};
        c.make();
        EXPECT_EQ(recorder.call, c.call);
        EXPECT_EQ(recorder.slot, effect->getCodeSlot());
        EXPECT_EQ(PluginCallInProgress::current(), -1);
    }
    effect->setHandler(nullptr);
}

/* A pass-through VST 2 effect for the export check: it writes where each block of the playing song lies
   ("<song position> <length>", one line a block) and where in the song its input first sounds ("sound
   <song position>") to "block-probe-<n>.log" in the folder it was started in, n counting the probes of the
   process from 1 in the order the host opens them. Exports that differ can so be told apart by the blocks
   the host laid and by where it delivered the song. A test tool, never shipped.

   cc -shared -fPIC -O2 -I src -o BlockProbe.so tools/ardour-export-check/block-probe.c */
#include "hosting/vst2/Vst2Abi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct
{
    audioMasterCallback host;
    FILE* log;
    int heard;
} Probe;

static int opened = 0;

static Probe* probeOf(AEffect* e)
{
    return (Probe*)e->object;
}

static void processReplacing(AEffect* e, float** in, float** out, VstInt32 frames)
{
    for (int c = 0; c < 2; ++c)
        if (out[c] != in[c])
            memmove(out[c], in[c], sizeof(float) * (size_t)frames);
    Probe* probe = probeOf(e);
    const VstTimeInfo* time =
        (const VstTimeInfo*)probe->host(e, audioMasterGetTime, 0, kVstTransportPlaying, NULL, 0.0f);
    if (probe->log == NULL || time == NULL || (time->flags & kVstTransportPlaying) == 0)
        return;
    fprintf(probe->log, "%.0f %d\n", time->samplePos, (int)frames);
    for (VstInt32 i = 0; i < frames && !probe->heard; ++i)
        if (in[0][i] != 0.0f)
        {
            fprintf(probe->log, "sound %.0f\n", time->samplePos + i);
            probe->heard = 1;
        }
}

static VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    (void)index;
    (void)opt;
    Probe* probe = probeOf(e);
    switch (opcode)
    {
    case effOpen:
    {
        char name[32];
        snprintf(name, sizeof name, "block-probe-%d.log", ++opened);
        probe->log = fopen(name, "w");
        return 0;
    }
    case effMainsChanged:
        if (value == 0 && probe->log != NULL)
            fflush(probe->log);
        return 0;
    case effClose:
        if (probe->log != NULL)
            fclose(probe->log);
        free(probe);
        free(e);
        return 1;
    case effGetPlugCategory:
        return kPlugCategEffect;
    case effGetEffectName:
    case effGetProductString:
        strncpy((char*)ptr, "Block Probe", kVstMaxEffectNameLen);
        return 1;
    case effGetVendorString:
        strncpy((char*)ptr, "Tonverra tests", kVstMaxVendorStrLen);
        return 1;
    case effGetVstVersion:
        return kVstVersion;
    default:
        return 0;
    }
}

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    AEffect* effect = (AEffect*)calloc(1, sizeof(AEffect));
    Probe* probe = (Probe*)calloc(1, sizeof(Probe));
    if (effect == NULL || probe == NULL)
    {
        free(effect);
        free(probe);
        return NULL;
    }
    probe->host = host;
    effect->magic = kEffectMagic;
    effect->dispatcher = dispatcher;
    effect->processReplacing = processReplacing;
    effect->uniqueID = ('T' << 24) | ('n' << 16) | ('B' << 8) | 'p';
    effect->numInputs = 2;
    effect->numOutputs = 2;
    effect->flags = effFlagsCanReplacing;
    effect->ioRatio = 1.0f;
    effect->version = 1;
    effect->object = probe;
    return effect;
}

/*
 * Declares the binary interface a host and a plug-in library share: plain C types,
 * function-pointer signatures, enumerations and constants that the other binary was compiled
 * against. A host calls the library's entry point with its callback and gets back an AEffect
 * record; from then on the host drives the plug-in through the record's dispatcher and processing
 * pointers, and the plug-in answers requests back through the callback. Every value travels as a
 * fixed-width integer, a pointer-sized integer, a float or a pointer to one of the records below.
 * The static assertions at the end pin field offsets and enumeration values, so an edit that
 * shifts either fails the build.
 */
#pragma once

/* The VST 2.4 plug-in binary interface as hosts and plug-ins exchange it on x86-64 Linux:
   the effect record, the dispatcher opcodes, the host callback requests, events, time
   information, rectangles and the property records. Written from the published numeric
   values; usable from C and C++ so that small test plug-ins can be built in plain C. */

#include <stdint.h>

#ifdef __cplusplus
/* C language linkage for the C++ build, so these declarations mean the same in both languages and
   the entry-point symbol is not name-mangled. */
extern "C"
{
#endif

    /* Exactly 32 bits on every target, whatever the width of int. */
    typedef int32_t VstInt32;
    /* Pointer-sized (8 bytes here), so dispatcher results and value arguments can carry a pointer
       as well as a number. */
    typedef intptr_t VstIntPtr;

    /* Declared ahead so the function-pointer types below can take the record as their first
       argument before it is defined. */
    typedef struct AEffect AEffect;

    /* Same shape as the dispatcher. The opcode picks the request, and the meaning of index, value,
       ptr and opt depends on it; the result is pointer-sized. */
    typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                             VstIntPtr value, void* ptr, float opt);
    typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                               VstIntPtr value, void* ptr, float opt);
    /* inputs and outputs are arrays of channel buffers, each sampleFrames samples long. */
    typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                       VstInt32 sampleFrames);
    typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                             VstInt32 sampleFrames);
    typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float value);
    typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

    /* The entry point a plug-in library exports as "VSTPluginMain" (or, in older ones, "main"). */
    typedef AEffect* (*VstPluginMainProc)(audioMasterCallback host);

/* 'VstP' */
#define kEffectMagic 0x56737450
/* 'NvEf': the answer of a plug-in to the old identify request */
#define kEffectIdentify 0x4E764566
/* 'NoEf': the unique identifier of an effect that has not set its own */
#define kEffectNoUniqueId 0x4E6F4566

    /* Records that pass between host and plug-in only by pointer: neither the host nor the
       effect base classes look inside them, so their layouts are not needed here. */
    typedef struct VstAudioFile VstAudioFile;
    typedef struct VstOfflineTask VstOfflineTask;
    typedef struct VstVariableIo VstVariableIo;
    typedef struct VstPatchChunkInfo VstPatchChunkInfo;
    typedef struct VstFileSelect VstFileSelect;
    typedef struct MidiProgramName MidiProgramName;
    typedef struct MidiProgramCategory MidiProgramCategory;
    typedef struct MidiKeyName MidiKeyName;

    /* The plug-in allocates and fills this record; the host reads the counts and flags and calls
       through the function pointers, passing the record back each time. Only field order and size
       matter here, and the assertions below fix both. */
    struct AEffect
    {
        /* Expected to equal kEffectMagic. */
        VstInt32 magic;
        AEffectDispatcherProc dispatcher;
        AEffectProcessProc process; /* accumulating form from before 2.4 */
        AEffectSetParameterProc setParameter;
        AEffectGetParameterProc getParameter;
        VstInt32 numPrograms;
        VstInt32 numParams;
        VstInt32 numInputs;
        VstInt32 numOutputs;
        VstInt32 flags;
        /* flags ends at byte 60, and this pointer-sized field is aligned up to 64. The four bytes
           of padding in between are part of the asserted layout. */
        VstIntPtr resvd1; /* reserved for the host */
        VstIntPtr resvd2;
        VstInt32 initialDelay;
        VstInt32 realQualities;
        VstInt32 offQualities;
        /* ioRatio ends at 96, exactly where the pointer after it must start, so no padding sits
           between them. */
        float ioRatio;
        void* object; /* the plug-in's own object */
        void* user;   /* free for the host */
        VstInt32 uniqueID;
        VstInt32 version;
        AEffectProcessProc processReplacing;
        AEffectProcessDoubleProc processDoubleReplacing;
        /* processDoubleReplacing ends at 136; 136 + 56 = 192, the asserted size of the whole
           record. */
        char future[56];
    };

    /* Bits tested against AEffect::flags. Bits 6 and 7 have no name here, so a value with them set
       matches none of these. */
    enum VstAEffectFlags
    {
        effFlagsHasEditor = 1 << 0,
        effFlagsHasClip = 1 << 1,
        effFlagsHasVu = 1 << 2,
        effFlagsCanMono = 1 << 3,
        effFlagsCanReplacing = 1 << 4,
        effFlagsProgramChunks = 1 << 5,
        effFlagsIsSynth = 1 << 8,
        effFlagsNoSoundInStop = 1 << 9,
        effFlagsExtIsAsync = 1 << 10,
        effFlagsExtHasBuffer = 1 << 11,
        effFlagsCanDoubleReplacing = 1 << 12
    };

    /* Dispatcher opcodes (host to plug-in): 0 to 24 the core set, 25 to 79 the extensions. */
    enum AEffectOpcodes
    {
        /* Counted up from 0. Deprecated entries stay so the rest keep their numbers: dropping
           effGetVu (9) would move effSetSampleRate from 10 to 9 and effGetChunk off its asserted
           23. */
        effOpen = 0,
        effClose,
        effSetProgram,
        effGetProgram,
        effSetProgramName,
        effGetProgramName,
        effGetParamLabel,
        effGetParamDisplay,
        effGetParamName,
        effGetVu, /* deprecated */
        effSetSampleRate,
        effSetBlockSize,
        effMainsChanged,
        effEditGetRect,
        effEditOpen,
        effEditClose,
        effEditDraw,  /* deprecated */
        effEditMouse, /* deprecated */
        effEditKey,   /* deprecated */
        effEditIdle,
        effEditTop,   /* deprecated */
        effEditSleep, /* deprecated */
        effIdentify,  /* deprecated */
        effGetChunk,
        effSetChunk,

        /* Counting from effSetChunk would give 25 anyway. The explicit value keeps the extension
           set at 25 even if an entry above is changed. */
        effProcessEvents = 25,
        effCanBeAutomated,
        effString2Parameter,
        effGetNumProgramCategories, /* deprecated */
        effGetProgramNameIndexed,
        effCopyProgram,   /* deprecated */
        effConnectInput,  /* deprecated */
        effConnectOutput, /* deprecated */
        effGetInputProperties,
        effGetOutputProperties,
        effGetPlugCategory,
        effGetCurrentPosition,   /* deprecated */
        effGetDestinationBuffer, /* deprecated */
        effOfflineNotify,
        effOfflinePrepare,
        effOfflineRun,
        effProcessVarIo,
        effSetSpeakerArrangement,
        effSetBlockSizeAndSampleRate, /* deprecated */
        effSetBypass,
        effGetEffectName,
        effGetErrorText, /* deprecated */
        effGetVendorString,
        effGetProductString,
        effGetVendorVersion,
        effVendorSpecific,
        effCanDo,
        effGetTailSize,
        effIdle,            /* deprecated */
        effGetIcon,         /* deprecated */
        effSetViewPosition, /* deprecated */
        effGetParameterProperties,
        effKeysRequired, /* deprecated */
        effGetVstVersion,
        effEditKeyDown,
        effEditKeyUp,
        effSetEditKnobMode,
        effGetMidiProgramName,
        effGetCurrentMidiProgram,
        effGetMidiProgramCategory,
        effHasMidiProgramsChanged,
        effGetMidiKeyName,
        effBeginSetProgram,
        effEndSetProgram,
        effGetSpeakerArrangement,
        effShellGetNextPlugin,
        effStartProcess,
        effStopProcess,
        effSetTotalSampleToProcess,
        effSetPanLaw,
        effBeginLoadBank,
        effBeginLoadProgram,
        effSetProcessPrecision,
        effGetNumMidiInputChannels,
        effGetNumMidiOutputChannels
    };

    /* Host callback requests (plug-in to host). */
    enum AudioMasterOpcodes
    {
        /* Counted from 0, with one gap below. */
        audioMasterAutomate = 0,
        audioMasterVersion,
        audioMasterCurrentId,
        audioMasterIdle,
        audioMasterPinConnected, /* deprecated */
        /* The explicit 6 skips the value 5. Without it, this entry and every one after it would
           sit one lower, putting audioMasterProcessEvents at 7 instead of the asserted 8. */
        audioMasterWantMidi = 6, /* deprecated */
        audioMasterGetTime,
        audioMasterProcessEvents,
        audioMasterSetTime,                     /* deprecated */
        audioMasterTempoAt,                     /* deprecated */
        audioMasterGetNumAutomatableParameters, /* deprecated */
        audioMasterGetParameterQuantization,    /* deprecated */
        audioMasterIOChanged,
        audioMasterNeedIdle, /* deprecated */
        audioMasterSizeWindow,
        audioMasterGetSampleRate,
        audioMasterGetBlockSize,
        audioMasterGetInputLatency,
        audioMasterGetOutputLatency,
        audioMasterGetPreviousPlug,         /* deprecated */
        audioMasterGetNextPlug,             /* deprecated */
        audioMasterWillReplaceOrAccumulate, /* deprecated */
        audioMasterGetCurrentProcessLevel,
        audioMasterGetAutomationState,
        audioMasterOfflineStart,
        audioMasterOfflineRead,
        audioMasterOfflineWrite,
        audioMasterOfflineGetCurrentPass,
        audioMasterOfflineGetCurrentMetaPass,
        audioMasterSetOutputSampleRate,         /* deprecated */
        audioMasterGetOutputSpeakerArrangement, /* deprecated */
        audioMasterGetVendorString,
        audioMasterGetProductString,
        audioMasterGetVendorVersion,
        audioMasterVendorSpecific,
        audioMasterSetIcon, /* deprecated */
        audioMasterCanDo,
        audioMasterGetLanguage,
        audioMasterOpenWindow,  /* deprecated */
        audioMasterCloseWindow, /* deprecated */
        audioMasterGetDirectory,
        audioMasterUpdateDisplay,
        audioMasterBeginEdit,
        audioMasterEndEdit,
        audioMasterOpenFileSelector,
        audioMasterCloseFileSelector,
        audioMasterEditFile,                  /* deprecated */
        audioMasterGetChunkFile,              /* deprecated */
        audioMasterGetInputSpeakerArrangement /* deprecated */
    };

    /* Agreed buffer sizes. The property records below use kVstMaxLabelLen and kVstMaxShortLabelLen
       as their array bounds, so changing either changes those record sizes. */
    enum VstStringLengths
    {
        kVstMaxProgNameLen = 24,
        kVstMaxParamStrLen = 8,
        kVstMaxVendorStrLen = 64,
        kVstMaxProductStrLen = 64,
        kVstMaxEffectNameLen = 32,
        kVstMaxNameLen = 64,
        kVstMaxLabelLen = 64,
        kVstMaxShortLabelLen = 8,
        kVstMaxCategLabelLen = 24,
        kVstMaxFileNameLen = 100
    };

    /* Counted from 0; kPlugCategShell lands at 10 and kPlugCategGenerator at 11. */
    enum VstPlugCategory
    {
        kPlugCategUnknown = 0,
        kPlugCategEffect,
        kPlugCategSynth,
        kPlugCategAnalysis,
        kPlugCategMastering,
        kPlugCategSpacializer,
        kPlugCategRoomFx,
        kPlugSurroundFx,
        kPlugCategRestoration,
        kPlugCategOfflineProcess,
        kPlugCategShell,
        kPlugCategGenerator
    };

    /* Counted from 0, with 0 meaning the level is not known. */
    enum VstProcessLevels
    {
        kVstProcessLevelUnknown = 0,
        kVstProcessLevelUser,
        kVstProcessLevelRealtime,
        kVstProcessLevelPrefetch,
        kVstProcessLevelOffline
    };

    enum VstAutomationStates
    {
        kVstAutomationUnsupported = 0,
        kVstAutomationOff,
        kVstAutomationRead,
        kVstAutomationWrite,
        kVstAutomationReadWrite
    };

    enum VstHostLanguage
    {
        /* The only language named here, and it starts at 1, not 0. */
        kVstLangEnglish = 1
    };

    /* 0 selects 32-bit samples and 1 selects 64-bit, matching the float and double processing
       pointers in AEffect. */
    enum VstProcessPrecision
    {
        kVstProcessPrecision32 = 0,
        kVstProcessPrecision64
    };

/* The version a 2.4 host answers to audioMasterVersion and a 2.4 plug-in to effGetVstVersion. */
#define kVstVersion 2400

    /* Events */
    enum VstEventTypes
    {
        /* The value of a VstEvent's type field tells the reader which record it points to: 1 for
           VstMidiEvent, 6 for VstMidiSysexEvent. */
        kVstMidiType = 1,
        kVstSysExType = 6
    };

    enum VstMidiEventFlags
    {
        kVstMidiEventIsRealtime = 1
    };

    /* The common header: four 32-bit fields (16 bytes) plus 16 data bytes make 32. byteSize leaves
       out the first two fields, so a 32-byte event reports 32 - 8 = 24. */
    typedef struct VstEvent
    {
        VstInt32 type;
        VstInt32 byteSize; /* size of the event after these first two fields */
        VstInt32 deltaFrames;
        VstInt32 flags;
        char data[16];
    } VstEvent;

    /* Also 32 bytes, so a MIDI event fills the same space as the generic header: six 32-bit fields
       end at 24, then the four midiData bytes and four single bytes end at 32. */
    typedef struct VstMidiEvent
    {
        VstInt32 type;
        VstInt32 byteSize;
        VstInt32 deltaFrames;
        VstInt32 flags;
        VstInt32 noteLength;
        VstInt32 noteOffset;
        char midiData[4]; /* status, data 1, data 2, unused */
        char detune;
        char noteOffVelocity;
        char reserved1;
        char reserved2;
    } VstMidiEvent;

    /* dumpBytes ends at 20, and resvd1 is aligned up to 24. sysexDump points to dumpBytes bytes
       held outside the record, which ends at 48. */
    typedef struct VstMidiSysexEvent
    {
        VstInt32 type;
        VstInt32 byteSize;
        VstInt32 deltaFrames;
        VstInt32 flags;
        VstInt32 dumpBytes;
        VstIntPtr resvd1;
        char* sysexDump;
        VstIntPtr resvd2;
    } VstMidiSysexEvent;

    /* A block of events: numEvents pointers follow the header (the array is declared with two). */
    typedef struct VstEvents
    {
        /* numEvents is 4 bytes and is padded to 8 before reserved. */
        VstInt32 numEvents;
        VstIntPtr reserved;
        /* A block for five events needs 16 + 5 × 8 = 56 bytes, although sizeof gives only 32. Such
           a block must be allocated at its real size, and numEvents bounds the reads. */
        VstEvent* events[2];
    } VstEvents;

    /* Time information (audioMasterGetTime) */
    enum VstTimeInfoFlags
    {
        /* A field of VstTimeInfo is meaningful only when the bit naming it is set. For example,
           0x602 = playing (0x2) + ppqPos valid (0x200) + tempo valid (0x400). Bits 4 and 5 are not
           named. */
        kVstTransportChanged = 1,
        kVstTransportPlaying = 1 << 1,
        kVstTransportCycleActive = 1 << 2,
        kVstTransportRecording = 1 << 3,
        kVstAutomationWriting = 1 << 6,
        kVstAutomationReading = 1 << 7,
        kVstNanosValid = 1 << 8,
        kVstPpqPosValid = 1 << 9,
        kVstTempoValid = 1 << 10,
        kVstBarsValid = 1 << 11,
        kVstCyclePosValid = 1 << 12,
        kVstTimeSigValid = 1 << 13,
        kVstSmpteValid = 1 << 14,
        kVstClockValid = 1 << 15
    };

    /* Eight doubles fill bytes 0 to 64, so tempo, the fifth, sits at 32 and timeSigNumerator at
       64. Six 32-bit fields then end at 88. */
    typedef struct VstTimeInfo
    {
        double samplePos;
        double sampleRate;
        double nanoSeconds;
        double ppqPos;
        double tempo;
        double barStartPos;
        double cycleStartPos;
        double cycleEndPos;
        VstInt32 timeSigNumerator;
        VstInt32 timeSigDenominator;
        VstInt32 smpteOffset;
        VstInt32 smpteFrameRate;
        VstInt32 samplesToNextClock;
        VstInt32 flags;
    } VstTimeInfo;

    /* Editor rectangle (effEditGetRect), in pixels */
    typedef struct ERect
    {
        /* Edges rather than a position and a size, each a 16-bit pixel value: the width is right -
           left and the height is bottom - top, so left 0 and right 640 give 640. */
        int16_t top;
        int16_t left;
        int16_t bottom;
        int16_t right;
    } ERect;

    /* Key code of effEditKeyDown / effEditKeyUp */
    typedef struct VstKeyCode
    {
        /* 4 + 1 + 1 = 6 bytes, padded to 8 for the 32-bit field's alignment. */
        VstInt32 character;
        unsigned char virt;
        unsigned char modifier;
    } VstKeyCode;

    /* Pin properties (effGetInputProperties / effGetOutputProperties) */
    enum VstPinPropertiesFlags
    {
        kVstPinIsActive = 1,
        kVstPinIsStereo = 1 << 1,
        kVstPinUseSpeaker = 1 << 2
    };

    /* 64 + 4 + 4 + 8 + 48 = 128 bytes, as asserted below. */
    typedef struct VstPinProperties
    {
        char label[kVstMaxLabelLen];
        VstInt32 flags;
        VstInt32 arrangementType;
        char shortLabel[kVstMaxShortLabelLen];
        char future[48];
    } VstPinProperties;

    /* Parameter properties (effGetParameterProperties) */
    enum VstParameterFlags
    {
        /* Each bit marks the optional fields it names as holding a value; fields whose bit is
           clear are not meant to be read. */
        kVstParameterIsSwitch = 1,
        kVstParameterUsesIntegerMinMax = 1 << 1,
        kVstParameterUsesFloatStep = 1 << 2,
        kVstParameterUsesIntStep = 1 << 3,
        kVstParameterSupportsDisplayIndex = 1 << 4,
        kVstParameterSupportsDisplayCategory = 1 << 5,
        kVstParameterCanRamp = 1 << 6
    };

    /* Three floats (12) plus the 64-byte label put flags at 76. Four more 32-bit fields reach 96,
       shortLabel puts displayIndex at 104, four 16-bit fields reach 112, and categoryLabel and
       future end at 152. */
    typedef struct VstParameterProperties
    {
        float stepFloat;
        float smallStepFloat;
        float largeStepFloat;
        char label[kVstMaxLabelLen];
        VstInt32 flags;
        VstInt32 minInteger;
        VstInt32 maxInteger;
        VstInt32 stepInteger;
        VstInt32 largeStepInteger;
        char shortLabel[kVstMaxShortLabelLen];
        int16_t displayIndex;
        int16_t category;
        int16_t numParametersInCategory;
        int16_t reserved;
        char categoryLabel[kVstMaxCategLabelLen];
        char future[16];
    } VstParameterProperties;

    /* Speaker arrangements (effSetSpeakerArrangement / effGetSpeakerArrangement) */
    enum VstSpeakerArrangementType
    {
        /* Negative values for the user-defined and empty arrangements, 0 for mono and 1 for
           stereo; no other arrangements are named here. */
        kSpeakerArrUserDefined = -2,
        kSpeakerArrEmpty = -1,
        kSpeakerArrMono = 0,
        kSpeakerArrStereo = 1
    };

    /* Four floats (16) + name (64) + type (4) + future (28) = 112 bytes. */
    typedef struct VstSpeakerProperties
    {
        float azimuth;
        float elevation;
        float radius;
        float reserved;
        char name[kVstMaxNameLen];
        VstInt32 type;
        char future[28];
    } VstSpeakerProperties;

    typedef struct VstSpeakerArrangement
    {
        VstInt32 type;
        VstInt32 numChannels;
        /* As with VstEvents, more than eight channels need an allocation of 8 + 112 × numChannels
           bytes. */
        VstSpeakerProperties speakers[8]; /* as many entries as numChannels; declared with eight */
    } VstSpeakerArrangement;

#ifdef __cplusplus
} /* extern "C" */
/* The same checks compile as static_assert in C++ and as _Static_assert in C, so the C build needs
   C11 or later. */
#define VST2_ABI_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VST2_ABI_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#include <stddef.h>

/* The layouts other binaries rely on, as laid out on x86-64. */
VST2_ABI_ASSERT(sizeof(void*) == 8, "the layouts below are those of a 64-bit process");
/* magic is 4 bytes, and the pointer after it is aligned up to 8. Every later offset follows from
   the sizes and alignments of the fields before it. */
VST2_ABI_ASSERT(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, process) == 16, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, setParameter) == 24, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, getParameter) == 32, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, numParams) == 44, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, numInputs) == 48, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, numOutputs) == 52, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, flags) == 56, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, resvd1) == 64, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, resvd2) == 72, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, realQualities) == 84, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, offQualities) == 88, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, ioRatio) == 92, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, object) == 96, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, user) == 104, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, version) == 116, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, processDoubleReplacing) == 128, "AEffect layout");
VST2_ABI_ASSERT(offsetof(AEffect, future) == 136, "AEffect layout");
/* 136 + 56 = 192, the size other binaries allocate or read for the record. */
VST2_ABI_ASSERT(sizeof(AEffect) == 192, "AEffect size");

/* Both at 32 bytes, so a pointer in VstEvents can be read through the generic header before its
   type is checked. */
VST2_ABI_ASSERT(sizeof(VstEvent) == 32, "VstEvent size");
VST2_ABI_ASSERT(sizeof(VstMidiEvent) == 32, "VstMidiEvent size");
VST2_ABI_ASSERT(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
VST2_ABI_ASSERT(offsetof(VstMidiEvent, detune) == 28, "VstMidiEvent layout");
VST2_ABI_ASSERT(offsetof(VstMidiSysexEvent, dumpBytes) == 16, "VstMidiSysexEvent layout");
VST2_ABI_ASSERT(offsetof(VstMidiSysexEvent, resvd1) == 24, "VstMidiSysexEvent layout");
VST2_ABI_ASSERT(offsetof(VstMidiSysexEvent, sysexDump) == 32, "VstMidiSysexEvent layout");
VST2_ABI_ASSERT(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent size");
/* events starts at 16, after numEvents, its padding and reserved, which sets the 16 + 8 ×
   numEvents size of a block. */
VST2_ABI_ASSERT(offsetof(VstEvents, reserved) == 8, "VstEvents layout");
VST2_ABI_ASSERT(offsetof(VstEvents, events) == 16, "VstEvents layout");

/* tempo at 32 is the fifth double; flags at 84 is the last of the six 32-bit fields after byte 64. */
VST2_ABI_ASSERT(offsetof(VstTimeInfo, tempo) == 32, "VstTimeInfo layout");
VST2_ABI_ASSERT(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
VST2_ABI_ASSERT(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
VST2_ABI_ASSERT(sizeof(VstTimeInfo) == 88, "VstTimeInfo size");

/* Four 16-bit edges make 8 bytes, with no padding. */
VST2_ABI_ASSERT(sizeof(ERect) == 8, "ERect size");
VST2_ABI_ASSERT(sizeof(VstKeyCode) == 8, "VstKeyCode size");
VST2_ABI_ASSERT(sizeof(VstPinProperties) == 128, "VstPinProperties size");
VST2_ABI_ASSERT(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties layout");
VST2_ABI_ASSERT(offsetof(VstParameterProperties, displayIndex) == 104, "VstParameterProperties layout");
VST2_ABI_ASSERT(sizeof(VstParameterProperties) == 152, "VstParameterProperties size");
VST2_ABI_ASSERT(sizeof(VstSpeakerProperties) == 112, "VstSpeakerProperties size");
/* 8 for type and numChannels, plus eight 112-byte speaker records, is 904 bytes. */
VST2_ABI_ASSERT(sizeof(VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement size");

/* Published values that the enumerations above must reproduce. */
VST2_ABI_ASSERT(effGetChunk == 23 && effSetChunk == 24, "core opcodes");
/* Spot checks along the counted extension opcodes: a missing or extra entry above any of these
   values moves it and fails here. */
VST2_ABI_ASSERT(effGetPlugCategory == 35 && effSetBypass == 44 && effGetEffectName == 45,
                "extension opcodes");
VST2_ABI_ASSERT(effGetVendorString == 47 && effCanDo == 51 && effGetTailSize == 52, "extension opcodes");
VST2_ABI_ASSERT(effGetVstVersion == 58 && effShellGetNextPlugin == 70, "extension opcodes");
VST2_ABI_ASSERT(effGetNumMidiOutputChannels == 79, "extension opcodes");
/* 8 holds only if the skip of 5 above is kept; 13 and 15 then follow by counting. */
VST2_ABI_ASSERT(audioMasterProcessEvents == 8 && audioMasterIOChanged == 13, "host requests");
VST2_ABI_ASSERT(audioMasterSizeWindow == 15 && audioMasterGetCurrentProcessLevel == 23, "host requests");
VST2_ABI_ASSERT(audioMasterGetVendorString == 32 && audioMasterCanDo == 37, "host requests");
VST2_ABI_ASSERT(audioMasterGetDirectory == 41 && audioMasterEndEdit == 44, "host requests");
/* The last host request, 49. It confirms that no entry between 44 and here was added or lost. */
VST2_ABI_ASSERT(audioMasterGetInputSpeakerArrangement == 49, "host requests");

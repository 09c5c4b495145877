/*
 * Vektari-QX2: our own declarations of the VST 2.4 plug-in binary interface,
 * part 1 of 2 (the plug-in record, its procedures, flags and the dispatcher
 * and basic host opcodes).
 *
 * Written from the interface's documented binary facts; x86-64 layout.
 * The plug-in framework includes this file inside a namespace of its own, so
 * it includes no system header and uses only the compiler's built-in types.
 * Kept off every default include path: only the plug-in target sees it.
 */
#pragma once

#define kVstVersion 2400

typedef __INT32_TYPE__ vst_int32_t;
typedef __INT16_TYPE__ vst_int16_t;
typedef __INTPTR_TYPE__ vst_intptr_t;

/* 'a','b','c','d' with the first character in the most significant byte. */
#define VK_VST_FOURCC(a, b, c, d)                                                                                      \
    ((__INT32_TYPE__)(((unsigned)(a) << 24) | ((unsigned)(b) << 16) | ((unsigned)(c) << 8) | (unsigned)(d)))

#define kEffectMagic VK_VST_FOURCC('V', 's', 't', 'P')

struct AEffect;

typedef vst_intptr_t (*audioMasterCallback)(AEffect* effect, vst_int32_t opcode, vst_int32_t index, vst_intptr_t value,
                                            void* ptr, float opt);
typedef vst_intptr_t (*AEffectDispatcherProc)(AEffect* effect, vst_int32_t opcode, vst_int32_t index,
                                              vst_intptr_t value, void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, vst_int32_t frames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, vst_int32_t frames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, vst_int32_t index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, vst_int32_t index);

/* The plug-in record that the entry point returns (192 bytes). */
struct AEffect {
    vst_int32_t magic; /* kEffectMagic */
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; /* old accumulating form, unused */
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    vst_int32_t numPrograms;
    vst_int32_t numParams;
    vst_int32_t numInputs;
    vst_int32_t numOutputs;
    vst_int32_t flags;
    vst_intptr_t resvd1; /* the host's */
    vst_intptr_t resvd2; /* the host's */
    vst_int32_t initialDelay;
    vst_int32_t realQualities; /* unused */
    vst_int32_t offQualities; /* unused */
    float ioRatio; /* unused */
    void* object; /* the plug-in's own pointer */
    void* user; /* the host's pointer */
    vst_int32_t uniqueID;
    vst_int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags {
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

/* Dispatcher opcodes (host to plug-in), numbered in order from 0. */
enum AEffectOpcodes {
    effOpen = 0,
    effClose,
    effSetProgram,
    effGetProgram,
    effSetProgramName,
    effGetProgramName,
    effGetParamLabel,
    effGetParamDisplay,
    effGetParamName,
    effGetVu,
    effSetSampleRate, /* 10: rate in opt */
    effSetBlockSize, /* size in value */
    effMainsChanged, /* value 0 or 1 */
    effEditGetRect, /* ptr is ERect** */
    effEditOpen, /* ptr is the parent window */
    effEditClose,
    effEditDraw,
    effEditMouse,
    effEditKey,
    effEditIdle,
    effEditTop, /* 20 */
    effEditSleep,
    effIdentify,
    effGetChunk, /* index 0 bank, 1 program; *(void**)ptr = data; returns size */
    effSetChunk, /* value = size, ptr = data */
    effProcessEvents, /* ptr is VstEvents* */
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram, /* 30 */
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun, /* 40 */
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific, /* 50 */
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp, /* 60 */
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin, /* 70 */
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

/* The first host callback opcodes (plug-in to host); the rest are in
   aeffectx.h. */
enum AudioMasterOpcodes {
    audioMasterAutomate = 0, /* index, opt = value */
    audioMasterVersion = 1, /* 2400; 0 means no VST host */
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4
};

/* Lengths of strings without their terminating zero. */
enum VstStringConstants {
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

/* Layout checks (x86-64). */
static_assert(sizeof(vst_int32_t) == 4 && sizeof(vst_int16_t) == 2 && sizeof(vst_intptr_t) == 8,
              "built-in integer widths");
static_assert(kEffectMagic == 0x56737450, "'VstP'");
static_assert(sizeof(AEffect) == 192, "AEffect size");
static_assert(__builtin_offsetof(AEffect, magic) == 0, "AEffect::magic");
static_assert(__builtin_offsetof(AEffect, dispatcher) == 8, "AEffect::dispatcher");
static_assert(__builtin_offsetof(AEffect, process) == 16, "AEffect::process");
static_assert(__builtin_offsetof(AEffect, setParameter) == 24, "AEffect::setParameter");
static_assert(__builtin_offsetof(AEffect, getParameter) == 32, "AEffect::getParameter");
static_assert(__builtin_offsetof(AEffect, numPrograms) == 40, "AEffect::numPrograms");
static_assert(__builtin_offsetof(AEffect, numParams) == 44, "AEffect::numParams");
static_assert(__builtin_offsetof(AEffect, numInputs) == 48, "AEffect::numInputs");
static_assert(__builtin_offsetof(AEffect, numOutputs) == 52, "AEffect::numOutputs");
static_assert(__builtin_offsetof(AEffect, flags) == 56, "AEffect::flags");
static_assert(__builtin_offsetof(AEffect, resvd1) == 64, "AEffect::resvd1");
static_assert(__builtin_offsetof(AEffect, resvd2) == 72, "AEffect::resvd2");
static_assert(__builtin_offsetof(AEffect, initialDelay) == 80, "AEffect::initialDelay");
static_assert(__builtin_offsetof(AEffect, realQualities) == 84, "AEffect::realQualities");
static_assert(__builtin_offsetof(AEffect, offQualities) == 88, "AEffect::offQualities");
static_assert(__builtin_offsetof(AEffect, ioRatio) == 92, "AEffect::ioRatio");
static_assert(__builtin_offsetof(AEffect, object) == 96, "AEffect::object");
static_assert(__builtin_offsetof(AEffect, user) == 104, "AEffect::user");
static_assert(__builtin_offsetof(AEffect, uniqueID) == 112, "AEffect::uniqueID");
static_assert(__builtin_offsetof(AEffect, version) == 116, "AEffect::version");
static_assert(__builtin_offsetof(AEffect, processReplacing) == 120, "AEffect::processReplacing");
static_assert(__builtin_offsetof(AEffect, processDoubleReplacing) == 128, "AEffect::processDoubleReplacing");
static_assert(__builtin_offsetof(AEffect, future) == 136, "AEffect::future");
static_assert(effFlagsIsSynth == 256 && effFlagsNoSoundInStop == 512 && effFlagsCanDoubleReplacing == 4096,
              "flag values");
static_assert(effEditGetRect == 13 && effGetChunk == 23 && effProcessEvents == 25 && effVendorSpecific == 50
                  && effGetVstVersion == 58 && effEditKeyDown == 59 && effEditKeyUp == 60
                  && effSetProcessPrecision == 77 && effGetNumMidiOutputChannels == 79,
              "dispatcher opcode numbering");

/*
 * Vektari-QX2: our own declarations of the VST 2.4 plug-in binary interface,
 * part 2 of 2 (events, time info, pins, speakers, parameter properties,
 * categories and the further host opcodes).
 *
 * Written from the interface's documented binary facts; x86-64 layout. No
 * system headers: see aeffect.h.
 */
#pragma once

#include "aeffect.h"

/* Host callback opcodes (plug-in to host). */
enum AudioMasterOpcodesX {
    /* Codes 0 to 4 are in AudioMasterOpcodes and 5 has no name, so the run starts at 6. The host
       sees only the integer handed to audioMasterCallback, so a renumbered entry would ask it for
       something else. */
    audioMasterWantMidi = 6,
    /* The wanted flags are VstTimeInfoFlags bits: position and tempo are kVstPpqPosValid |
       kVstTempoValid = 512 + 1024 = 1536. The host may not supply all that was asked for, so test
       the answer for 0 and then its own flags before reading a field. */
    audioMasterGetTime = 7, /* value = wanted flags; answers VstTimeInfo* or 0 */
    audioMasterProcessEvents = 8,
    audioMasterSetTime = 9,
    audioMasterTempoAt = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization = 12,
    /* The host reads numInputs, numOutputs and initialDelay from the AEffect again, so the new
       values must be in the record before the call. */
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15, /* index = width, value = height */
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,
    audioMasterGetNextPlug = 21,
    audioMasterWillReplaceOrAccumulate = 22,
    /* Answers 0 for unknown, 1 for the user interface thread, 2 for the audio thread, 3 for
       prefetch and 4 for offline rendering. */
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,
    audioMasterCloseWindow = 40,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    /* index is the parameter. A gesture is this call, its audioMasterAutomate calls, then
       audioMasterEndEdit with the same index; without the end, a host can go on treating the
       control as held. */
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,
    audioMasterGetChunkFile = 48,
    audioMasterGetInputSpeakerArrangement = 49
};

/* ---- Events ------------------------------------------------------------ */

enum VstEventTypes { kVstMidiType = 1, kVstSysExType = 6 };

/* Set in VstMidiEvent::flags for an event played live, as opposed to one played back from a track. */
enum VstMidiEventFlags { kVstMidiEventIsRealtime = 1 << 0 };

/* Common head of every event record. */
struct VstEvent {
    /* Decides which record the pointer really refers to, so check it before casting: kVstMidiType
       means VstMidiEvent, kVstSysExType means VstMidiSysexEvent. */
    vst_int32_t type;
    vst_int32_t byteSize;
    /* Offset in sample frames from the start of the block: 0 is its first frame, and 511 the last
       of a block of 512. */
    vst_int32_t deltaFrames;
    vst_int32_t flags;
};

/* The list handed to effProcessEvents; `events` really holds numEvents
   pointers. */
struct VstEvents {
    /* Four bytes of padding follow, because the pointer-sized reserved has to start at 8. */
    vst_int32_t numEvents;
    vst_intptr_t reserved;
    /* The bound of 2 only shapes the declaration. A list of 5 needs 16 + 5 * 8 = 56 bytes while
       sizeof(VstEvents) is 32, so allocate and loop by numEvents. */
    VstEvent* events[2];
};

/* The first four fields repeat VstEvent at the same offsets, which is what lets a reader look at
   type through a VstEvent pointer before it casts. */
struct VstMidiEvent {
    vst_int32_t type; /* kVstMidiType */
    vst_int32_t byteSize;
    vst_int32_t deltaFrames;
    vst_int32_t flags;
    /* In sample frames, like noteOffset; 0 when the length is not known. */
    vst_int32_t noteLength;
    vst_int32_t noteOffset;
    /* The status byte comes first. Plain char is normally signed on x86-64, so convert to unsigned
       before comparing: a note-on status of 0x90 otherwise reads as -112. */
    char midiData[4];
    /* Fine tuning in cents, from -64 to 63. */
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    vst_int32_t type; /* kVstSysExType */
    vst_int32_t byteSize;
    vst_int32_t deltaFrames;
    vst_int32_t flags;
    /* Length in bytes of the data at sysexDump. This field ends at 20, and four bytes of padding
       bring resvd1 to 24. */
    vst_int32_t dumpBytes;
    vst_intptr_t resvd1;
    /* The data lies outside the record, so copying the record copies just this pointer. A receiver
       that needs the bytes after the call has to copy them too. */
    char* sysexDump;
    vst_intptr_t resvd2;
};

/* ---- Time info --------------------------------------------------------- */

enum VstTimeInfoFlags {
    /* Bits 0 to 3, 6 and 7 report the state of the transport and of automation. Bits 4 and 5 have
       no name, hence the jump from 8 to 64. */
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    /* From here on a bit says that fields of VstTimeInfo hold data: kVstCyclePosValid covers both
       cycle positions, kVstTimeSigValid both signature fields, kVstSmpteValid the offset and the
       frame rate. samplePos and sampleRate have no such bit. */
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15
};

enum VstSmpteFrameRate {
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    /* The d before fps marks drop-frame counting. */
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    /* Codes 8 and 9 have no name, so the value must stay written out: counting on from
       kVstSmpteFilm35mm would give 8. */
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13
};

/* 88 bytes: nothing past the last field is read. */
struct VstTimeInfo {
    /* In sample frames: 96000 at a sampleRate of 48000 is 2 seconds. */
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    /* In quarter notes, as are barStartPos and the cycle positions. In 3/4, position 7.5 with
       barStartPos 6 is 1.5 quarters into the bar. */
    double ppqPos;
    /* Quarter notes per minute: at 120 and 48000 Hz a quarter lasts 48000 * 60 / 120 = 24000
       samples. */
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    vst_int32_t timeSigNumerator;
    vst_int32_t timeSigDenominator;
    /* In 1/80 of a frame, so 40 is half a frame. */
    vst_int32_t smpteOffset;
    vst_int32_t smpteFrameRate;
    /* Distance in samples to the nearest MIDI clock, of which there are 24 to the quarter;
       negative when that clock has already passed. */
    vst_int32_t samplesToNextClock;
    vst_int32_t flags;
};

/* ---- Editor ------------------------------------------------------------ */

struct ERect {
    /* The order is top, left, bottom, right, so an editor 900 wide and 600 high is {0, 0, 600,
       900}. effEditGetRect hands out a pointer to this record, so it must outlive that call. */
    vst_int16_t top;
    vst_int16_t left;
    vst_int16_t bottom;
    vst_int16_t right;
};

/* ---- Pins and speakers ------------------------------------------------- */

enum VstLabelConstants { kVstMaxLabelLen = 64, kVstMaxShortLabelLen = 8, kVstMaxCategLabelLen = 24 };

/* kVstPinIsStereo marks the first pin of a stereo pair; kVstPinUseSpeaker says that
   arrangementType is valid. */
enum VstPinPropertiesFlags { kVstPinIsActive = 1 << 0, kVstPinIsStereo = 1 << 1, kVstPinUseSpeaker = 1 << 2 };

struct VstPinProperties {
    /* The constant is the size of the whole array, so a zero-terminated label has at most 63
       characters, and shortLabel at most 7. */
    char label[kVstMaxLabelLen];
    vst_int32_t flags;
    vst_int32_t arrangementType; /* a speaker arrangement code */
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstSpeakerArrangementType {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    /* The codes count up by one from here, so the position of a name is its value: inserting or
       moving one changes what the other side understands. */
    kSpeakerArrMono = 0,
    kSpeakerArrStereo,
    kSpeakerArrStereoSurround,
    kSpeakerArrStereoCenter,
    kSpeakerArrStereoSide,
    kSpeakerArrStereoCLfe,
    kSpeakerArr30Cine,
    kSpeakerArr30Music,
    kSpeakerArr31Cine,
    kSpeakerArr31Music,
    kSpeakerArr40Cine,
    kSpeakerArr40Music,
    kSpeakerArr41Cine,
    kSpeakerArr41Music,
    kSpeakerArr50,
    kSpeakerArr51,
    kSpeakerArr60Cine,
    kSpeakerArr60Music,
    kSpeakerArr61Cine,
    kSpeakerArr61Music,
    kSpeakerArr70Cine,
    kSpeakerArr70Music,
    kSpeakerArr71Cine,
    kSpeakerArr71Music,
    kSpeakerArr80Cine,
    kSpeakerArr80Music,
    kSpeakerArr81Cine,
    kSpeakerArr81Music,
    kSpeakerArr102
};

/* Places a single speaker, where VstSpeakerArrangementType names a whole layout. Both travel as
   vst_int32_t, so the compiler does not catch a mix-up: 1 is kSpeakerL here and kSpeakerArrStereo
   there. */
enum VstSpeakerType {
    kSpeakerL = 1,
    kSpeakerR = 2,
    kSpeakerC = 3,
    kSpeakerLfe = 4,
    kSpeakerLs = 5,
    kSpeakerRs = 6,
    kSpeakerLc = 7,
    kSpeakerRc = 8,
    kSpeakerS = 9,
    kSpeakerSl = 10,
    kSpeakerSr = 11,
    kSpeakerTm = 12,
    kSpeakerTfl = 13,
    kSpeakerTfc = 14,
    kSpeakerTfr = 15,
    kSpeakerTrl = 16,
    kSpeakerTrc = 17,
    kSpeakerTrr = 18,
    kSpeakerLfe2 = 19
};

struct VstSpeakerProperties {
    /* Azimuth and elevation are in radians, radius in metres. */
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxLabelLen];
    vst_int32_t type; /* a speaker type code */
    char future[28];
};

/* Eight entries are declared, but kSpeakerArr102 has twelve channels. A record for such a layout
   has to be allocated larger than sizeof, at 8 + 12 * 112 = 1352 bytes. */
struct VstSpeakerArrangement {
    vst_int32_t type; /* a speaker arrangement code */
    vst_int32_t numChannels;
    VstSpeakerProperties speakers[8];
};

/* ---- Parameters -------------------------------------------------------- */

struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    /* Says which groups the plug-in has filled in, such as float steps, integer range or category;
       a group whose bit is clear must not be read. */
    vst_int32_t flags;
    vst_int32_t minInteger;
    vst_int32_t maxInteger;
    vst_int32_t stepInteger;
    vst_int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    vst_int16_t displayIndex;
    /* 0 means no category; otherwise the group's number, counted from 1. */
    vst_int16_t category;
    vst_int16_t numParametersInCategory;
    vst_int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

/* ---- Categories, precision --------------------------------------------- */

enum VstPlugCategory {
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
    kPlugCategGenerator,
    /* One past the last category, so a bound for range checks and not an answer to
       effGetPlugCategory. */
    kPlugCategMaxCount
};

/* Passed in value with effSetProcessPrecision: 32 bits go with processReplacing, 64 with
   processDoubleReplacing. */
enum VstProcessPrecision { kVstProcessPrecision32 = 0, kVstProcessPrecision64 = 1 };

/* ---- Layout checks (x86-64) -------------------------------------------- */

static_assert(sizeof(VstEvent) == 16, "VstEvent size");
/* Offsets are checked as well as sizes, because swapping two fields of equal width leaves the size
   unchanged while the other side reads the wrong one. */
static_assert(__builtin_offsetof(VstEvent, type) == 0, "VstEvent::type");
static_assert(__builtin_offsetof(VstEvent, byteSize) == 4, "VstEvent::byteSize");
static_assert(__builtin_offsetof(VstEvent, deltaFrames) == 8, "VstEvent::deltaFrames");
static_assert(__builtin_offsetof(VstEvent, flags) == 12, "VstEvent::flags");

/* Only offsets are checked, since sizeof counts two pointers whatever the list holds. */
static_assert(__builtin_offsetof(VstEvents, numEvents) == 0, "VstEvents::numEvents");
static_assert(__builtin_offsetof(VstEvents, reserved) == 8, "VstEvents::reserved");
static_assert(__builtin_offsetof(VstEvents, events) == 16, "VstEvents::events");

static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent size");
static_assert(__builtin_offsetof(VstMidiEvent, type) == 0, "VstMidiEvent::type");
static_assert(__builtin_offsetof(VstMidiEvent, byteSize) == 4, "VstMidiEvent::byteSize");
static_assert(__builtin_offsetof(VstMidiEvent, deltaFrames) == 8, "VstMidiEvent::deltaFrames");
static_assert(__builtin_offsetof(VstMidiEvent, flags) == 12, "VstMidiEvent::flags");
static_assert(__builtin_offsetof(VstMidiEvent, noteLength) == 16, "VstMidiEvent::noteLength");
static_assert(__builtin_offsetof(VstMidiEvent, noteOffset) == 20, "VstMidiEvent::noteOffset");
static_assert(__builtin_offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent::midiData");
static_assert(__builtin_offsetof(VstMidiEvent, detune) == 28, "VstMidiEvent::detune");
static_assert(__builtin_offsetof(VstMidiEvent, noteOffVelocity) == 29, "VstMidiEvent::noteOffVelocity");
static_assert(__builtin_offsetof(VstMidiEvent, reserved1) == 30, "VstMidiEvent::reserved1");
static_assert(__builtin_offsetof(VstMidiEvent, reserved2) == 31, "VstMidiEvent::reserved2");

static_assert(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent size");
static_assert(__builtin_offsetof(VstMidiSysexEvent, flags) == 12, "VstMidiSysexEvent::flags");
static_assert(__builtin_offsetof(VstMidiSysexEvent, dumpBytes) == 16, "VstMidiSysexEvent::dumpBytes");
static_assert(__builtin_offsetof(VstMidiSysexEvent, resvd1) == 24, "VstMidiSysexEvent::resvd1");
static_assert(__builtin_offsetof(VstMidiSysexEvent, sysexDump) == 32, "VstMidiSysexEvent::sysexDump");
static_assert(__builtin_offsetof(VstMidiSysexEvent, resvd2) == 40, "VstMidiSysexEvent::resvd2");

/* Eight doubles and six 32-bit integers make 64 + 24 = 88, a multiple of 8, so no padding follows
   flags. */
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo size");
static_assert(__builtin_offsetof(VstTimeInfo, samplePos) == 0, "VstTimeInfo::samplePos");
static_assert(__builtin_offsetof(VstTimeInfo, sampleRate) == 8, "VstTimeInfo::sampleRate");
static_assert(__builtin_offsetof(VstTimeInfo, nanoSeconds) == 16, "VstTimeInfo::nanoSeconds");
static_assert(__builtin_offsetof(VstTimeInfo, ppqPos) == 24, "VstTimeInfo::ppqPos");
static_assert(__builtin_offsetof(VstTimeInfo, tempo) == 32, "VstTimeInfo::tempo");
static_assert(__builtin_offsetof(VstTimeInfo, barStartPos) == 40, "VstTimeInfo::barStartPos");
static_assert(__builtin_offsetof(VstTimeInfo, cycleStartPos) == 48, "VstTimeInfo::cycleStartPos");
static_assert(__builtin_offsetof(VstTimeInfo, cycleEndPos) == 56, "VstTimeInfo::cycleEndPos");
static_assert(__builtin_offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo::timeSigNumerator");
static_assert(__builtin_offsetof(VstTimeInfo, timeSigDenominator) == 68, "VstTimeInfo::timeSigDenominator");
static_assert(__builtin_offsetof(VstTimeInfo, smpteOffset) == 72, "VstTimeInfo::smpteOffset");
static_assert(__builtin_offsetof(VstTimeInfo, smpteFrameRate) == 76, "VstTimeInfo::smpteFrameRate");
static_assert(__builtin_offsetof(VstTimeInfo, samplesToNextClock) == 80, "VstTimeInfo::samplesToNextClock");
static_assert(__builtin_offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo::flags");

static_assert(sizeof(ERect) == 8, "ERect size");
static_assert(__builtin_offsetof(ERect, top) == 0 && __builtin_offsetof(ERect, left) == 2
                  && __builtin_offsetof(ERect, bottom) == 4 && __builtin_offsetof(ERect, right) == 6,
              "ERect fields");

static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties size");
static_assert(__builtin_offsetof(VstPinProperties, label) == 0, "VstPinProperties::label");
static_assert(__builtin_offsetof(VstPinProperties, flags) == 64, "VstPinProperties::flags");
static_assert(__builtin_offsetof(VstPinProperties, arrangementType) == 68, "VstPinProperties::arrangementType");
static_assert(__builtin_offsetof(VstPinProperties, shortLabel) == 72, "VstPinProperties::shortLabel");
static_assert(__builtin_offsetof(VstPinProperties, future) == 80, "VstPinProperties::future");

static_assert(sizeof(VstSpeakerProperties) == 112, "VstSpeakerProperties size");
static_assert(__builtin_offsetof(VstSpeakerProperties, azimuth) == 0, "VstSpeakerProperties::azimuth");
static_assert(__builtin_offsetof(VstSpeakerProperties, elevation) == 4, "VstSpeakerProperties::elevation");
static_assert(__builtin_offsetof(VstSpeakerProperties, radius) == 8, "VstSpeakerProperties::radius");
static_assert(__builtin_offsetof(VstSpeakerProperties, reserved) == 12, "VstSpeakerProperties::reserved");
static_assert(__builtin_offsetof(VstSpeakerProperties, name) == 16, "VstSpeakerProperties::name");
static_assert(__builtin_offsetof(VstSpeakerProperties, type) == 80, "VstSpeakerProperties::type");
static_assert(__builtin_offsetof(VstSpeakerProperties, future) == 84, "VstSpeakerProperties::future");

static_assert(__builtin_offsetof(VstSpeakerArrangement, type) == 0, "VstSpeakerArrangement::type");
static_assert(__builtin_offsetof(VstSpeakerArrangement, numChannels) == 4, "VstSpeakerArrangement::numChannels");
static_assert(__builtin_offsetof(VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement::speakers");
static_assert(sizeof(VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement size");

static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties size");
static_assert(__builtin_offsetof(VstParameterProperties, stepFloat) == 0, "stepFloat");
static_assert(__builtin_offsetof(VstParameterProperties, smallStepFloat) == 4, "smallStepFloat");
static_assert(__builtin_offsetof(VstParameterProperties, largeStepFloat) == 8, "largeStepFloat");
static_assert(__builtin_offsetof(VstParameterProperties, label) == 12, "label");
static_assert(__builtin_offsetof(VstParameterProperties, flags) == 76, "flags");
static_assert(__builtin_offsetof(VstParameterProperties, minInteger) == 80, "minInteger");
static_assert(__builtin_offsetof(VstParameterProperties, maxInteger) == 84, "maxInteger");
static_assert(__builtin_offsetof(VstParameterProperties, stepInteger) == 88, "stepInteger");
static_assert(__builtin_offsetof(VstParameterProperties, largeStepInteger) == 92, "largeStepInteger");
static_assert(__builtin_offsetof(VstParameterProperties, shortLabel) == 96, "shortLabel");
static_assert(__builtin_offsetof(VstParameterProperties, displayIndex) == 104, "displayIndex");
static_assert(__builtin_offsetof(VstParameterProperties, category) == 106, "category");
static_assert(__builtin_offsetof(VstParameterProperties, numParametersInCategory) == 108, "numParametersInCategory");
static_assert(__builtin_offsetof(VstParameterProperties, reserved) == 110, "reserved");
static_assert(__builtin_offsetof(VstParameterProperties, categoryLabel) == 112, "categoryLabel");
static_assert(__builtin_offsetof(VstParameterProperties, future) == 136, "future");

static_assert(audioMasterGetTime == 7 && audioMasterIOChanged == 13 && audioMasterGetCurrentProcessLevel == 23
                  && audioMasterVendorSpecific == 35 && audioMasterCanDo == 37 && audioMasterUpdateDisplay == 42
                  && audioMasterEndEdit == 44 && audioMasterGetInputSpeakerArrangement == 49,
              "host opcode numbering");
/* These codes come from counting, so a name added or dropped ahead of a checked one stops the
   build. Swapping two unchecked neighbours does not. */
static_assert(kSpeakerArrStereo == 1 && kSpeakerArr51 == 15 && kSpeakerArr102 == 28, "speaker arrangement codes");
static_assert(kPlugCategSynth == 2 && kPlugCategMaxCount == 12, "category codes");

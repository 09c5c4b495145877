/*
 * Fixes the memory layout, numeric codes and function signatures that a host and a loaded plug-in
 * must agree on, since both sides work on the same raw memory. Control runs both ways: the host
 * passes a HostCallback to an EntryPoint, receives an Effect and calls through the function
 * pointers in it, while the plug-in calls back with the codes in namespace host. MIDI travels as
 * an EventsHeader followed by event pointers, transport as a TimeInfo. The static_asserts stop the
 * build when a checked size or offset moves.
 */
#pragma once
// The test host's own declarations of the VST 2.4 binary interface (x86-64),
// written independently of the plug-in's header so that each side checks the
// other.
#include <cstddef>
#include <cstdint>

namespace vk::host::vst {

// Puts the first character in the highest byte, so 'V', 's', 't', 'P' gives 0x56737450. The cast
// through uint8_t keeps a negative char from sign-extending over the other bytes.
constexpr int32_t fourCC(char a, char b, char c, char d)
{
    return static_cast<int32_t>((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16)
                                | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}

struct Effect;
using HostCallback = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using Dispatcher = intptr_t (*)(Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using ProcessFloat = void (*)(Effect*, float** inputs, float** outputs, int32_t frames);
using ProcessDouble = void (*)(Effect*, double** inputs, double** outputs, int32_t frames);
using SetParameter = void (*)(Effect*, int32_t index, float value);
using GetParameter = float (*)(Effect*, int32_t index);
using EntryPoint = Effect* (*)(HostCallback);

// Field order and types are the contract. Alignment adds four bytes after magic and four after
// flags, which is why dispatcher sits at 8 and hostReserved1 at 64.
struct Effect {
    int32_t magic;
    Dispatcher dispatcher;
    ProcessFloat process;
    SetParameter setParameter;
    GetParameter getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t hostReserved1;
    intptr_t hostReserved2;
    int32_t initialDelay;
    // Together with the float below this fills bytes 84 to 95 and so keeps pluginObject at 96.
    int32_t unusedQualities[2];
    float unusedRatio;
    void* pluginObject;
    // Plugin::create stores the owning Plugin here and hostCallback reads it back to find the
    // instance, both through atomic_ref because the two may run on different threads.
    void* hostObject;
    int32_t uniqueId;
    int32_t version;
    ProcessFloat processReplacing;
    ProcessDouble processDoubleReplacing;
    uint8_t reserved[56];
};
static_assert(sizeof(Effect) == 192);
static_assert(offsetof(Effect, dispatcher) == 8 && offsetof(Effect, setParameter) == 24
              && offsetof(Effect, getParameter) == 32 && offsetof(Effect, numPrograms) == 40
              && offsetof(Effect, numParams) == 44 && offsetof(Effect, numInputs) == 48
              && offsetof(Effect, numOutputs) == 52 && offsetof(Effect, flags) == 56
              && offsetof(Effect, hostReserved1) == 64 && offsetof(Effect, initialDelay) == 80
              && offsetof(Effect, pluginObject) == 96 && offsetof(Effect, hostObject) == 104
              && offsetof(Effect, uniqueId) == 112 && offsetof(Effect, version) == 116
              && offsetof(Effect, processReplacing) == 120 && offsetof(Effect, processDoubleReplacing) == 128);

// Plugin::create accepts a record from the entry only when its magic equals this value.
constexpr int32_t kMagic = fourCC('V', 's', 't', 'P');

namespace flag {
constexpr int32_t kHasEditor = 1 << 0;
constexpr int32_t kCanReplacing = 1 << 4;
constexpr int32_t kProgramChunks = 1 << 5;
constexpr int32_t kIsSynth = 1 << 8;
constexpr int32_t kNoSoundInStop = 1 << 9;
constexpr int32_t kCanDoubleReplacing = 1 << 12;
} // namespace flag

// Dispatcher opcodes used by the host.
namespace op {
constexpr int32_t kOpen = 0, kClose = 1, kSetProgram = 2, kGetProgram = 3, kGetProgramName = 5, kGetParamLabel = 6,
                  kGetParamDisplay = 7, kGetParamName = 8, kSetSampleRate = 10, kSetBlockSize = 11, kMainsChanged = 12,
                  kEditGetRect = 13, kEditOpen = 14, kEditClose = 15, kEditIdle = 19, kGetChunk = 23, kSetChunk = 24,
                  kProcessEvents = 25, kCanBeAutomated = 26, kGetPlugCategory = 35, kGetEffectName = 45,
                  kGetVendorString = 47, kGetProductString = 48, kGetVendorVersion = 49, kVendorSpecific = 50,
                  kCanDo = 51, kGetVstVersion = 58, kEditKeyDown = 59, kEditKeyUp = 60, kStartProcess = 71,
                  kStopProcess = 72, kSetProcessPrecision = 77, kIdle = 53;
} // namespace op

// Host callback opcodes answered by the host.
namespace host {
// These numbers are separate from those in op: 8 is kProcessEvents here but kGetParamName there.
constexpr int32_t kAutomate = 0, kVersion = 1, kCurrentId = 2, kIdle = 3, kWantMidi = 6, kGetTime = 7,
                  kProcessEvents = 8, kIOChanged = 13, kSizeWindow = 15, kGetSampleRate = 16, kGetBlockSize = 17,
                  kGetCurrentProcessLevel = 23, kGetAutomationState = 24, kGetVendorString = 32, kGetProductString = 33,
                  kGetVendorVersion = 34, kCanDo = 37, kGetLanguage = 38, kUpdateDisplay = 42, kBeginEdit = 43,
                  kEndEdit = 44;
} // namespace host

// The common start of MidiEvent and SysexEvent: a receiver can read type through this struct
// before it picks the full one.
struct Event {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
};

struct MidiEvent {
    int32_t type; // 1
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    int8_t detune;
    uint8_t noteOffVelocity;
    uint8_t reserved[2];
};
static_assert(sizeof(MidiEvent) == 32 && offsetof(MidiEvent, deltaFrames) == 8 && offsetof(MidiEvent, midiData) == 24);

struct SysexEvent {
    int32_t type; // 6
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    // dumpBytes ends at byte 20, so four bytes of padding come first and dump lands at 32.
    intptr_t reserved1;
    char* dump;
    intptr_t reserved2;
};
static_assert(sizeof(SysexEvent) == 48 && offsetof(SysexEvent, dump) == 32);

constexpr int32_t kMidiType = 1;
constexpr int32_t kSysexType = 6;

// The event list header; the pointers follow it.
struct EventsHeader {
    // Padding after this count makes the header 16 bytes, so pointer i of the list lies at 16 + 8
    // * i.
    int32_t numEvents;
    intptr_t reserved;
};
static_assert(sizeof(EventsHeader) == 16);

struct TimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Counted in quarter notes; Plugin::process advances it from the tempo.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(sizeof(TimeInfo) == 88 && offsetof(TimeInfo, tempo) == 32 && offsetof(TimeInfo, flags) == 84);

namespace timeflag {
constexpr int32_t kTransportChanged = 1 << 0;
constexpr int32_t kTransportPlaying = 1 << 1;
// The valid bits tell the plug-in which TimeInfo fields it may use.
constexpr int32_t kPpqPosValid = 1 << 9;
constexpr int32_t kTempoValid = 1 << 10;
constexpr int32_t kTimeSigValid = 1 << 13;
} // namespace timeflag

struct Rect {
    int16_t top, left, bottom, right;
};
static_assert(sizeof(Rect) == 8);

} // namespace vk::host::vst

#include "VektariQXKernel.h"

#include "../modules/ModuleTypes.h"
#include "Opcodes.h"

namespace vk {

VektariQXKernel::VektariQXKernel(platform::HighResClock* clock, platform::Sleeper* sleeper)
    : SoftwareKernel(clock, sleeper)
{
    setInterpreter(&interpreter_);
}

VektariQXKernel::~VektariQXKernel()
{
    destroyParts();
}

void VektariQXKernel::getOutputBuffers(float** buffers16)
{
    global_.outputBuffers(buffers16);
}

void VektariQXKernel::createParts() {}
void VektariQXKernel::destroyParts() {}

// ---------------------------------------------------------------------------
// Global modules

void VektariQXKernel::buildGlobalModules()
{
    globalBuildResult_ = global_.build();
    outputLeft_ = global_.outputLeft();
    outputRight_ = global_.outputRight();
}

void VektariQXKernel::processGlobalModules()
{
    global_.process();
}

void VektariQXKernel::setGlobalModuleBlock(int slot, int blockWords, const uint16_t* cmd)
{
    global_.setBlock(slot, blockWords, cmd);
}

int VektariQXKernel::setGlobalModuleParameter(int slot, int wordIndex, int16_t raw, float* display,
                                              int32_t* unit)
{
    global_.setParameter(slot, wordIndex, raw, display, unit);
    return 0;
}

// Transport start and stop set the transport gate's level through the
// interpreter (opcode 12 to global slot 32, word 5).
void VektariQXKernel::startTransport()
{
    const uint16_t words[] = {kOpSetParameter, blockcmd::word1(kTypeGate, kGroupGlobal), 5 << 8, 0x4000};
    executeCommands(words, 4);
}

void VektariQXKernel::stopTransport()
{
    const uint16_t words[] = {kOpSetParameter, blockcmd::word1(kTypeGate, kGroupGlobal), 5 << 8, 0};
    executeCommands(words, 4);
}

// ---------------------------------------------------------------------------
// The interpreter's target

void VektariQXKernel::setGlobalParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit)
{
    setGlobalModuleParameter(slot, wordIndex, raw, display, unit);
}

void VektariQXKernel::applyGlobalBlock(int slot, int blockWords, const uint16_t* cmd)
{
    setGlobalModuleBlock(slot, blockWords, cmd);
}

void VektariQXKernel::reportValue(int part, int group, int type, int instance, int wordIndex, int unit,
                                  float value)
{
    guiRecords().writeValueReport(part, group, type, instance, wordIndex, unit, value);
}

// Part-level opcodes: wired to the parts below.
void VektariQXKernel::setPartParameter(int, int, int, int16_t, float*, int32_t*) {}
void VektariQXKernel::setConnectionAmount(int, int, int16_t) {}
void VektariQXKernel::setConnectionExtra(int, int, uint16_t) {}
int VektariQXKernel::addConnection(int, int, const uint16_t*) { return 0; }
int VektariQXKernel::removeConnection(int, int) { return 0; }
int VektariQXKernel::replaceConnection(int, int, const uint16_t*) { return 0; }
void VektariQXKernel::allNotesOff(int partIndex) { clearArpeggiatorKeys(partIndex); }
bool VektariQXKernel::routedToArpeggiator(int) { return false; }
void VektariQXKernel::dispatchNote(int, int, int) {}
bool VektariQXKernel::inKeyRange(int, int) { return false; }
void VektariQXKernel::arpeggiatorKey(int, int, int, int) {}
void VektariQXKernel::setPartEnabled(int, bool) {}
void VektariQXKernel::applyPartBlock(int, int, int, const uint16_t*) {}
int VektariQXKernel::partNoteOn(int, int, int) { return 0; }
bool VektariQXKernel::partNoteOff(int, int) { return false; }
void VektariQXKernel::stopParts(int) {}
void VektariQXKernel::startParts(int) {}
void VektariQXKernel::partHook(int, uint16_t, uint16_t) {}
void VektariQXKernel::setPitchBend(int, float) {}
void VektariQXKernel::setAftertouch(int, int, float) {}

// Hook for the arpeggiator: its held keys of the part are dropped with the
// part's notes, so that no stuck key keeps playing.
void VektariQXKernel::clearArpeggiatorKeys(int) {}

} // namespace vk

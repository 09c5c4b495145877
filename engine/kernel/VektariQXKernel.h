#pragma once
// The product kernel: four parts, 32 voices and the global graph.
#include "GlobalGraph.h"
#include "Interpreter.h"
#include "Kernel.h"
#include "graph/ModulePools.h"

namespace vk {

class VektariQXKernel : public SoftwareKernel, private KernelCommandTarget {
public:
    explicit VektariQXKernel(platform::HighResClock* clock = nullptr, platform::Sleeper* sleeper = nullptr);
    ~VektariQXKernel() override;

    void getOutputBuffers(float** buffers16) override;
    void createParts() override;
    void destroyParts() override;
    void beginBlock() override {}
    void processGlobalModules() override;
    void buildGlobalModules() override;
    void setGlobalModuleBlock(int slot, int blockWords, const uint16_t* cmd) override;
    int setGlobalModuleParameter(int slot, int wordIndex, int16_t raw, float* display,
                                 int32_t* unit) override;
    void startTransport() override;
    void stopTransport() override;

    ModulePools& pools() { return pools_; }
    GlobalGraph& globalGraph() { return global_; }
    int globalBuildResult() const { return globalBuildResult_; }

private:
    // KernelCommandTarget: what the interpreter's opcodes do.
    void setPartParameter(int partIndex, int slot, int wordIndex, int16_t raw, float* display,
                          int32_t* unit) override;
    void setGlobalParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit) override;
    void reportValue(int part, int group, int type, int instance, int wordIndex, int unit,
                     float value) override;
    void setConnectionAmount(int partIndex, int index, int16_t amount) override;
    void setConnectionExtra(int partIndex, int index, uint16_t extra) override;
    int addConnection(int partIndex, int index, const uint16_t* external) override;
    int removeConnection(int partIndex, int index) override;
    int replaceConnection(int partIndex, int index, const uint16_t* external) override;
    void allNotesOff(int partIndex) override;
    bool routedToArpeggiator(int partIndex) override;
    void dispatchNote(int status, int note, int velocity) override;
    bool inKeyRange(int partIndex, int note) override;
    void arpeggiatorKey(int partIndex, int statusNibble, int note, int velocity) override;
    void setPartEnabled(int partIndex, bool enabled) override;
    void applyPartBlock(int partIndex, int slot, int blockWords, const uint16_t* cmd) override;
    void applyGlobalBlock(int slot, int blockWords, const uint16_t* cmd) override;
    int partNoteOn(int partIndex, int note, int velocity) override;
    bool partNoteOff(int partIndex, int note) override;
    void stopParts(int part) override;
    void startParts(int part) override;
    void partHook(int partIndex, uint16_t a, uint16_t b) override;
    void setPitchBend(int partIndex, float bend) override;
    void setAftertouch(int partIndex, int note, float pressure) override;

    // All notes off also clears the arpeggiator's held keys of the part once
    // the arpeggiator exists.
    void clearArpeggiatorKeys(int partIndex);

    ModulePools pools_;
    GlobalGraph global_{context_, pools_};
    KernelInterpreter interpreter_{*this};
    int globalBuildResult_ = 0;
};

} // namespace vk

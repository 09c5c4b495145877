#pragma once
// The product kernel: four parts, 32 voices and the global graph.
#include "Kernel.h"

namespace vk {

class VektariQXKernel : public SoftwareKernel {
public:
    explicit VektariQXKernel(platform::HighResClock* clock = nullptr, platform::Sleeper* sleeper = nullptr);
    ~VektariQXKernel() override;

    void getOutputBuffers(float** buffers16) override;
    void createParts() override;
    void destroyParts() override;
    void beginBlock() override {}
    void processGlobalModules() override;
    void buildGlobalModules() override;
    void setGlobalModuleBlock(const uint16_t* cmd, int blockWords) override;
    int setGlobalModuleParameter(int slot, int wordIndex, int16_t raw, float* display,
                                 int32_t* unit) override;
    void startTransport() override;
    void stopTransport() override;
};

} // namespace vk

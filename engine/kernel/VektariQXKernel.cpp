#include "VektariQXKernel.h"

namespace vk {

VektariQXKernel::VektariQXKernel(platform::HighResClock* clock, platform::Sleeper* sleeper)
    : SoftwareKernel(clock, sleeper)
{
}

VektariQXKernel::~VektariQXKernel()
{
    destroyParts();
}

void VektariQXKernel::getOutputBuffers(float**) {}
void VektariQXKernel::createParts() {}
void VektariQXKernel::destroyParts() {}
void VektariQXKernel::processGlobalModules() {}
void VektariQXKernel::buildGlobalModules() {}
void VektariQXKernel::setGlobalModuleBlock(const uint16_t*, int) {}
int VektariQXKernel::setGlobalModuleParameter(int, int, int16_t, float* display, int32_t* unit)
{
    if (display != nullptr)
        *display = 0.0f;
    if (unit != nullptr)
        *unit = 0;
    return -1;
}

// Transport start and stop set the transport gate's level through the
// interpreter (opcode 12 to global slot 32, word 5).
void VektariQXKernel::startTransport() {}
void VektariQXKernel::stopTransport() {}

} // namespace vk

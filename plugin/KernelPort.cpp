#include "KernelPort.h"

#include "core/Fixed.h"
#include "kernel/Kernel.h"

#include <cstdint>

namespace vk::plugin {

namespace {

// The kernel's note, pressure and bend entries belong to the voice code; they
// are called when the kernel has them (a kernel without them ignores notes).
template <typename K>
void noteEntry(K& k, int s, int d1, int d2)
{
    if constexpr (requires { k.handleMidiNote(s, d1, d2); })
        k.handleMidiNote(s, d1, d2);
}

template <typename K>
void aftertouchEntry(K& k, int s, int d1, int d2)
{
    if constexpr (requires { k.handleAftertouch(s, d1, d2); })
        k.handleAftertouch(s, d1, d2);
}

template <typename K>
void pitchWheelEntry(K& k, int lsb, int msb)
{
    if constexpr (requires { k.handlePitchWheel(lsb, msb); })
        k.handlePitchWheel(lsb, msb);
}

} // namespace

void SoftwareKernelPort::markAudioRan()
{
    if (kernel_ != nullptr && !kernel_->audioRan.load(std::memory_order_relaxed))
        kernel_->audioRan.store(true);
}

void SoftwareKernelPort::render(float* const* channels)
{
    if (kernel_ != nullptr)
        kernel_->render(2, const_cast<float**>(channels), kBlockFrames);
}

void SoftwareKernelPort::startTransport()
{
    if (kernel_ != nullptr)
        kernel_->startTransport();
}

void SoftwareKernelPort::stopTransport()
{
    if (kernel_ != nullptr)
        kernel_->stopTransport();
}

void SoftwareKernelPort::setTempo(float bpm)
{
    if (kernel_ != nullptr)
        kernel_->setTempo(bpm);
}

void SoftwareKernelPort::handleMidiNote(int status, int note, int velocity)
{
    if (kernel_ != nullptr)
        noteEntry(*kernel_, status, note, velocity);
}

void SoftwareKernelPort::handleAftertouch(int status, int data1, int data2)
{
    if (kernel_ != nullptr)
        aftertouchEntry(*kernel_, status, data1, data2);
}

void SoftwareKernelPort::handlePitchWheel(int leastSignificant, int mostSignificant)
{
    if (kernel_ != nullptr)
        pitchWheelEntry(*kernel_, leastSignificant, mostSignificant);
}

void SoftwareKernelPort::executeCommands(const uint16_t* words, int count)
{
    if (kernel_ != nullptr)
        kernel_->executeCommands(words, count);
}

} // namespace vk::plugin

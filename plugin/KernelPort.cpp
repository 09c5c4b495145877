/*
 * Hands each block-processing call straight to the synthesis kernel on the calling thread; the
 * port does not own the kernel, and while its pointer is null a call does nothing.
 */
#include "plugin/KernelPort.h"

#include "engine/core/Fixed.h"
#include "engine/kernel/Kernel.h"

#include <cstdint>

namespace vk::plugin {

void SoftwareKernelPort::markAudioRan()
{
    if (kernel_ != nullptr)
        kernel_->beginAudioBlock();
}

void SoftwareKernelPort::endAudioBlock()
{
    if (kernel_ != nullptr)
        kernel_->endAudioBlock();
}

void SoftwareKernelPort::render(float* const* channels)
{
    // Without a kernel the channels stay unwritten, not cleared. Both need room for kBlockFrames
    // samples, so processBlock renders shorter slices through its carry-over buffer.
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
        kernel_->handleMidiNote(status, note, velocity);
}

void SoftwareKernelPort::handleAftertouch(int status, int data1, int data2)
{
    if (kernel_ != nullptr)
        kernel_->handleAftertouch(status, data1, data2);
}

// The low seven bits come first, so a centred wheel arrives as 0, 64.
void SoftwareKernelPort::handlePitchWheel(int leastSignificant, int mostSignificant)
{
    if (kernel_ != nullptr)
        kernel_->handlePitchWheel(leastSignificant, mostSignificant);
}

void SoftwareKernelPort::executeCommands(const uint16_t* words, int count)
{
    // The count is in words: all notes off for part 1 passes 0xB112 and 123 with count 2.
    if (kernel_ != nullptr)
        kernel_->executeCommands(words, count);
}

} // namespace vk::plugin

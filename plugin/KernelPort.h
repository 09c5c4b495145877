#pragma once
// What block processing asks of the synthesis kernel, behind a small seam so
// that tests can stand a stub in for the kernel (audio thread only).
#include <cstdint>

namespace vk {
class SoftwareKernel;
}

namespace vk::plugin {

class KernelPort {
public:
    virtual ~KernelPort() = default;
    // Sets the kernel's audio-ran flag and marks the calling thread as the
    // audio thread (at the start of every host block). The block that sets
    // the flag also starts the kernel: what waits for it runs before the
    // block's MIDI is dispatched.
    virtual void markAudioRan() = 0;
    // The end of the host block (audio thread): until the next block starts,
    // a post that finds the kernel's ring full runs at once instead of
    // waiting for a block.
    virtual void endAudioBlock() = 0;
    // Renders exactly 32 frames into two channels.
    virtual void render(float* const* channels) = 0;
    virtual void startTransport() = 0;
    virtual void stopTransport() = 0;
    virtual void setTempo(float bpm) = 0;
    virtual void handleMidiNote(int status, int note, int velocity) = 0;
    virtual void handleAftertouch(int status, int data1, int data2) = 0;
    virtual void handlePitchWheel(int leastSignificant, int mostSignificant) = 0;
    // Executes command words at once, bypassing the command ring.
    virtual void executeCommands(const uint16_t* words, int count) = 0;
};

// The real kernel behind the seam.
class SoftwareKernelPort final : public KernelPort {
public:
    explicit SoftwareKernelPort(SoftwareKernel* kernel = nullptr)
        : kernel_(kernel)
    {}
    void setKernel(SoftwareKernel* kernel) { kernel_ = kernel; }

    void markAudioRan() override;
    void endAudioBlock() override;
    void render(float* const* channels) override;
    void startTransport() override;
    void stopTransport() override;
    void setTempo(float bpm) override;
    void handleMidiNote(int status, int note, int velocity) override;
    void handleAftertouch(int status, int data1, int data2) override;
    void handlePitchWheel(int leastSignificant, int mostSignificant) override;
    void executeCommands(const uint16_t* words, int count) override;

private:
    SoftwareKernel* kernel_;
};

} // namespace vk::plugin

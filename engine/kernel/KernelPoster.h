#pragma once
// What the controller side (the program model) needs of a kernel: posting a
// message into the command ring with the kernel's back-pressure rules, and
// setting a part's hold mode. SoftwareKernel implements it; tests capture.
#include "engine/kernel/KernelMessage.h"

namespace vk {

class KernelPoster {
public:
    virtual void postMessage(const KernelMessage& m) = 0;
    // Hold mode (0 off) of part index 0-3. The kernel's own setHoldMode
    // overrides this; a kernel without hold support ignores it.
    virtual void setHoldMode(int partIndex, int mode) {}
    // Whether the caller runs on the kernel's audio thread (where nothing may
    // block: no console output, no locks it might wait for).
    virtual bool onAudioThread() const { return false; }
    // Master tune (A4 in Hz; 440 by default) and analog detune (0..1); any
    // thread. A kernel without them ignores the sets.
    virtual void setMasterTune(float hz) {}
    virtual float getMasterTune() const { return 440.0f; }
    virtual void setDetune(float x) {}
    virtual float getDetune() const { return 0.0f; }

protected:
    ~KernelPoster() = default;
};

} // namespace vk

#pragma once
// Module ports and the kernel-wide pool of 256 audio buffers of one block.
//
// A port is what a module exposes as an output. A control port carries one
// float per block; an audio port borrows a 32-sample buffer from the pool
// while at least one connection reads it.
#include "engine/core/Fixed.h"

#include <cstddef>
#include <cstdint>

namespace vk {

class AudioBufferPool;

// Port word bits:
//   0-3   rate: 0 = control value in `value`; non-zero = audio in a pool buffer
//   4     set while the buffer has not been cleared for this use
//   12-27 buffer index 0-255; 0xFFFF = no buffer
// The reader count is kept in its own field (`readers`), wide enough for
// every connection of every voice.
namespace portword {
inline constexpr uint32_t kRateMask = 0xFu;
inline constexpr uint32_t kUnclearedBit = 1u << 4;
inline constexpr int kIndexShift = 12;
inline constexpr uint32_t kIndexMask = 0xFFFFu << kIndexShift;
inline constexpr uint32_t kNoBufferIndex = 0xFFFFu;
inline constexpr uint32_t kNoBuffer = kNoBufferIndex << kIndexShift; // 0xFFFF000
} // namespace portword

struct Port {
    uint32_t word = portword::kNoBuffer;
    union {
        float value = 0.0f; // control ports: the value for this block
        int32_t state; // gate ports: the gate state 0..3
    };
    uint32_t readers = 0; // number of connections reading this port
    AudioBufferPool* pool = nullptr; // audio ports: where the buffer lives

    bool isAudio() const { return (word & portword::kRateMask) != 0; }
    uint32_t bufferIndex() const { return (word & portword::kIndexMask) >> portword::kIndexShift; }
    bool hasBuffer() const { return bufferIndex() != portword::kNoBufferIndex; }
    // The port's samples, or null when it holds no buffer.
    float* samples() const;

    // Makes this an audio port of the given pool (rate 1, no buffer yet).
    void makeAudio(AudioBufferPool* p)
    {
        pool = p;
        word = portword::kNoBuffer | 1u;
        readers = 0;
    }
    // Makes this a control port (rate 0, no buffer).
    void makeControl()
    {
        pool = nullptr;
        word = portword::kNoBuffer;
        readers = 0;
    }
};

class AudioBufferPool {
public:
    static constexpr int kBufferCount = 256;
    static constexpr int16_t kEnd = -1; // 0xFFFF as a signed 16-bit link

    struct Buffer {
        int16_t next;
        int16_t index;
        alignas(16) float samples[kBlockFrames];
    };

    AudioBufferPool();

    // Takes one reader on the port. The first reader of an audio port takes a
    // buffer (cleared); when the pool is empty the port stays without one.
    void acquire(Port& port);
    // Gives back one reader. When the last reader goes the buffer returns to
    // the pool. A release without readers is ignored.
    void release(Port& port);
    // Returns the port's buffer whatever its reader count (module reset).
    void releaseAll(Port& port);

    float* samples(uint32_t index) { return index < kBufferCount ? buffers_[index].samples : nullptr; }
    int freeCount() const { return freeCount_; }
    int freeHead() const { return head_; }

    // Low-level list operations (tests and the pool's own users).
    int pop();
    void push(int index);

private:
    int32_t head_ = 0;
    int freeCount_ = kBufferCount;
    Buffer buffers_[kBufferCount];
};

// (The index of no buffer, 0xFFFF, is past the pool's last buffer: the pool's
// range test covers it.)
inline float* Port::samples() const
{
    static_assert(portword::kNoBufferIndex >= AudioBufferPool::kBufferCount);
    return pool != nullptr ? pool->samples(bufferIndex()) : nullptr;
}

// Module reset: an output port gives its buffer back whatever its reader
// count and is left without buffer and readers (word 0xFFFF000).
inline void releaseOutputPort(Port& port)
{
    if (port.pool != nullptr)
        port.pool->releaseAll(port);
    port.word = portword::kNoBuffer;
    port.readers = 0;
}

// releaseOutputPort for every port of a module's array.
template <size_t N> void releaseOutputPorts(Port (&ports)[N])
{
    for (Port& p : ports)
        releaseOutputPort(p);
}

} // namespace vk

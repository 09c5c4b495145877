/*
 * Hands out sample buffers from a free list threaded through the buffers by index, so taking or
 * returning one never allocates. Port reader counts drive it: the first acquire pops a buffer, the
 * last release pushes it back, and releaseAll returns it whatever the count.
 */
#include "engine/core/AudioBufferPool.h"

#include <cstring>

namespace vk {

AudioBufferPool::AudioBufferPool()
{
    for (int i = 0; i < kBufferCount; ++i) {
        buffers_[i].next = static_cast<int16_t>(i + 1 < kBufferCount ? i + 1 : kEnd);
        buffers_[i].index = static_cast<int16_t>(i);
        std::memset(buffers_[i].samples, 0, sizeof buffers_[i].samples);
    }
}

int AudioBufferPool::pop()
{
    if (head_ < 0)
        return -1;
    const int index = head_;
    head_ = buffers_[index].next;
    buffers_[index].next = kEnd;
    --freeCount_;
    return index;
}

void AudioBufferPool::push(int index)
{
    if (index < 0 || index >= kBufferCount)
        return;
    buffers_[index].next = static_cast<int16_t>(head_);
    head_ = index;
    ++freeCount_;
}

void AudioBufferPool::acquire(Port& port)
{
    if (port.readers == 0 && port.isAudio()) {
        // An empty pool gives -1, stored as 0xFFFF so hasBuffer is false. Later readers do not
        // retry, since only a count of zero gets here.
        const int index = pop();
        const uint32_t stored = index < 0 ? portword::kNoBufferIndex : static_cast<uint32_t>(index);
        port.word = (port.word & ~(portword::kIndexMask | portword::kUnclearedBit)) | (stored << portword::kIndexShift);
        if (index >= 0)
            std::memset(buffers_[index].samples, 0, sizeof buffers_[index].samples);
    }
    ++port.readers;
}

void AudioBufferPool::release(Port& port)
{
    if (port.readers == 0)
        return;
    --port.readers;
    if (port.readers == 0 && port.isAudio() && port.hasBuffer()) {
        push(static_cast<int>(port.bufferIndex()));
        port.word |= portword::kIndexMask;
    }
}

void AudioBufferPool::releaseAll(Port& port)
{
    if (port.isAudio() && port.hasBuffer())
        push(static_cast<int>(port.bufferIndex()));
    // This clears the rate bits too, so the port reads as a control port until makeAudio runs
    // again.
    port.word = portword::kNoBuffer;
    port.readers = 0;
}

} // namespace vk

#pragma once
// The kernel-to-GUI record area: 2,048 bytes of small records that the audio
// thread writes during a render (value reports, display data) and the message
// thread drains after the render has published them.
//
// Threads. The audio thread owns the write offset and the size queue and
// produces into the published queue; the message thread owns the read offset
// and consumes the published queue. The offsets and the published queue's
// indices are atomic (release on store, acquire on load).
#include "engine/core/SpscRing.h"

#include <atomic>
#include <cstdint>
#include <set>

namespace vk {

class SoftwareKernelListener;

// A queue of 256 record sizes (255 usable). A size of -1 marks that the next
// record starts at offset 0.
class RecordSizeQueue : public SpscRing<int32_t, 255> {
public:
    static constexpr int kSlots = 256;
};
static_assert(RecordSizeQueue::kStorage == RecordSizeQueue::kSlots);

class GuiRecordArea {
public:
    static constexpr int kAreaBytes = 2048;
    static constexpr int kValueReportBytes = 12;
    static constexpr uint8_t kValueReport = 19;
    static constexpr uint8_t kDataReport = 37;

    // Audio thread. Reserves `size` bytes; null when the area (or the size
    // queue) has no room. The record becomes visible to the drain after the
    // next publish.
    void* reserve(int size);

    // Audio thread. Writes a value report (record 19); false when there was
    // no room.
    bool writeValueReport(int part, int group, int type, int instance, int wordIndex, int unit, float value);

    // Audio thread, end of every render: hands the sizes reserved since the
    // last publish to the drain (as many as the published queue takes).
    void publish();

    // Message thread: hands every published record to the listeners (in set
    // order) and frees its bytes.
    void drain(const std::set<SoftwareKernelListener*>& listeners);

    // Inspection for tests.
    int writeOffset() const { return write_.load(std::memory_order_acquire); }
    int readOffset() const { return read_.load(std::memory_order_acquire); }
    const uint8_t* bytes() const { return area_; }
    // Test set-up: places both offsets (nothing waiting).
    void resetOffsets(int write, int read)
    {
        write_.store(write);
        read_.store(read);
    }

private:
    alignas(8) uint8_t area_[kAreaBytes] = {};
    std::atomic<int32_t> write_{0};
    std::atomic<int32_t> read_{0};
    RecordSizeQueue sizes_; // audio thread only
    RecordSizeQueue published_; // audio thread -> message thread
};

} // namespace vk

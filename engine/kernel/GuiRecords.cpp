/*
 * Keeps variable-length records in a ring of bytes whose record lengths travel in separate queues.
 * A writer reserves a contiguous stretch, fills it, and publish then passes its length to the
 * drain, which finds each record by adding up the lengths so far. Both sides must therefore see
 * the same sizes in the same order, and a record must be complete before the publish that follows
 * its reservation.
 */
#include "engine/kernel/GuiRecords.h"

#include "engine/core/Module.h"
#include "engine/kernel/Kernel.h"

#include <cstdio>
#include <cstring>

namespace vk {

void* GuiRecordArea::reserve(int n)
{
    if (n <= 0 || n >= kAreaBytes)
        return nullptr;
    const int w = write_.load(std::memory_order_relaxed);
    const int r = read_.load(std::memory_order_acquire);
    int at = -1;
    bool wraps = false;
    if (w >= r) {
        // The comparisons are strict so that the write offset cannot catch up with the read offset
        // from behind, as equal offsets mean an empty area. With w at 2040, r at 100 and n of 12,
        // 2052 passes the end but 12 is below 100, so the record goes to offset 0.
        if (w + n < kAreaBytes)
            at = w;
        else if (n < r) {
            at = 0;
            wraps = true;
        }
    } else if (w + n < r) {
        at = w;
    }
    if (at < 0)
        return nullptr;
    // Refuse rather than lose a size: the drain must see every record.
    if (sizes_.freeSlots() < (wraps ? 2 : 1))
        return nullptr;
    if (wraps)
        sizes_.push(-1);
    sizes_.push(n);
    write_.store(at + n, std::memory_order_release);
    return area_ + at;
}

bool GuiRecordArea::writeValueReport(int part, int group, int type, int instance, int wordIndex, int unit, float value)
{
    auto* rec = static_cast<uint8_t*>(reserve(kValueReportBytes));
    if (rec == nullptr)
        return false;
    rec[0] = kValueReport;
    rec[1] = static_cast<uint8_t>(part);
    rec[2] = static_cast<uint8_t>(group);
    rec[3] = static_cast<uint8_t>(type);
    rec[4] = static_cast<uint8_t>(instance);
    rec[5] = static_cast<uint8_t>(wordIndex);
    rec[6] = static_cast<uint8_t>(unit);
    // Copied as bytes because reserve does not align the offsets it hands out.
    std::memcpy(rec + 8, &value, sizeof value);
    return true;
}

void GuiRecordArea::publish()
{
    // Sizes that find the published queue full wait for the next publish:
    // dropping one would make the drain read every later record at the
    // wrong offset.
    int32_t size = 0;
    while (published_.freeSlots() > 0 && sizes_.pop(size))
        published_.push(size);
}

void GuiRecordArea::drain(const std::set<SoftwareKernelListener*>& listeners)
{
    int32_t size = 0;
    while (published_.pop(size)) {
        if (size < 0) {
            read_.store(0, std::memory_order_release);
            continue;
        }
        const int r = read_.load(std::memory_order_relaxed);
        if (size <= 0 || r + size > kAreaBytes)
            continue; // cannot happen with sizes from reserve
        const uint8_t* rec = area_ + r;
        switch (rec[0]) {
        case kValueReport: {
            float value = 0.0f;
            std::memcpy(&value, rec + 8, sizeof value);
            const int slot = moduleSlotOf(rec[2], rec[3], rec[4]);
            for (auto* l : listeners)
                l->moduleValueReported(rec[1], slot, rec[5], rec[6], value);
            break;
        }
        case kDataReport: {
            uint16_t dataSize = 0;
            std::memcpy(&dataSize, rec + 6, sizeof dataSize);
            const int slot = moduleSlotOf(rec[2], rec[3], rec[4]);
            for (auto* l : listeners)
                l->moduleDataReported(rec[1], slot, rec[5], rec + 8, dataSize);
            break;
        }
        default:
            std::printf("Unknown kernel message : %d\n", rec[0]);
            std::fflush(stdout);
            break;
        }
        // Moved only after the listeners have returned: this gives the bytes back to reserve, and
        // a data report passes listeners a pointer straight into the area.
        read_.store(r + size, std::memory_order_release);
    }
}

} // namespace vk

#pragma once
// Fixed-capacity pools of module objects.
//
// Seven pools hold every module object the kernel will ever use. Their storage
// is mapped once when the pools are built (kernel construction), as zero pages
// that become resident only when an element is first written, and never
// again; allocate and release are constant-time list operations
// that the audio thread may call. The voices' pools are made resident at
// once; an effect pool's element (kilobytes to megabytes, its lines written
// through one sample at a time) is made resident by another thread after
// its first take (`populateTaken`), so that its pages' first writes are not
// the render thread's page faults.
//
// Besides the capacity that voices and parts share, a pool can keep a few
// elements that only the global graph may take, so that the output stage, the
// effect wrappers and the effects they host never fail for lack of objects
// while voices hold the shared elements.
#include "engine/core/Module.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vk {

enum ModulePoolId : int {
    kPoolOscillator = 0,
    kPoolA = 1,
    kPoolB = 2,
    kPoolC = 3,
    kPoolD = 4,
    kPoolE = 5,
    kPoolF = 6,
    kPoolCount = 7,
    kPoolNone = -1,
};

// The pool that holds objects of a type code (0..63), or kPoolNone.
int modulePoolOfType(int typeCode);
// Shared capacity of a pool (what voices and parts may use).
int modulePoolCapacity(int pool);
// Extra elements of a pool that only global allocations may take.
int modulePoolGlobalReserve(int pool);

// One pool: `capacity` shared elements followed by `reserve` elements for the
// global graph. Every element has a link word:
//   bit 31      set once the element has been taken (and from then on)
//   bit 30      set while the element is free
//   bits 15-29  the element's own index
//   bits 0-14   the next free index (0x7FFF = end of list)
class ModulePoolBase {
public:
    static constexpr uint32_t kTakenBit = 1u << 31;
    static constexpr uint32_t kFreeBit = 1u << 30;
    static constexpr uint32_t kEndOfList = 0x7FFF;

    ModulePoolBase() = default;
    // Builds the storage: elementSize bytes per element (rounded up for
    // alignment), all zero, every element free, lists in index order.
    ModulePoolBase(size_t elementSize, int capacity, int reserve);
    ~ModulePoolBase();
    ModulePoolBase(const ModulePoolBase&) = delete;
    ModulePoolBase& operator=(const ModulePoolBase&) = delete;
    ModulePoolBase(ModulePoolBase&& other) noexcept;
    ModulePoolBase& operator=(ModulePoolBase&& other) noexcept;

    // Gives an element back. Pointers that are not an element of this pool and
    // elements that are already free are ignored.
    void release(void* object);
    // Takes an element (null when the list is empty). A global allocation
    // takes from the reserve first and then from the shared elements.
    void* allocate(bool global = false);

    bool owns(const void* object) const;
    // Writes every page of the storage once, so that no later first use of
    // an element takes a page fault (the render thread starts voices).
    void touchPages();
    // Writes the page that holds each element's first byte (its header) once.
    void touchElementHeads();
    // From now on an element's first take asks for its pages to be made
    // resident (construction only).
    void populateOnFirstTake();
    // Any thread: whether a taken element waits for populateTaken.
    bool populateWanted() const { return populateWanted_.load(std::memory_order_acquire); }
    // One thread other than the audio thread: makes the pages of the elements
    // taken since the last call resident, their contents kept (the audio
    // thread may be writing them meanwhile), at most about maxBytes in one
    // call; answers whether some are left for another call. Where the system
    // cannot (Linux before 5.14), the pages stay for their first writes.
    bool populateTaken(size_t maxBytes);
    // Calls f(void* element) for every element that has ever been taken,
    // free or taken now. The others hold the zeros the pool was made with,
    // and are not read: an effect pool's pages (megabytes an object) would
    // each take a fault on the render thread the first time.
    template <typename F> void forEachTakenElement(F&& f)
    {
        for (int i = 0; storage_ != nullptr && i < capacity_ + reserve_; ++i)
            if ((links_[i] & kTakenBit) != 0)
                f(element(i));
    }
    int capacity() const { return capacity_; }
    int reserve() const { return reserve_; }
    size_t elementSize() const { return stride_; }
    // Free elements of the shared part / of the reserve.
    int freeCount() const { return freeShared_; }
    int freeReserveCount() const { return freeReserve_; }
    // The element's link word (tests).
    uint32_t linkWord(int index) const { return index >= 0 && index < capacity_ + reserve_ ? links_[index] : 0; }
    int freeHead() const { return head_; }

private:
    void* element(int index) const { return storage_ + static_cast<size_t>(index) * stride_; }
    int indexOf(const void* object) const;
    int pop(int32_t& head, int& freeCount);
    void push(int32_t& head, int& freeCount, int index);
    void destroy();

    unsigned char* storage_ = nullptr;
    size_t storageBytes_ = 0; // mapped length (whole pages)
    uint32_t* links_ = nullptr;
    size_t stride_ = 0;
    int capacity_ = 0;
    int reserve_ = 0;
    int32_t head_ = -1; // shared list
    int32_t reserveHead_ = -1; // global reserve list
    int freeShared_ = 0;
    int freeReserve_ = 0;

    // Per element, with populateOnFirstTake: 0 never taken, 1 taken and not
    // yet resident, 2 resident (or given up on).
    std::unique_ptr<std::atomic<uint8_t>[]> residency_;
    std::atomic<bool> populateWanted_{false};
    // populateTaken's place within a large element between calls.
    int populateIndex_ = 0;
    size_t populateOffset_ = 0;
};

// The kernel's seven pools. Element sizes are the largest object size among
// the registered module types of each pool, read when the pools are built.
class ModulePools {
public:
    ModulePools();

    // Takes an object for a module of the given type: null when the type has
    // no pool or its pool is empty. `global` is for the global graph's modules
    // (and the effects its wrappers host).
    ModuleRecord* allocate(int typeCode, bool global = false);
    // Gives an object back to whichever pool it came from (null and foreign
    // pointers are ignored; a second release is ignored).
    void release(void* object);

    // Calls f(ModuleRecord*) for every object that has ever been taken (one
    // never taken holds type 0 and nothing else).
    template <typename F> void forEachObject(F&& f)
    {
        for (ModulePoolBase& p : pools_)
            p.forEachTakenElement([&f](void* e) { f(static_cast<ModuleRecord*>(e)); });
    }

    ModulePoolBase& pool(int id) { return pools_[id]; }
    const ModulePoolBase& pool(int id) const { return pools_[id]; }

    // Any thread: whether an effect object taken for the first time waits for
    // populateTaken.
    bool populateWanted() const;
    // One thread other than the audio thread (the plug-in's idle pass): see
    // ModulePoolBase::populateTaken; answers whether work is left.
    bool populateTaken(size_t maxBytes);

private:
    ModulePoolBase pools_[kPoolCount];
};

} // namespace vk

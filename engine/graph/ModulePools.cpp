#include "engine/graph/ModulePools.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>

namespace vk {
namespace {

constexpr size_t kAlignment = 64;

size_t pageSize()
{
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

size_t mappedBytes(size_t bytes)
{
    const size_t page = pageSize();
    return (std::max<size_t>(bytes, 1) + page - 1) / page * page;
}

// Zeroed storage straight from the system: anonymous pages read as zero and
// take no memory until first written, so a pool whose elements are never used
// (the effect pools are tens of megabytes) costs address space only. Huge
// pages are refused so that a first write faults in one small page, never a
// 2 MB block.
unsigned char* mapZeroed(size_t bytes)
{
    void* p = ::mmap(nullptr, mappedBytes(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_NOHUGEPAGE
    ::madvise(p, mappedBytes(bytes), MADV_NOHUGEPAGE);
#endif
    return static_cast<unsigned char*>(p);
}

constexpr int kCapacity[kPoolCount] = {64, 170, 170, 170, 170, 68, 5};
// The voices' pools (about 330 KB together) have their pages written when
// they are made, off the render thread, so that a voice start never takes a
// page fault there. The effect pools (tens of kilobytes to megabytes an
// object, most never used) have each object's first page written when made,
// and the rest of an object's pages made resident by another thread once the
// object has been taken.
constexpr bool kTouchWhenMade[kPoolCount] = {true, true, true, true, true, false, false};
// The global graph holds the transport gate, output stage, part router, part
// bus and three wrappers (pool A) and hosts up to three effects: pass-through
// and stereo phaser (A), chorus/flanger (E), delay and reverb (F, which no
// voice or part uses).
constexpr int kGlobalReserve[kPoolCount] = {0, 10, 0, 0, 0, 3, 0};

struct TypePoolTable {
    int8_t pool[kTypeCodeCount];
    constexpr TypePoolTable()
        : pool()
    {
        for (auto& p : pool)
            p = kPoolNone;
        pool[kTypeVco] = kPoolOscillator;
        for (int t :
             {kTypeGate, kTypeKeyboard, kTypeMixer, kTypePassThrough, kTypeDistortion, kTypePhaser, kTypeStereoPhaser,
              kTypePartRouter, kTypeOutputStage, kTypeEffectWrapper, kTypePartBus, kTypeRiseEnvelope})
            pool[t] = kPoolA;
        for (int t : {kTypeEnvelope, kTypeVca})
            pool[t] = kPoolB;
        for (int t : {kTypeLfo, kTypeRingMod, kTypeParamEq, kTypeStepSequencer, kTypeGalaxy, kTypeNoise})
            pool[t] = kPoolC;
        pool[kTypeVcf] = kPoolD;
        pool[kTypeChorusFlanger] = kPoolE;
        pool[kTypeStereoDelay] = kPoolF;
        pool[kTypeReverb] = kPoolF;
    }
};
constexpr TypePoolTable kTypePools;

constexpr uint32_t makeLink(bool free, int self, int next)
{
    return (free ? ModulePoolBase::kFreeBit : 0u) | (static_cast<uint32_t>(self) & 0x7FFFu) << 15
           | (static_cast<uint32_t>(next) & 0x7FFFu);
}

} // namespace

int modulePoolOfType(int typeCode)
{
    return typeCode >= 0 && typeCode < kTypeCodeCount ? static_cast<int>(kTypePools.pool[typeCode])
                                                      : static_cast<int>(kPoolNone);
}

int modulePoolCapacity(int pool)
{
    return pool >= 0 && pool < kPoolCount ? kCapacity[pool] : 0;
}

int modulePoolGlobalReserve(int pool)
{
    return pool >= 0 && pool < kPoolCount ? kGlobalReserve[pool] : 0;
}

// ---------------------------------------------------------------------------

ModulePoolBase::ModulePoolBase(size_t elementSize, int capacity, int reserve)
    : capacity_(std::max(capacity, 0)),
      reserve_(std::max(reserve, 0))
{
    const int total = capacity_ + reserve_;
    stride_ = (std::max<size_t>(elementSize, 1) + kAlignment - 1) / kAlignment * kAlignment;
    const size_t bytes = stride_ * static_cast<size_t>(total);
    storage_ = mapZeroed(bytes);
    storageBytes_ = mappedBytes(bytes);
    links_ = new uint32_t[static_cast<size_t>(std::max(total, 1))];

    // Each list runs in index order: shared 0..capacity-1, reserve after it.
    for (int i = 0; i < total; ++i) {
        const bool lastOfList = i == capacity_ - 1 || i == total - 1;
        links_[i] = makeLink(true, i, lastOfList ? static_cast<int>(kEndOfList) : i + 1);
    }
    head_ = capacity_ > 0 ? 0 : -1;
    reserveHead_ = reserve_ > 0 ? capacity_ : -1;
    freeShared_ = capacity_;
    freeReserve_ = reserve_;
}

ModulePoolBase::~ModulePoolBase()
{
    destroy();
}

void ModulePoolBase::destroy()
{
    if (storage_ != nullptr)
        ::munmap(storage_, storageBytes_);
    delete[] links_;
    storage_ = nullptr;
    storageBytes_ = 0;
    links_ = nullptr;
}

ModulePoolBase::ModulePoolBase(ModulePoolBase&& other) noexcept
{
    *this = std::move(other);
}

ModulePoolBase& ModulePoolBase::operator=(ModulePoolBase&& other) noexcept
{
    if (this != &other) {
        destroy();
        storage_ = std::exchange(other.storage_, nullptr);
        storageBytes_ = std::exchange(other.storageBytes_, 0);
        links_ = std::exchange(other.links_, nullptr);
        stride_ = std::exchange(other.stride_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        reserve_ = std::exchange(other.reserve_, 0);
        head_ = std::exchange(other.head_, -1);
        reserveHead_ = std::exchange(other.reserveHead_, -1);
        freeShared_ = std::exchange(other.freeShared_, 0);
        freeReserve_ = std::exchange(other.freeReserve_, 0);
        residency_ = std::move(other.residency_);
        populateWanted_.store(other.populateWanted_.exchange(false));
        populateIndex_ = std::exchange(other.populateIndex_, 0);
        populateOffset_ = std::exchange(other.populateOffset_, 0);
    }
    return *this;
}

void ModulePoolBase::touchElementHeads()
{
    for (int i = 0; storage_ != nullptr && i < capacity_ + reserve_; ++i) {
        volatile unsigned char* byte = static_cast<unsigned char*>(element(i));
        *byte = *byte;
    }
}

void ModulePoolBase::populateOnFirstTake()
{
    const int total = capacity_ + reserve_;
    residency_ = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(std::max(total, 1)));
    for (int i = 0; i < total; ++i)
        residency_[static_cast<size_t>(i)].store(0, std::memory_order_relaxed);
}

bool ModulePoolBase::populateTaken(size_t maxBytes)
{
    if (residency_ == nullptr || !populateWanted_.exchange(false, std::memory_order_acq_rel))
        return false;
    const size_t page = pageSize();
    const int total = capacity_ + reserve_;
    size_t done = 0;
    for (; populateIndex_ < total; ++populateIndex_, populateOffset_ = 0) {
        std::atomic<uint8_t>& state = residency_[static_cast<size_t>(populateIndex_)];
        if (state.load(std::memory_order_acquire) != 1)
            continue;
        // The element's pages, from the one that holds its first byte to the
        // one that holds its last (a neighbour's page shared at either end).
        const size_t first = static_cast<size_t>(populateIndex_) * stride_ / page * page;
        const size_t end
            = std::min(((static_cast<size_t>(populateIndex_) + 1) * stride_ + page - 1) / page * page, storageBytes_);
        while (first + populateOffset_ < end) {
            if (done >= maxBytes) {
                populateWanted_.store(true, std::memory_order_release);
                return true;
            }
            const size_t chunk = (std::max(maxBytes - done, page) + page - 1) / page * page;
            const size_t length = std::min(end - first - populateOffset_, chunk);
            bool refused = true;
#ifdef MADV_POPULATE_WRITE
            refused = ::madvise(storage_ + first + populateOffset_, length, MADV_POPULATE_WRITE) != 0;
#endif
            if (refused)
                break;
            populateOffset_ += length;
            done += length;
        }
        state.store(2, std::memory_order_release);
    }
    // Elements taken behind the walk's place wait for the next call.
    populateIndex_ = 0;
    populateOffset_ = 0;
    for (int i = 0; i < total; ++i)
        if (residency_[static_cast<size_t>(i)].load(std::memory_order_acquire) == 1) {
            populateWanted_.store(true, std::memory_order_release);
            return true;
        }
    return false;
}

void ModulePoolBase::touchPages()
{
    // Each page's first byte read and written back: the storage keeps its
    // values, whether elements are in use or not.
    const size_t page = pageSize();
    for (size_t offset = 0; storage_ != nullptr && offset < storageBytes_; offset += page) {
        volatile unsigned char* byte = storage_ + offset;
        *byte = *byte;
    }
}

bool ModulePoolBase::owns(const void* object) const
{
    return indexOf(object) >= 0;
}

int ModulePoolBase::indexOf(const void* object) const
{
    if (storage_ == nullptr || object == nullptr)
        return -1;
    const auto* p = static_cast<const unsigned char*>(object);
    if (p < storage_)
        return -1;
    const size_t offset = static_cast<size_t>(p - storage_);
    if (offset % stride_ != 0)
        return -1;
    const size_t index = offset / stride_;
    return index < static_cast<size_t>(capacity_ + reserve_) ? static_cast<int>(index) : -1;
}

int ModulePoolBase::pop(int32_t& head, int& freeCount)
{
    if (head < 0)
        return -1;
    const int index = head;
    const uint32_t next = links_[index] & 0x7FFFu;
    head = next == kEndOfList ? -1 : static_cast<int32_t>(next);
    links_[index] = kTakenBit | makeLink(false, index, static_cast<int>(kEndOfList));
    --freeCount;
    return index;
}

void ModulePoolBase::push(int32_t& head, int& freeCount, int index)
{
    links_[index] = (links_[index] & kTakenBit) | makeLink(true, index, head < 0 ? static_cast<int>(kEndOfList) : head);
    head = index;
    ++freeCount;
}

void* ModulePoolBase::allocate(bool global)
{
    int index = -1;
    if (global)
        index = pop(reserveHead_, freeReserve_);
    if (index < 0)
        index = pop(head_, freeShared_);
    if (index < 0)
        return nullptr;
    if (residency_ != nullptr && residency_[static_cast<size_t>(index)].load(std::memory_order_relaxed) == 0) {
        residency_[static_cast<size_t>(index)].store(1, std::memory_order_release);
        populateWanted_.store(true, std::memory_order_release);
    }
    return element(index);
}

void ModulePoolBase::release(void* object)
{
    const int index = indexOf(object);
    if (index < 0 || (links_[index] & kFreeBit) != 0)
        return;
    if (index < capacity_)
        push(head_, freeShared_, index);
    else
        push(reserveHead_, freeReserve_, index);
}

// ---------------------------------------------------------------------------

ModulePools::ModulePools()
{
    size_t sizes[kPoolCount] = {};
    for (int t = 0; t < kTypeCodeCount; ++t) {
        const int p = modulePoolOfType(t);
        if (p != kPoolNone)
            sizes[p] = std::max(sizes[p], moduleTypeOps(t).objectSize);
    }
    for (int p = 0; p < kPoolCount; ++p) {
        // A pool whose types are not built yet still gets room for the common
        // module prefix, so its objects can be handed out and recognised.
        const size_t size = std::max(sizes[p], sizeof(ModuleRecord));
        pools_[p] = ModulePoolBase(size, kCapacity[p], kGlobalReserve[p]);
        if (kTouchWhenMade[p])
            pools_[p].touchPages();
        else {
            // A take writes the object's header at once, before any other
            // thread could make it resident: those pages are written now
            // (a page an object; the voices' choruses come from pool E).
            pools_[p].touchElementHeads();
            pools_[p].populateOnFirstTake();
        }
    }
}

bool ModulePools::populateWanted() const
{
    for (const ModulePoolBase& p : pools_)
        if (p.populateWanted())
            return true;
    return false;
}

bool ModulePools::populateTaken(size_t maxBytes)
{
    bool left = false;
    for (ModulePoolBase& p : pools_)
        left = p.populateTaken(maxBytes) || left;
    return left;
}

ModuleRecord* ModulePools::allocate(int typeCode, bool global)
{
    const int p = modulePoolOfType(typeCode);
    if (p == kPoolNone)
        return nullptr;
    return static_cast<ModuleRecord*>(pools_[p].allocate(global));
}

void ModulePools::release(void* object)
{
    if (object == nullptr)
        return;
    for (auto& pool : pools_) {
        if (pool.owns(object)) {
            pool.release(object);
            return;
        }
    }
}

} // namespace vk

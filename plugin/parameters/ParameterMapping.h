#pragma once
// The parameter table: 1,010 slots, each a counted reference to a mapper and
// a cached value. Setting a slot hands the value to its mapper (which edits
// the program model) and caches it; reading asks the mapper and falls back to
// the cache when the mapper cannot tell. Mappers and the preset reader report
// changed slots through notifyValueChanged, which reaches the listener (the
// processor, and through it the editor).
//
// Locking: every operation takes the program model's recursive lock, so the
// cache and the mappers' state change together with the model. The table
// keeps its own reference to that lock (the processor deletes the program
// model before the table). An audio-thread caller must already hold it
// (SoftwareKernelProgram::tryLockForAudio) and skip the call otherwise.
//
// The cached values are atomic: a value stored under the lock is what every
// thread reads (cachedValue, valueTextWithoutLock) once the call that stored
// it has returned, also a thread that cannot take the lock (the audio thread
// while another thread holds it).
//
// Every operation taking an index answers 0, "" or false, or does nothing,
// outside 0..1009.
#include "plugin/parameters/ParameterIndex.h"
#include "plugin/parameters/ParameterMapper.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

class MapperManagerListener {
public:
    virtual ~MapperManagerListener() = default;
    // A slot's value changed; -1 asks the listener to read the slot back.
    virtual void parameterValueChanged(int index, float value) = 0;
    // A mapper left work for the message thread's idle pass (any thread,
    // the audio thread included: no lock, no allocation).
    virtual void idleWorkQueued() {}
};

class ParameterMapping {
public:
    ParameterMapping(SoftwareKernelProgram& program, MapperManagerListener* listener);
    virtual ~ParameterMapping();
    ParameterMapping(const ParameterMapping&) = delete;
    ParameterMapping& operator=(const ParameterMapping&) = delete;

    // Fills the slots (the product's table).
    virtual void buildTable() = 0;
    // Re-sends the slot's cached value through its mapper; the cache stays.
    virtual void applyCachedValue(int index);
    // Caches a value of 0 or more and tells the listener (also of a negative
    // value). Nothing reaches the kernel.
    virtual void notifyValueChanged(int index, float value);
    // Tells the listener that a mapper left work for the idle pass (any
    // thread).
    void notifyIdleWorkQueued()
    {
        if (listener_ != nullptr)
            listener_->idleWorkQueued();
    }

    // Ignores a non-finite value; clamps the others to [-1, 1]; the mapper
    // gets the value, then the slot caches it (also without a mapper).
    void setValue(int index, float value);
    // The mapper's read-back (cached when 0 or more; returned unless it is
    // -1), else the cached value.
    float getValue(int index);
    // Any thread, without the lock.
    float cachedValue(int index) const;
    // Stores a value in the cache only, negative ones too (the preset
    // records, which check their values first); neither the mapper nor the
    // listener hears of it.
    void storeCachedValue(int index, float value);
    juce::String getShortName(int index);
    juce::String getLongName(int index);
    // The mapper's text of the cached value.
    juce::String getValueText(int index);
    // The mapper's text of `value`, for a thread that cannot take the lock: a
    // mapper's text depends only on the slot, the value and its fixed set-up
    // (the effect selectors: also their current kind, which is atomic), and
    // the slots' mappers never change once the table is built.
    juce::String valueTextWithoutLock(int index, float value) const;
    bool hasOwnValueText(int index);
    // After a restore has read part `part` of the program model (0: the
    // global blocks) from outside: every mapper, once, brings its words of
    // that part within what the table's values reach through it
    // (ParameterMapper::holdWithinReach). Nothing is cached or told.
    void holdWithinReach(int part);
    // Whether a kernel report of (module slot, word) belongs to the slot: a
    // Normal or Discrete mapper only owns its own word, other mappers accept
    // every report.
    bool isMapperBoundTo(int index, int moduleSlot, int word);

    ParameterMapper* mapperAt(int index) const;
    int count() const { return ParameterSlotCount; }
    std::recursive_mutex& lock() { return lock_; }

protected:
    // Stores one counted reference of `mapper` in the slot (releasing the
    // one it held).
    void setMapper(int index, ParameterMapper* mapper);

    SoftwareKernelProgram* program_;
    MapperManagerListener* listener_;

private:
    std::recursive_mutex& lock_;
    std::array<ParameterMapper*, ParameterSlotCount> mappers_{};
    std::array<std::atomic<float>, ParameterSlotCount> values_{};
};

} // namespace vk::plugin

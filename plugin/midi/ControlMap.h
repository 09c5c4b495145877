#pragma once
// A control map: which MIDI controllers (CC or NRPN) drive which parameters,
// each over its own range, with the small queue through which the audio
// thread hands learned controllers to the message thread; and the smoothing
// ramps through which controller values reach the parameters.
//
// Locks (process-wide, recursive): the control lock guards each processor's
// current map, learn state and ramps; the map lock guards the contents of
// every map. Where both are taken the control lock comes first (and the
// repository's lock between them). The audio thread only ever tries them.
// Code holding either never waits for an instance's model lock.
#include "engine/core/SpscRing.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>

namespace vk::plugin {

enum ControllerType : int {
    ControllerTypeNone = 0,
    ControllerTypeCC = 1,
    ControllerTypeNRPN = 2,
};

juce::CriticalSection& controlLock();
juce::CriticalSection& mapLock();

// A settings document from disk (maps, "configurations.props", "midi.prefs"):
// read only when within the settings cap, checked by the XML guard, parsed
// from memory. Null when any step fails.
std::unique_ptr<juce::XmlElement> readSettingsXml(const juce::File& file);

// The parameters a map may drive (the learnable ones).
inline constexpr int kFirstControlledParameter = 0;
inline constexpr int kLastControlledParameter = 248;

// Smoothing coefficients per 32-frame slice, fixed for 44,100 Hz.
extern const float kRampFastCoefficient; // 1 - e^(-1000/44100)
extern const float kRampSlowCoefficient; // 1 - e^(-125/44100)

struct ParameterRamp {
    bool active = false;
    float target = 0.0f;
    float current = 0.0f;

    // One slice: false when inactive; else moves toward the target (fast
    // while the gap is above 0.05, slow below), snapping to it within 0.005.
    bool step();
};

// Receives the ramps' output: the processor's setParameter.
class ControlMapHandler {
public:
    virtual ~ControlMapHandler() = default;
    virtual void setControlledParameter(int index, float value) = 0;
};

class ControlMap;

// Parameter -> ramp. Changed only under the control lock on the message
// thread; stepped under it on the audio thread (no allocation there).
class ParameterRampSet {
public:
    void step(ControlMapHandler& handler);
    // Empties the set and gives every parameter of the map an inactive ramp at 0.
    void rebuild(const ControlMap* map);
    // Makes sure the parameter has a ramp (a new one inactive at 0).
    void ensureRamp(int parameter) { ramps_.try_emplace(parameter); }
    // Every ramp stops where it is: it sets nothing more until a
    // controller gives it a new target.
    void stopAll();
    void removeRamp(int parameter) { ramps_.erase(parameter); }
    // The caller may start the ramp it finds: the next step looks at them all.
    ParameterRamp* find(int parameter);
    int size() const { return static_cast<int>(ramps_.size()); }
    // False once a step found every ramp inactive and no ramp was handed out
    // since: a step has nothing to do. Any thread may ask (without the lock).
    bool mayBeActive() const { return mayBeActive_.load(std::memory_order_relaxed); }

private:
    std::map<int, ParameterRamp> ramps_;
    std::atomic<bool> mayBeActive_{false};
};

class ControlMapInterface {
public:
    virtual ~ControlMapInterface() = default;
    // Audio thread, under the control lock: queues a learned controller;
    // dropped when 16 wait.
    virtual void queueAssignment(int type, int number, int parameter, float value) = 0;
    // Audio thread: sets the ramp targets of the controller's entries. False
    // (nothing done) when the map lock is busy.
    virtual bool applyControllerValue(ParameterRampSet* ramps, int type, int number, float value) = 0;
    // Message thread: assigns every queued request.
    virtual void processPendingAssignments(ParameterRampSet* ramps) = 0;
};

class SaveableInterface {
public:
    virtual ~SaveableInterface() = default;
    // False when the file cannot be read, is refused by the XML guard, does
    // not parse or has another root; the assignments are then unchanged.
    virtual bool loadFromFile(const juce::File& file) = 0;
    virtual bool saveToFile(const juce::File& file) = 0;
};

class ControlMap : public ControlMapInterface, public SaveableInterface {
public:
    struct Key {
        int type;
        int number;
        bool operator<(const Key& o) const { return type != o.type ? type < o.type : number < o.number; }
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        int parameter;
        float minimum;
        float maximum;
    };
    // A parameter's controller and range (a parameter has one at the most).
    struct Assignment {
        Key key;
        float minimum;
        float maximum;
        bool operator==(const Assignment&) const = default;
    };
    using Assignments = std::map<int, Assignment>; // by parameter
    struct AssignmentRequest {
        int type = 0;
        int number = -1;
        int parameter = -1;
        float value = 0.0f;
    };
    static constexpr int kQueueCapacity = 16;

    ControlMap() = default;
    ControlMap(const ControlMap&);
    ControlMap& operator=(const ControlMap&);
    ~ControlMap() override = default;

    juce::String getName() const { return name; }

    // ControlMapInterface
    void queueAssignment(int type, int number, int parameter, float value) override;
    bool applyControllerValue(ParameterRampSet* ramps, int type, int number, float value) override;
    void processPendingAssignments(ParameterRampSet* ramps) override;

    // Entry edits (control lock, then map lock).
    void assign(int type, int number, int parameter);
    void clearAssignment(int parameter);
    // Removes every assignment.
    void clearAll();
    float getMinimum(int type, int number, int parameter) const;
    float getMaximum(int type, int number, int parameter) const;
    void setMinimum(int type, int number, int parameter, float value);
    void setMaximum(int type, int number, int parameter, float value);
    // From the parameter index; -1 / 0 when unassigned. Message thread.
    int getControllerNumber(int parameter) const;
    int getControllerType(int parameter) const;
    // Every assignment by parameter; replacing them all (the map's id, name
    // and waiting requests stay).
    Assignments assignments() const;
    void setAssignments(const Assignments& assignments);

    // SaveableInterface
    bool loadFromFile(const juce::File& file) override;
    bool saveToFile(const juce::File& file) override;
    // The document a save writes; loading from a parsed document.
    std::unique_ptr<juce::XmlElement> toXml() const;
    bool loadFromXml(const juce::XmlElement& root);

    const std::multimap<Key, Entry>& entries() const { return entries_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }
    // Requests waiting for processPendingAssignments.
    int queuedAssignments() const { return queue_.size(); }

    int id = -1;
    juce::String name;

private:
    Entry* findEntry(int type, int number, int parameter);
    const Entry* findEntry(int type, int number, int parameter) const;
    // Removes (type, number)'s entry for parameter, or all its entries when
    // parameter < 0, with their index entries. Map lock held.
    void removeEntries(Key key, int parameter);
    // Replaces the waiting requests with a copy of o's. Control lock held.
    void copyQueue(const ControlMap& o);

    std::multimap<Key, Entry> entries_;
    std::map<int, Key> parameterIndex_;
    // Learned controllers waiting for processPendingAssignments: pushed on
    // the audio thread, popped on the message thread, both under the control
    // lock. A copy of the map copies them; under that lock neither side runs,
    // so the copy takes the source's requests out and puts them back.
    mutable SpscRing<AssignmentRequest, kQueueCapacity> queue_;
};

} // namespace vk::plugin

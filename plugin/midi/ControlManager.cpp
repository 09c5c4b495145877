/*
 * Carries controller values from the audio thread into the current control map, and lets the
 * message thread choose, edit and teach that map. A received value goes first to learning, which
 * only queues an assignment, then to the map, which sets ramp targets; stepRamps later moves the
 * ramps and reports them to the handler. The control lock guards the current map and the ramp set:
 * the message thread waits for it, while the audio thread only tries it and keeps a value it could
 * not deliver.
 */
#include "plugin/midi/ControlManager.h"

#include "presets/FileNames.h"

namespace vk::plugin {

// The trailing parentheses zero the arrays, so no slot starts out as waiting. They get their full
// 16512 slots here because the audio thread writes to them and must not allocate.
ControlManager::ControlManager(MidiNRPNListener* listener)
    : MidiNRPNHandler(listener),
      pendingValue_(new float[kControllerSlots]()),
      pendingList_(new uint16_t[kControllerSlots]()),
      isPending_(new bool[kControllerSlots]()),
      repository_(ControlMapRepositorySingleton::getInstance())
{
    if (repository_ != nullptr)
        repository().registerManager(this);
}

ControlManager::~ControlManager()
{
    if (repository_ == nullptr)
        return;
    // Unregistering comes first, and the map pointer is dropped before the repository is released,
    // since the map belongs to the repository.
    repository().unregisterManager(this);
    {
        const juce::ScopedLock control(controlLock());
        currentMap = nullptr;
        currentStored_ = false;
    }
    // The last release in the process saves every map.
    repository_ = nullptr;
}

// Gives each controller one index in the waiting arrays: CC 7 is slot 7, NRPN 5 is slot 133, NRPN
// 16383 is slot 16511, the last. Anything else gives -1, which keepPending ignores. applyPending
// reverses this mapping, so the two must change together.
int ControlManager::controllerSlot(int type, int number)
{
    if (type == ControllerTypeCC && number >= 0 && number < 128)
        return number;
    if (type == ControllerTypeNRPN && number >= 0 && number < 16384)
        return 128 + number;
    return -1;
}

// ---- Audio thread -------------------------------------------------------------

void ControlManager::controllerReceived(int type, int number, float value)
{
    // Acquire pairs with the release store in startLearning: when the flag reads true, the learn
    // parameter set before it is visible too.
    if (learning.load(std::memory_order_acquire))
        learnController(type, number, value);
    const juce::ScopedTryLock control(controlLock());
    if (!control.isLocked() || !applyToCurrentMap(type, number, value))
        keepPending(controllerSlot(type, number), value);
}

bool ControlManager::applyToCurrentMap(int type, int number, float value)
{
    if (currentMap == nullptr)
        return true; // nothing to drive
    if (!currentMap->applyControllerValue(&rampSet, type, number, value))
        return false;
    const int slot = controllerSlot(type, number);
    if (slot >= 0)
        isPending_[slot] = false; // this value supersedes a kept one
    return true;
}

void ControlManager::learnController(int type, int number, float value)
{
    const juce::ScopedTryLock control(controlLock());
    // Nothing goes into the shared empty map, which is never saved.
    if (!control.isLocked() || currentMap == nullptr || !currentStored_)
        return;
    // stopLearning takes no lock, so learning may have ended since controllerReceived looked.
    if (!learning.load(std::memory_order_relaxed) || learnParameter < 0)
        return;
    // Entries change only under the control lock, which is held here.
    const int assignedNumber = currentMap->getControllerNumber(learnParameter);
    const int assignedType = currentMap->getControllerType(learnParameter);
    const bool assignedElsewhere = assignedNumber < 0 || assignedType != type || assignedNumber != number;
    // A moving knob sends a stream of values, but one assignment is enough. If CC 74 arrives while
    // the learn number is -1, it is queued and the number becomes 74, so further values from CC 74
    // fail this test.
    if (assignedElsewhere && number != learnControllerNumber) {
        currentMap->queueAssignment(type, number, learnParameter, value);
        learnControllerNumber = number;
        learnControllerType = type;
    }
}

void ControlManager::keepPending(int slot, float value)
{
    if (slot < 0)
        return;
    pendingValue_[slot] = value;
    if (!isPending_[slot]) {
        isPending_[slot] = true;
        pendingList_[pendingCount_++] = static_cast<uint16_t>(slot);
    }
}

void ControlManager::applyPending()
{
    // Slots that meet a busy map lock move to the front of the list, in order. kept never passes
    // i, so only entries already read are overwritten. If 7, 133 and 74 wait and only 133 is
    // refused, the list ends as 133 with a count of 1.
    int kept = 0;
    for (int i = 0; i < pendingCount_; ++i) {
        const int slot = pendingList_[i];
        if (!isPending_[slot])
            continue; // superseded by a value that was applied
        const int type = slot < 128 ? ControllerTypeCC : ControllerTypeNRPN;
        const int number = slot < 128 ? slot : slot - 128;
        if (currentMap->applyControllerValue(&rampSet, type, number, pendingValue_[slot]))
            isPending_[slot] = false;
        else
            pendingList_[kept++] = static_cast<uint16_t>(slot);
    }
    pendingCount_ = kept;
}

void ControlManager::stepRamps(ControlMapHandler& handler)
{
    // Every slice comes here: with no controller value waiting and every
    // ramp at rest, the lock is not even tried. (Only the audio thread keeps
    // values waiting; a ramp is started only through the set's look-up.)
    if (pendingCount_ == 0 && !rampSet.mayBeActive())
        return;
    const juce::ScopedTryLock control(controlLock());
    if (!control.isLocked() || currentMap == nullptr)
        return;
    // Waiting values set their targets before the step, so their ramps already move in this slice.
    if (pendingCount_ > 0)
        applyPending();
    rampSet.step(handler);
}

// ---- Message thread -------------------------------------------------------------

void ControlManager::makeCurrent(ControlMap* map)
{
    // The caller holds the control lock, so the audio thread sees the pointer, the stored flag and
    // the ramps change together.
    currentMap = map;
    currentStored_ = repository().isStored(map);
    // Choosing a map forgets the id of an unmatched host state. selectMapById therefore sets that
    // id only after this call.
    unmatchedStateId_ = 0;
    rampSet.rebuild(map);
}

void ControlManager::takeStoredMapForLearning()
{
    if (repository_ == nullptr)
        return;
    const juce::ScopedLock control(controlLock());
    if (!currentStored_)
        makeCurrent(repository().getLearningMap());
}

int ControlManager::getStateMapId() const
{
    const juce::ScopedLock control(controlLock());
    return currentStored_ ? currentMap->id : unmatchedStateId_;
}

void ControlManager::stopRamps()
{
    const juce::ScopedLock control(controlLock());
    rampSet.stopAll();
}

void ControlManager::mapRemoved(ControlMap* removed, ControlMap* replacement)
{
    // The repository already holds this lock; juce::CriticalSection is re-entrant, so taking it
    // again does not block.
    const juce::ScopedLock control(controlLock());
    if (currentMap == removed)
        makeCurrent(replacement);
}

void ControlManager::selectMapByName(const juce::String& name)
{
    const juce::ScopedLock control(controlLock());
    makeCurrent(repository().getMap(name));
}

void ControlManager::selectMapById(int id)
{
    const juce::ScopedLock control(controlLock());
    makeCurrent(repository().getMap(repository().getNameById(id)));
    if (!currentStored_)
        unmatchedStateId_ = id;
}

void ControlManager::saveCurrentMap()
{
    const juce::ScopedLock control(controlLock());
    if (currentMap != nullptr && repository().contains(currentMap->name))
        repository().update(currentMap->name, *currentMap);
}

void ControlManager::duplicateMap(const juce::String& typedName)
{
    const juce::String name = presets::makeLegalFileName(typedName);
    const int id = repository().getLowestFreeId();
    ControlMap copy;
    {
        const juce::ScopedLock control(controlLock());
        copy = currentMap != nullptr ? *currentMap : *repository().getEmptyMap();
    }
    // The copy brought the source map's id and name along, so both are replaced before the map is
    // added.
    copy.id = id;
    copy.name = name;
    repository().add(name, copy); // frees the id also when it throws
    const juce::ScopedLock control(controlLock());
    makeCurrent(repository().getMap(name));
}

void ControlManager::createMap(const juce::String& typedName)
{
    const juce::String name = presets::makeLegalFileName(typedName);
    // A name already in use is no error here: that map becomes current and is emptied below,
    // keeping its id.
    if (!repository().contains(name)) {
        ControlMap map;
        map.id = repository().getLowestFreeId();
        map.name = name;
        repository().add(name, map);
    }
    const juce::ScopedLock control(controlLock());
    makeCurrent(repository().getMap(name));
    currentMap->clearAll();
    // makeCurrent built ramps from the entries the map had before clearAll, so the set is built
    // again without them.
    rampSet.rebuild(currentMap);
}

void ControlManager::deleteCurrentMap()
{
    const juce::ScopedLock control(controlLock());
    if (currentMap == nullptr)
        return;
    repository().remove(currentMap->name); // moves this manager too
    // A stored map of the repository: the shared empty map only when none
    // is left.
    makeCurrent(repository().getFallbackMap());
}

void ControlManager::assignController(int type, int number, int parameter)
{
    takeStoredMapForLearning();
    const juce::ScopedLock control(controlLock());
    if (currentMap == nullptr)
        return;
    currentMap->assign(type, number, parameter);
    learnControllerNumber = number;
    learnControllerType = type;
    // applyControllerValue passes over a parameter without a ramp, so a new assignment needs one
    // before it can drive anything.
    rampSet.ensureRamp(parameter);
}

void ControlManager::clearAssignment(int parameter)
{
    const juce::ScopedLock control(controlLock());
    if (currentMap == nullptr)
        return;
    currentMap->clearAssignment(parameter);
    // With the learn number back at -1, the same controller can be learned again; learnController
    // ignores a number equal to the current one.
    learnControllerNumber = -1;
    learnControllerType = ControllerTypeNone;
    rampSet.removeRamp(parameter);
}

void ControlManager::setLearnMinimum(float value)
{
    const juce::ScopedLock control(controlLock());
    if (currentMap == nullptr)
        return;
    if (learnControllerType != ControllerTypeNone && learnControllerNumber >= 0)
        currentMap->setMinimum(learnControllerType, learnControllerNumber, learnParameter, value);
    else
        pendingMinimum = value;
}

void ControlManager::setLearnMaximum(float value)
{
    const juce::ScopedLock control(controlLock());
    if (currentMap == nullptr)
        return;
    if (learnControllerType != ControllerTypeNone && learnControllerNumber >= 0)
        currentMap->setMaximum(learnControllerType, learnControllerNumber, learnParameter, value);
    else
        pendingMaximum = value;
}

juce::StringArray ControlManager::getMapNames() const
{
    return repository_ != nullptr ? repository_->object.getMapNames() : juce::StringArray();
}

bool ControlManager::isCurrentMapStored() const
{
    const juce::ScopedLock control(controlLock());
    return currentStored_;
}

void ControlManager::startLearning(int parameter)
{
    takeStoredMapForLearning();
    const juce::ScopedLock control(controlLock());
    if (currentMap != nullptr) {
        learnParameter = parameter;
        // Starting from the present assignment keeps a controller that already drives this
        // parameter from being queued again.
        learnControllerNumber = currentMap->getControllerNumber(parameter);
        learnControllerType = currentMap->getControllerType(parameter);
    }
    // Set last, so that an audio thread that sees the flag also sees the parameter to learn.
    learning.store(true, std::memory_order_release);
}

void ControlManager::stopLearning()
{
    // Only the flag changes: assignments already queued stay there for processPendingAssignments.
    learning.store(false, std::memory_order_release);
}

void ControlManager::processPendingAssignments()
{
    // While this thread holds the lock, the audio thread's tries fail and incoming values are kept
    // for a later slice.
    const juce::ScopedLock control(controlLock());
    if (currentMap != nullptr)
        currentMap->processPendingAssignments(&rampSet);
}

} // namespace vk::plugin

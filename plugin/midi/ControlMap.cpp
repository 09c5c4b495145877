/*
 * Holds which MIDI controller drives which parameter and over what range, and smooths the values
 * on their way there. Entries are keyed by controller, with an index from parameter back to
 * controller, and the two change together. A controller value sets ramp targets, and the ramp
 * set's step then moves the ramps and reports them. Learned assignments wait in a queue until the
 * message thread turns them into entries. A map is also written to and read from XML.
 */
#include "plugin/midi/ControlMap.h"

#include "presets/FileReplace.h"
#include "presets/GuardedXml.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vk::plugin {

// One lock for the whole process. Where both locks are needed, this one is taken before the map
// lock; the reverse order could deadlock. Entries are added and removed with both held, so holding
// either is enough to walk them.
juce::CriticalSection& controlLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::CriticalSection& mapLock()
{
    static juce::CriticalSection lock;
    return lock;
}

namespace {
// Created with the library, before any instance.
[[maybe_unused]] const bool kLocksMade = (controlLock(), mapLock(), true);

// The share of the remaining gap that one ramp step closes. A rate of 1000 gives 1 - exp(-0.0227),
// about 0.0224; a rate of 125 gives about 0.0028.
float coefficient(double rate)
{
    return static_cast<float>(1.0 - std::exp(-rate / 44100.0));
}

// Attribute names match in any case.
const juce::String* findAttribute(const juce::XmlElement& e, const char* name)
{
    for (int i = 0; i < e.getNumAttributes(); ++i)
        if (e.getAttributeName(i).equalsIgnoreCase(name))
            return &e.getAttributeValue(i);
    return nullptr;
}

int intAttribute(const juce::XmlElement& e, const char* name, int fallback)
{
    const juce::String* v = findAttribute(e, name);
    return v != nullptr ? v->getIntValue() : fallback;
}

// A decimal number; 0 when missing, unreadable or not finite; else clamped
// to 0..1.
float rangeAttribute(const juce::XmlElement& e, const char* name)
{
    const juce::String* v = findAttribute(e, name);
    if (v == nullptr)
        return 0.0f;
    // std::from_chars skips no leading spaces, hence the trim. It stops where the number ends, so
    // 0.5x gives 0.5.
    const std::string s = v->trim().toStdString();
    float f = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
    // from_chars accepts inf and nan, and a nan would slip through both comparisons of the clamp.
    if (ec != std::errc() || !std::isfinite(f))
        return 0.0f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Shortest text that reads back as the same float.
juce::String floatText(float f)
{
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), f);
    return ec == std::errc() ? juce::String(buf, static_cast<size_t>(end - buf)) : juce::String("0");
}

// loadFromXml compares against the same words, so a change here must be made there too, or saved
// maps lose their controller types.
const char* typeText(int type)
{
    switch (type) {
    case ControllerTypeCC:
        return "cc";
    case ControllerTypeNRPN:
        return "nrpn";
    default:
        return "none";
    }
}

} // namespace

std::unique_ptr<juce::XmlElement> readSettingsXml(const juce::File& file)
{
    juce::MemoryBlock bytes;
    // The size limit applies before parsing, so an oversized file never reaches the parser.
    if (!presets::readFileCapped(file, presets::kSettingsXmlLimits.maxBytes, bytes))
        return nullptr;
    juce::String error;
    return presets::parseGuardedXml(presets::textFromBytes(bytes.getData(), bytes.getSize()),
                                    presets::kSettingsXmlLimits, error);
}

const float kRampFastCoefficient = coefficient(1000.0);
const float kRampSlowCoefficient = coefficient(125.0);

// ---- Ramps -------------------------------------------------------------------

bool ParameterRamp::step()
{
    if (!active)
        return false;
    const float gap = target - current;
    // A wide gap closes fast, the last stretch slowly. Going from 0 to 1 takes about 130 fast
    // steps to come within 0.05, then about 810 slow ones to come within 0.005.
    const float c = std::fabs(gap) > 0.05f ? kRampFastCoefficient : kRampSlowCoefficient;
    const float next = current + c * gap;
    // Each step closes only a share of the gap, so this snap is what brings the ramp to rest. The
    // call still returns true, so the handler gets the exact target.
    if (std::fabs(next - target) < 0.005f) {
        current = target;
        active = false;
    } else {
        current = next;
    }
    return true;
}

void ParameterRampSet::step(ControlMapHandler& handler)
{
    if (!mayBeActive())
        return;
    bool moving = false;
    for (auto& [parameter, ramp] : ramps_) {
        if (ramp.step())
            handler.setControlledParameter(parameter, ramp.current);
        moving = moving || ramp.active;
    }
    mayBeActive_.store(moving, std::memory_order_relaxed);
}

void ParameterRampSet::stopAll()
{
    for (auto& [parameter, ramp] : ramps_)
        ramp.active = false;
}

void ParameterRampSet::rebuild(const ControlMap* map)
{
    if (map == nullptr)
        return;
    // Ramps of the old map go, with their positions and any motion under way. A null map leaves
    // the set as it was.
    ramps_.clear();
    for (const auto& [key, entry] : map->entries())
        ramps_.try_emplace(entry.parameter);
}

ParameterRamp* ParameterRampSet::find(int parameter)
{
    const auto it = ramps_.find(parameter);
    if (it == ramps_.end())
        return nullptr;
    // The look-up itself raises the flag, because the caller is about to start the ramp; with the
    // flag down, step would return early and not move it.
    mayBeActive_.store(true, std::memory_order_relaxed);
    return &it->second;
}

// ---- The map -------------------------------------------------------------------

ControlMap::ControlMap(const ControlMap& o)
    : ControlMapInterface(),
      SaveableInterface()
{
    *this = o;
}

ControlMap& ControlMap::operator=(const ControlMap& o)
{
    // copyQueue empties this map's queue first, so copying a map onto itself would lose the
    // waiting requests.
    if (this == &o)
        return *this;
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock map(mapLock());
    entries_ = o.entries_;
    parameterIndex_ = o.parameterIndex_;
    id = o.id;
    name = o.name;
    copyQueue(o);
    return *this;
}

// The source's requests are read by popping them, so they are held aside and pushed back in the
// same order. The control lock held by operator= keeps learnController from pushing in between.
void ControlMap::copyQueue(const ControlMap& o)
{
    AssignmentRequest r;
    while (queue_.pop(r)) {}
    AssignmentRequest waiting[kQueueCapacity];
    int n = 0;
    while (n < kQueueCapacity && o.queue_.pop(waiting[n]))
        ++n;
    for (int i = 0; i < n; ++i) {
        o.queue_.push(waiting[i]);
        queue_.push(waiting[i]);
    }
}

void ControlMap::queueAssignment(int type, int number, int parameter, float value)
{
    queue_.push({type, number, parameter, value});
}

// False means only that the map lock was busy and the value should be tried again. A controller
// with no assignment gives true, so its value is not kept waiting.
bool ControlMap::applyControllerValue(ParameterRampSet* ramps, int type, int number, float value)
{
    const juce::ScopedTryLock lock(mapLock());
    if (!lock.isLocked())
        return false;
    if (ramps == nullptr)
        return true;
    const auto [first, last] = entries_.equal_range(Key{type, number});
    for (auto it = first; it != last; ++it) {
        if (ParameterRamp* ramp = ramps->find(it->second.parameter)) {
            // With a range of 0.2 to 0.6, a value of 0.5 gives 0.4. A minimum above the maximum
            // reverses the sweep: from 1 to 0, a value of 0.25 gives 0.75.
            ramp->target = (it->second.maximum - it->second.minimum) * value + it->second.minimum;
            ramp->active = true;
        }
    }
    return true;
}

void ControlMap::processPendingAssignments(ParameterRampSet* ramps)
{
    const juce::ScopedLock control(controlLock());
    AssignmentRequest r;
    while (queue_.pop(r)) {
        assign(r.type, r.number, r.parameter);
        applyControllerValue(ramps, r.type, r.number, r.value);
        if (ramps != nullptr)
            ramps->ensureRamp(r.parameter);
    }
}

// The key comes by value because callers pass one stored in parameterIndex_, whose element is
// erased here. The caller holds both locks. A negative parameter removes every entry on the key.
void ControlMap::removeEntries(Key key, int parameter)
{
    const auto [first, last] = entries_.equal_range(key);
    for (auto it = first; it != last;) {
        if (parameter < 0 || it->second.parameter == parameter) {
            parameterIndex_.erase(it->second.parameter);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// A parameter has at most one controller, though a controller can drive several parameters. Moving
// a parameter from CC 7 to CC 74 removes its old entry and starts the new one at 0 to 1; assigning
// the same controller again keeps the range.
void ControlMap::assign(int type, int number, int parameter)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock map(mapLock());
    const auto old = parameterIndex_.find(parameter);
    if (old != parameterIndex_.end()) {
        if (old->second == Key{type, number})
            return;
        removeEntries(old->second, parameter);
    }
    entries_.insert(entries_.upper_bound(Key{type, number}), {Key{type, number}, Entry{parameter, 0.0f, 1.0f}});
    parameterIndex_[parameter] = Key{type, number};
}

void ControlMap::clearAssignment(int parameter)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock map(mapLock());
    const auto old = parameterIndex_.find(parameter);
    if (old != parameterIndex_.end())
        removeEntries(old->second, parameter);
}

void ControlMap::clearAll()
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock map(mapLock());
    entries_.clear();
    parameterIndex_.clear();
}

ControlMap::Entry* ControlMap::findEntry(int type, int number, int parameter)
{
    const auto [first, last] = entries_.equal_range(Key{type, number});
    for (auto it = first; it != last; ++it)
        if (it->second.parameter == parameter)
            return &it->second;
    return nullptr;
}

const ControlMap::Entry* ControlMap::findEntry(int type, int number, int parameter) const
{
    return const_cast<ControlMap*>(this)->findEntry(type, number, parameter);
}

float ControlMap::getMinimum(int type, int number, int parameter) const
{
    const juce::ScopedLock map(mapLock());
    const Entry* e = findEntry(type, number, parameter);
    return e != nullptr ? e->minimum : 0.0f;
}

float ControlMap::getMaximum(int type, int number, int parameter) const
{
    const juce::ScopedLock map(mapLock());
    const Entry* e = findEntry(type, number, parameter);
    return e != nullptr ? e->maximum : 1.0f;
}

void ControlMap::setMinimum(int type, int number, int parameter, float value)
{
    const juce::ScopedLock map(mapLock());
    if (Entry* e = findEntry(type, number, parameter))
        e->minimum = value;
}

void ControlMap::setMaximum(int type, int number, int parameter, float value)
{
    const juce::ScopedLock map(mapLock());
    if (Entry* e = findEntry(type, number, parameter))
        e->maximum = value;
}

// Takes no lock itself: learnController calls it with the control lock held, which is enough to
// keep the index still.
int ControlMap::getControllerNumber(int parameter) const
{
    const auto it = parameterIndex_.find(parameter);
    return it != parameterIndex_.end() ? it->second.number : -1;
}

int ControlMap::getControllerType(int parameter) const
{
    const auto it = parameterIndex_.find(parameter);
    return it != parameterIndex_.end() ? it->second.type : ControllerTypeNone;
}

ControlMap::Assignments ControlMap::assignments() const
{
    const juce::ScopedLock map(mapLock());
    Assignments all;
    for (const auto& [key, entry] : entries_)
        all[entry.parameter] = {key, entry.minimum, entry.maximum};
    return all;
}

// Replaces every entry under both locks, so a reader that takes either sees no half-filled map.
// Ramp sets are not touched; their owner has to rebuild them to follow new parameters.
void ControlMap::setAssignments(const Assignments& assignments)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock map(mapLock());
    entries_.clear();
    parameterIndex_.clear();
    for (const auto& [parameter, a] : assignments) {
        entries_.insert(entries_.upper_bound(a.key), {a.key, Entry{parameter, a.minimum, a.maximum}});
        parameterIndex_[parameter] = a.key;
    }
}

// ---- Files -------------------------------------------------------------------

std::unique_ptr<juce::XmlElement> ControlMap::toXml() const
{
    const juce::ScopedLock map(mapLock());
    auto root = std::make_unique<juce::XmlElement>("map");
    root->setAttribute("name", name);
    root->setAttribute("id", id);
    juce::XmlElement* inner = root->createNewChildElement("map");
    inner->setAttribute("name", "map");
    juce::XmlElement* control = nullptr;
    Key lastKey{0, 0};
    for (const auto& [key, entry] : entries_) {
        // Entries on the same controller lie next to each other, so CC 7 with two parameters gives
        // one control element with two entries. The null test covers the first entry, whose key
        // could equal lastKey's starting value.
        if (control == nullptr || !(key == lastKey)) {
            control = inner->createNewChildElement("control");
            control->setAttribute("type", typeText(key.type));
            control->setAttribute("id", key.number);
            lastKey = key;
        }
        juce::XmlElement* e = control->createNewChildElement("entry");
        e->setAttribute("param", entry.parameter);
        e->setAttribute("min", floatText(entry.minimum));
        e->setAttribute("max", floatText(entry.maximum));
    }
    return root;
}

bool ControlMap::saveToFile(const juce::File& file)
{
    // toXml releases the map lock before the file is written, so disk work does not hold up the
    // audio thread's look-ups.
    const juce::String text = toXml()->toString();
    const std::string utf8 = text.toStdString();
    return presets::writeFileReplacing(file, utf8.data(), utf8.size()).wasOk();
}

bool ControlMap::loadFromXml(const juce::XmlElement& root)
{
    const juce::ScopedLock control(controlLock());
    const juce::ScopedLock map(mapLock());
    // Name and id are taken before the tag is checked, so they may change even when the result is
    // false. Existing entries are not cleared; the file's assignments are laid over them.
    if (const juce::String* n = findAttribute(root, "name"))
        name = *n;
    if (findAttribute(root, "id") != nullptr)
        id = intAttribute(root, "id", 0);
    if (!root.getTagName().equalsIgnoreCase("map"))
        return false;
    for (const juce::XmlElement* inner : root.getChildIterator()) {
        const juce::String* innerName = findAttribute(*inner, "name");
        if (!inner->getTagName().equalsIgnoreCase("map") || innerName == nullptr || *innerName != "map")
            continue;
        for (const juce::XmlElement* c : inner->getChildIterator()) {
            if (!c->getTagName().equalsIgnoreCase("control"))
                continue;
            const int number = intAttribute(*c, "id", 0);
            const juce::String* t = findAttribute(*c, "type");
            // Matched in exact lower case, unlike the tag names. Anything else becomes
            // ControllerTypeNone, and its entries are still read.
            const int type = t == nullptr   ? ControllerTypeNone
                             : *t == "cc"   ? ControllerTypeCC
                             : *t == "nrpn" ? ControllerTypeNRPN
                                            : ControllerTypeNone;
            for (const juce::XmlElement* e : c->getChildIterator()) {
                if (!e->getTagName().equalsIgnoreCase("entry"))
                    continue;
                const int parameter = intAttribute(*e, "param", 0);
                if (parameter < kFirstControlledParameter || parameter > kLastControlledParameter)
                    continue;
                const float minimum = rangeAttribute(*e, "min");
                const float maximum = rangeAttribute(*e, "max");
                // The entry must exist before its range can be set. When a parameter appears twice
                // in the file, the later entry wins, controller and range.
                assign(type, number, parameter);
                setMinimum(type, number, parameter, minimum);
                setMaximum(type, number, parameter, maximum);
            }
        }
    }
    return true;
}

bool ControlMap::loadFromFile(const juce::File& file)
{
    const auto root = readSettingsXml(file);
    return root != nullptr && loadFromXml(*root);
}

} // namespace vk::plugin

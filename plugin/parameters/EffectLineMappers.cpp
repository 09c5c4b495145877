/*
 * Turns a layer's effect-slot parameters into edits of the part's connection table and module
 * words. EffectSelectorMapper picks the type: its ModuleSelectorMapper reroutes the signal through
 * that type's module, and the type's EffectLineMapper then serves the slot's values and
 * modulation. The kernel program holds the state, so getters find the current choice by looking
 * for connections. The mappers themselves remember little beyond the current type, which is set by
 * selectType and refreshed by readType. A type change is first checked against the table's
 * capacity, then removes the old connections before adding new ones.
 */
#include "plugin/parameters/EffectLineMappers.h"

#include "plugin/parameters/EffectNames.h"
#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// The modulation sources of effect controls, in the order of
// EffectModSourceNames: (slot, port), -1 for none. The panel's envelopes
// and LFO are not the kernel's slots of those names (ParameterIds.h).
struct ModSource {
    int slot, port;
};
constexpr ModSource kEffectModSources[EffectModSourceCount] = {
    {-1, -1}, // none
    {kSlotKeyboard, 0}, // key follow
    {kPanelEnv1Slot, 0}, // envelope 1
    {kPanelEnv2Slot, 0}, // envelope 2
    {kSlotGalaxy, kGalaxyXRotatedPort}, // Galaxy X rotated
    {kSlotGalaxy, kGalaxyYRotatedPort}, // Galaxy Y rotated
    {kPanelLfoSourceSlot, 0}, // LFO
    {kSlotStepSequencer, 0}, // sequencer
    {kSlotKeyboard, kKeyboardVelocityPort}, // velocity
    {kSlotKeyboard, kKeyboardAftertouchPort}, // aftertouch
};

// The effect slot's chain: pre effect mixer -> filter 1, post effect
// filter 2 -> amplifier.
struct Line {
    ModSource source;
    // Here the port field is the input number at the destination slot.
    ModSource dest;
};
// Indexed by effect slot: 0 pre, 1 post. The selector's constructor indexes it with its masked
// argument, not with effectSlot_, because chain_ is declared before effectSlot_ and so is
// initialized first.
constexpr Line kLines[2] = {{{kSlotMixer, 0}, {kSlotFilter1, 0}}, {{kSlotFilter2, 0}, {kSlotAmp, 0}}};

} // namespace

// ---------------------------------------------------------------------------

ModuleSelectorMapper::ModuleSelectorMapper(SoftwareKernelProgram& program, int part, int sourceSlot, int sourcePort,
                                           int destSlot, int destInput)
    : program_(program),
      part_(part),
      sourceSlot_(sourceSlot),
      sourcePort_(sourcePort),
      destSlot_(destSlot),
      destInput_(destInput)
{}

// The order of the calls numbers the options, and that number is what setValue, getValue and fits
// use. Options past kMaxOptions are dropped.
void ModuleSelectorMapper::addOption(int moduleSlot, int input, int output)
{
    if (optionCount_ < kMaxOptions)
        options_[optionCount_++] = {moduleSlot, input, output};
}

// A straight option needs one connection, a module option both of its halves; with only one half
// present it counts as not connected. The literal 0 after the source port is the connection kind.
bool ModuleSelectorMapper::connected(int k) const
{
    if (k < 0 || k >= optionCount_)
        return false;
    const Option& o = options_[k];
    if (o.slot < 0)
        return program_.findConnection(part_, sourceSlot_, sourcePort_, 0, destSlot_, destInput_) >= 0;
    return program_.findConnection(part_, sourceSlot_, sourcePort_, 0, o.slot, o.input) >= 0
           && program_.findConnection(part_, o.slot, o.output, 0, destSlot_, destInput_) >= 0;
}

// Expects a valid k, as it does no range check of its own; setValue passes only options that
// connected() has confirmed.
void ModuleSelectorMapper::disconnect(int k)
{
    const Option& o = options_[k];
    if (o.slot < 0) {
        program_.removeConnection(part_, sourceSlot_, sourcePort_, 0, destSlot_, destInput_);
        return;
    }
    program_.removeConnection(part_, sourceSlot_, sourcePort_, 0, o.slot, o.input);
    program_.removeConnection(part_, o.slot, o.output, 0, destSlot_, destInput_);
}

// Both halves of a module route are made at 1.0, the amount holdWithinReach later keeps them at.
void ModuleSelectorMapper::connect(int k)
{
    const Option& o = options_[k];
    if (o.slot < 0) {
        program_.addConnection(part_, sourceSlot_, sourcePort_, 0, destSlot_, destInput_, kQ14One, 0);
        return;
    }
    program_.addConnection(part_, o.slot, o.output, 0, destSlot_, destInput_, kQ14One, 0);
    program_.addConnection(part_, sourceSlot_, sourcePort_, 0, o.slot, o.input, kQ14One, 0);
}

// Works out the table size after a switch to option k without changing anything. Going from the
// straight line to a module adds 2 and frees 1, so the count grows by 1; the way back adds 1 and
// frees 2. An option that is already connected adds nothing.
bool ModuleSelectorMapper::fits(int k, int more) const
{
    if (k < 0 || k >= optionCount_)
        return false;
    // Counts 1 for a connection that would have to be added and 0 for one that exists, since an
    // existing half of the route takes no new entry.
    auto missing = [this](int srcSlot, int srcPort, int dstSlot, int dstInput) {
        return program_.findConnection(part_, srcSlot, srcPort, 0, dstSlot, dstInput) < 0 ? 1 : 0;
    };
    int count = program_.connections(part_).count() + more;
    const Option& o = options_[k];
    if (o.slot < 0)
        count += missing(sourceSlot_, sourcePort_, destSlot_, destInput_);
    else
        count += missing(o.slot, o.output, destSlot_, destInput_) + missing(sourceSlot_, sourcePort_, o.slot, o.input);
    // Takes off what setValue will remove: one connection for a straight route, two for a route
    // through a module.
    for (int i = 0; i < optionCount_; ++i)
        if (i != k && connected(i))
            count -= options_[i].slot < 0 ? 1 : 2;
    return count <= SoftwareKernelProgram::kMaxConnections;
}

void ModuleSelectorMapper::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // Low and high are the same, so the amount is pinned to exactly 1.0 rather than kept in a
    // range.
    const auto hold = [this](int srcSlot, int srcPort, int dstSlot, int dstInput) {
        program_.holdConnectionAmounts(part_, srcSlot, srcPort, 0, dstSlot, dstInput, kQ14One, kQ14One);
    };
    for (int k = 0; k < optionCount_; ++k) {
        const Option& o = options_[k];
        if (o.slot < 0) {
            hold(sourceSlot_, sourcePort_, destSlot_, destInput_);
        } else {
            hold(sourceSlot_, sourcePort_, o.slot, o.input);
            hold(o.slot, o.output, destSlot_, destInput_);
        }
    }
}

void ModuleSelectorMapper::setValue(int, float value)
{
    const int k = stepOf(value, optionCount_);
    // Choosing the option already in place leaves its connections untouched.
    if (optionCount_ == 0 || connected(k))
        return;
    // Removal comes first, so the table never holds the old and the new route together and fits()
    // needs to judge only the final count.
    for (int i = 0; i < optionCount_; ++i)
        if (connected(i))
            disconnect(i);
    connect(k);
}

float ModuleSelectorMapper::getValue(int)
{
    // The added half gives the middle of the step, away from the borders where rounding could tip
    // it into a neighbour: option 2 of 6 reads as 2.5 / 6, about 0.417.
    for (int i = 0; i < optionCount_; ++i)
        if (connected(i))
            return (static_cast<float>(i) + 0.5f) / static_cast<float>(optionCount_);
    return 0.0f;
}

// ---------------------------------------------------------------------------

EffectLineMapper::EffectLineMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer, int effectSlot,
                                   int module, const std::vector<EffectParam>& params)
    : EffectTypeMapper(params),
      table_(table),
      program_(program),
      layer_(layer),
      effectSlot_(effectSlot),
      module_(module)
{}

int EffectLineMapper::fold(int index) const
{
    return foldEffectSlotIndex(index);
}

void EffectLineMapper::setQ14(int word, float value)
{
    program_.setModuleParameter(part(), module_, word, value);
}

float EffectLineMapper::getQ14(int word) const
{
    return program_.getModuleParameter(part(), module_, word);
}

void EffectLineMapper::setRaw(int word, int16_t raw)
{
    program_.setModuleWord(part(), module_, word, raw);
}

// Returns false and leaves *out untouched when the module has no block or the word lies outside
// it. The unsigned word is reinterpreted as signed, so 0xFFFF reads as -1.
bool EffectLineMapper::readRaw(int word, int16_t* out) const
{
    int length = 0;
    const uint16_t* b = program_.getModuleBlock(part(), module_, &length);
    if (b == nullptr || word < 0 || word >= length)
        return false;
    *out = static_cast<int16_t>(b[word]);
    return true;
}

void EffectLineMapper::holdRaw(int word, int low, int high)
{
    holdModuleWord(program_, part(), module_, word, low, high);
}

// Unlike the chain's connections, these carry an editable amount, so they are held to a range
// instead of to 1.0. The "none" entry has no slot and is skipped.
void EffectLineMapper::holdModAmounts(int input)
{
    for (const ModSource& s : kEffectModSources)
        if (s.slot >= 0)
            program_.holdConnectionAmounts(part(), s.slot, s.port, 0, module_, input, kQ14ReachLow, kQ14ReachHigh);
}

// False for "none" in every case, as its slot is -1.
bool EffectLineMapper::sourceConnected(int k, int input) const
{
    const ModSource& s = kEffectModSources[k];
    return s.slot >= 0 && program_.findConnection(part(), s.slot, s.port, 0, module_, input) >= 0;
}

// Leaves at most one of the listed sources on the input. "None" never counts as connected, so
// choosing it gets past the early return, removes what is there and adds nothing.
void EffectLineMapper::selectSource(int input, float value, int amountSlot)
{
    const int k = stepOf(value, EffectModSourceCount);
    if (sourceConnected(k, input))
        return;
    for (int i = 0; i < EffectModSourceCount; ++i)
        if (sourceConnected(i, input))
            program_.removeConnection(part(), kEffectModSources[i].slot, kEffectModSources[i].port, 0, module_, input);
    const ModSource& s = kEffectModSources[k];
    if (s.slot >= 0)
        program_.addConnection(part(), s.slot, s.port, 0, module_, input, kQ14One, 0);
    // The new connection starts at 1.0, so the amount parameter is applied again from the table's
    // cached value. amountSlot is given for the pre slot; the product shifts it to the post slot
    // when effectSlot_ is 1.
    table_.applyCachedValue(
        layerParameterIndex(static_cast<unsigned>(amountSlot + kEffectSlotSize * effectSlot_), layer_));
}

float EffectLineMapper::sourceValue(int input) const
{
    // Gives the middle of a tenth: velocity, entry 8, reads as 0.85. "None" is never found and
    // ends as 0.
    for (int k = 0; k < EffectModSourceCount; ++k)
        if (sourceConnected(k, input))
            return static_cast<float>(k) / 10.0f + 0.05f;
    return 0.0f;
}

// Does nothing while no source is connected; selectSource re-applies the cached amount once one is
// chosen.
void EffectLineMapper::setModAmount(int input, float value)
{
    for (int k = 0; k < EffectModSourceCount; ++k)
        if (sourceConnected(k, input))
            program_.setConnectionAmount(part(), kEffectModSources[k].slot, kEffectModSources[k].port, 0, module_,
                                         input, toQ14Word(value));
}

// Reads the first connected source in table order, and gives -1.0 when there is none.
float EffectLineMapper::modAmount(int input) const
{
    for (int k = 0; k < EffectModSourceCount; ++k)
        if (sourceConnected(k, input))
            return q14ToFloat(program_.getConnectionAmount(part(), kEffectModSources[k].slot, kEffectModSources[k].port,
                                                           0, module_, input));
    return -1.0f;
}

EffectRingModMapper::EffectRingModMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer,
                                         int effectSlot, int module, const std::vector<EffectParam>& params)
    : EffectLineMapper(table, program, layer, effectSlot, module, params)
{}

// Called by selectType on a change to this type. readType does not call it, so a type recognized
// from the program's connections may lack its gate; gateConnected tells.
void EffectRingModMapper::activate()
{
    program_.addConnection(part(), kSlotNoteGate, 0, 0, module_, 0, kQ14One, 0);
}

void EffectRingModMapper::deactivate()
{
    program_.removeConnection(part(), kSlotNoteGate, 0, 0, module_, 0);
}

bool EffectRingModMapper::gateConnected() const
{
    return program_.findConnection(part(), kSlotNoteGate, 0, 0, module_, 0) >= 0;
}

void EffectRingModMapper::holdWithinReach(int part)
{
    EffectLineMapper::holdWithinReach(part);
    // The parameter hides the method part(), hence this->.
    if (part == this->part())
        program_.holdConnectionAmounts(part, kSlotNoteGate, 0, 0, module_, 0, kQ14One, kQ14One);
}

// ---------------------------------------------------------------------------

EffectSelectorMapper::EffectSelectorMapper(ParameterMapping& table, SoftwareKernelProgram& program, int layer,
                                           int effectSlot)
    : EffectTypeSelector("Effect Selector"),
      table_(table),
      chain_(program, layer + 1, kLines[effectSlot & 1].source.slot, kLines[effectSlot & 1].source.port,
             kLines[effectSlot & 1].dest.slot, kLines[effectSlot & 1].dest.port),
      layer_(layer),
      effectSlot_(effectSlot & 1)
{
    // Each type's module in this position (none: the straight line) and
    // its mapper, from the type's description.
    for (int t = 0; t < kTypeCount; ++t) {
        const EffectDescription* d = findEffectDescription(EffectFamily::Program, t);
        const int module = d == nullptr ? -1 : (effectSlot_ == 0 ? d->preModule : d->postModule);
        // Each type adds an option, even one without a description, which becomes a straight line.
        // Option numbers therefore equal type numbers, and readType and typeChangeFits rely on
        // that.
        chain_.addOption(module, d == nullptr ? -1 : d->chainInput, module < 0 ? -1 : 0);
        if (d == nullptr)
            continue;
        if (t == kRingModType)
            mappers_[t] = new EffectRingModMapper(table, program, layer, effectSlot_, module, d->params);
        else
            mappers_[t] = new EffectLineMapper(table, program, layer, effectSlot_, module, d->params);
    }
}

bool EffectSelectorMapper::typeChangeFits(int t) const
{
    // The cast relies on the constructor having put an EffectRingModMapper at kRingModType, which
    // it does when that type has a description.
    const auto* ring = static_cast<const EffectRingModMapper*>(mappers_[kRingModType]);
    int gate = 0;
    // The gate is a connection besides the chain. From the straight line to the ring modulator the
    // table grows by 2 - 1 + 1 = 2; leaving that type frees the gate's entry again.
    if (t == kRingModType && !ring->gateConnected())
        gate = 1;
    else if (currentType_ == kRingModType && t != kRingModType && ring->gateConnected())
        gate = -1;
    return chain_.fits(t, gate);
}

bool EffectSelectorMapper::isTypeSlot(int index) const
{
    return foldEffectSlotIndex(index) == kEffectType;
}

void EffectSelectorMapper::selectType(int index, float value)
{
    const int t = stepOf(value, kTypeCount);
    // A chain that does not fit into the part's connection table keeps the
    // old chain and type rather than cutting the signal path.
    if (!typeChangeFits(t))
        return;
    const bool changed = t != currentType_;
    // Must run before currentType_ changes, so that the old type's mapper drops its extra
    // connection, and before the chain is rewired, so that its table entry is free by then.
    if (changed && current() != nullptr)
        current()->deactivate();
    // Runs for an unchanged type too, which restores the route if it is not connected.
    chain_.setValue(index, value);
    if (!changed)
        return;
    currentType_ = t;
    if (current() != nullptr)
        current()->activate();
    // The slot's indices mean something else under the new type, so both of its index ranges are
    // announced as changed.
    const int first = kEffectSlotFirst + kEffectSlotSize * effectSlot_;
    for (int i = first; i < first + kEffectSlotSize; ++i)
        table_.notifyValueChanged(layerParameterIndex(static_cast<unsigned>(i), layer_), -1.0f);
    const int extended = kEffectSlotExtendedFirst + kEffectSlotExtendedSize * effectSlot_;
    for (int i = extended; i < extended + kEffectSlotExtendedSize; ++i)
        table_.notifyValueChanged(layerParameterIndex(static_cast<unsigned>(i), layer_), -1.0f);
}

// Reading has a side effect: currentType_ follows the route found in the program, without activate
// or deactivate. With no route connected the value is 0.
float EffectSelectorMapper::readType(int index)
{
    const float v = chain_.getValue(index);
    currentType_ = stepOf(v, kTypeCount);
    return v;
}

void EffectSelectorMapper::holdWithinReach(int part)
{
    EffectTypeSelector::holdWithinReach(part);
    chain_.holdWithinReach(part);
}

// The prefix names layer and slot, such as "UEf1" for the upper pre slot. Between dry/wet and
// output, two neighbouring indices share a number: kEffectValue1 + 2 and + 3 both give 2, and the
// parity of the folded index picks "Pr" or "Md".
juce::String EffectSelectorMapper::getShortName(int index)
{
    const int f = foldEffectSlotIndex(index);
    juce::String name = juce::String(layer_ == 0 ? "UEf" : "LEf") + (effectSlot_ == 0 ? "1" : "2");
    if (f == kEffectDryWet)
        return name + "DW";
    if (f > kEffectDryWet && f < kEffectOutput)
        return name + ((f & 1) != 0 ? "Pr" : "Md") + juce::String((f - kEffectValue1) / 2 + 1);
    if (f == kEffectOutput)
        return name + "Out";
    if (f == kEffectType)
        return name + "Typ";
    // Numbers the extended indices by their distance from the type index, padded to three places:
    // distance 12 gives "N 12".
    if (f > kEffectType && f < kEffectSlotExtendedFirst + kEffectSlotExtendedSize)
        return name + formatText("N%3d", f - kEffectType);
    return name + formatText("%3d", f);
}

} // namespace vk::plugin

/*
 * Turns parameter values into connection amounts of a SoftwareKernelProgram and reads them back. A
 * mapper names its connection by a ConnectionRef and looks it up in the program when read, so
 * reads follow the program's current content; some keep the last value for when the connection is
 * missing. The two switches that steer a partner amount mapper change its mode or selector and
 * then have the amount written again, so the order inside their setters matters. The
 * holdWithinReach methods pass the program lower and upper bounds for the connections of one part.
 */
#include "plugin/parameters/ConnectionMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// Envelope keyboard follow: the keyboard's key-follow output feeds these
// envelope inputs (the times and the sustain level follow the key).
constexpr int kKeyFollowPort = 1;
constexpr int kKeyFollowInputs[3] = {2, 3, 5};
constexpr uint16_t kKeyFollowExtra = 176;

} // namespace

int findConnection(const SoftwareKernelProgram& program, const ConnectionRef& c)
{
    // Callers take a negative result to mean that there is no such connection.
    return program.findConnection(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput);
}

bool connectionAmount(const SoftwareKernelProgram& program, const ConnectionRef& c, int16_t* amount)
{
    // A missing connection leaves *amount untouched, so callers can tell it from a stored amount
    // of 0 and fall back to their own value.
    if (findConnection(program, c) < 0)
        return false;
    *amount = program.getConnectionAmount(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput);
    return true;
}

void setConnectionAmount(SoftwareKernelProgram& program, const ConnectionRef& c, int16_t amount)
{
    program.setConnectionAmount(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput, amount);
}

void holdConnectionAmount(SoftwareKernelProgram& program, const ConnectionRef& c, int part)
{
    // A call for any part but the connection's own does nothing.
    if (part == c.part)
        program.holdConnectionAmounts(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput, kQ14ReachLow,
                                      kQ14ReachHigh);
}

// ---------------------------------------------------------------------------

ParameterMapperConnectionAmount::ParameterMapperConnectionAmount(juce::String shortName, juce::String longName,
                                                                 SoftwareKernelProgram& program,
                                                                 const ConnectionRef& connection, int extra)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      connection_(connection),
      extra_(extra)
{}

void ParameterMapperConnectionAmount::setValue(int, float value)
{
    // Kept so that getValue has an answer when the program lacks the connection.
    lastValue_ = value;
    setConnectionAmount(program_, connection_, toQ14Word(value));
}

float ParameterMapperConnectionAmount::getValue(int)
{
    int16_t amount = 0;
    // The program wins over the cache, so an amount changed there by other means shows up here and
    // refreshes lastValue_.
    if (connectionAmount(program_, connection_, &amount))
        lastValue_ = q14ToFloat(amount);
    return lastValue_;
}

void ParameterMapperConnectionAmount::holdWithinReach(int part)
{
    holdConnectionAmount(program_, connection_, part);
}

// ---------------------------------------------------------------------------

ParameterMapperOscModAmount::ParameterMapperOscModAmount(juce::String shortName, juce::String longName,
                                                         SoftwareKernelProgram& program, const ConnectionRef& a,
                                                         const ConnectionRef& b, int extraA, int extraB)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      a_(a),
      b_(b),
      extraA_(extraA),
      extraB_(extraB)
{}

void ParameterMapperOscModAmount::setValue(int, float value)
{
    lastValue_ = value;
    const int16_t q = toQ14Word(value);
    int16_t toA = 0;
    int16_t toB = 0;
    // Mode 0 drives B alone, mode 1 both, mode 2 A alone. Both amounts are written each time, the
    // unused one as 0; otherwise going from mode 1 to 2 would leave the old amount on B.
    switch (mode_) {
    case 0:
        toB = q;
        break;
    case 1:
        toA = q;
        toB = q;
        break;
    case 2:
        toA = q;
        break;
    // An unknown mode changes neither connection; only lastValue_ has been updated.
    default:
        return;
    }
    setConnectionAmount(program_, a_, toA);
    setConnectionAmount(program_, b_, toB);
}

float ParameterMapperOscModAmount::getValue(int)
{
    // In mode 0 connection A carries 0: the value lives in B.
    int16_t amount = 0;
    // A missing connection answers 0 here, not the last value set. In mode 1 both carry the same
    // amount, so reading A is enough.
    if (!connectionAmount(program_, mode_ == 0 ? b_ : a_, &amount))
        return 0.0f;
    return q14ToFloat(amount);
}

void ParameterMapperOscModAmount::holdWithinReach(int part)
{
    // Both are held whatever the mode, because a later mode change can put the amount on either.
    holdConnectionAmount(program_, a_, part);
    holdConnectionAmount(program_, b_, part);
}

// ---------------------------------------------------------------------------

ParameterMapperOscMod3Switch::ParameterMapperOscMod3Switch(juce::String shortName, juce::String longName,
                                                           ParameterMapperOscModAmount* lfoAmount,
                                                           ParameterMapperOscModAmount* envAmount, int part,
                                                           ParameterMapping& table)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      lfoAmount_(lfoAmount),
      envAmount_(envAmount),
      part_(part),
      table_(table)
{}

void ParameterMapperOscMod3Switch::setValue(int, float value)
{
    const int mode = stepOf(value, 3);
    const int layer = part_ - 1;
    if (lfoAmount_ != nullptr) {
        // The mode is set before the cached amount is applied again; the other way round the
        // amount would go out under the old mode.
        lfoAmount_->setMode(mode);
        table_.applyCachedValue(layerParameterIndex(kParamOscLfoMod, layer));
    }
    if (envAmount_ != nullptr) {
        envAmount_->setMode(mode);
        table_.applyCachedValue(layerParameterIndex(kParamOscEnvMod, layer));
    }
}

float ParameterMapperOscMod3Switch::getValue(int)
{
    // Only the envelope amount is asked, since setValue gives both the same mode; without it the
    // answer is the middle step, 1.
    const int mode = envAmount_ != nullptr ? std::clamp(envAmount_->mode(), 0, 2) : 1;
    // Answers the middle of the step's third: modes 0, 1 and 2 give 1/6, 1/2 and 5/6, so rounding
    // cannot push the value into a neighbouring step.
    return static_cast<float>(mode) / 3.0f + 1.0f / 6.0f;
}

juce::String ParameterMapperOscMod3Switch::getValueText(int, float value)
{
    static const char* const texts[3] = {"VCO 2", "VCO 1 & 2", "VCO 1"};
    return texts[stepOf(value, 3)];
}

// ---------------------------------------------------------------------------

ParameterMapper2ConnectionAmount::ParameterMapper2ConnectionAmount(juce::String shortName, juce::String longName,
                                                                   SoftwareKernelProgram& program,
                                                                   const ConnectionRef& first,
                                                                   const ConnectionRef& second, int extra)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      first_(first),
      second_(second),
      extra_(extra)
{}

void ParameterMapper2ConnectionAmount::setValue(int, float value)
{
    // Cached as the Q14 word, so getValue answers the amount in the precision the program is
    // given, not the exact input.
    cachedAmount_ = toQ14Word(value);
    setConnectionAmount(program_, selected(), static_cast<int16_t>(cachedAmount_));
}

float ParameterMapper2ConnectionAmount::getValue(int)
{
    int16_t amount = 0;
    // When the selected connection is missing, the cached amount stands in.
    if (connectionAmount(program_, selected(), &amount))
        cachedAmount_ = amount;
    return static_cast<float>(cachedAmount_) * kQ14;
}

void ParameterMapper2ConnectionAmount::holdWithinReach(int part)
{
    holdConnectionAmount(program_, first_, part);
    holdConnectionAmount(program_, second_, part);
}

// ---------------------------------------------------------------------------

ParameterMapper2ConnectionSwitch::ParameterMapper2ConnectionSwitch(juce::String shortName, juce::String longName,
                                                                   SoftwareKernelProgram& program, int part,
                                                                   Source step1, Source step0, int kind, int destSlot,
                                                                   int destInput, int extra,
                                                                   ParameterMapper2ConnectionAmount* amount)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      program_(program),
      part_(part),
      step1_(step1),
      step0_(step0),
      kind_(kind),
      destSlot_(destSlot),
      destInput_(destInput),
      extra_(extra),
      amount_(amount)
{}

void ParameterMapper2ConnectionSwitch::setValue(int, float value)
{
    const int s = stepOf(value, 2);
    // currentStep_ is what getValue last found or this method last set; an equal step leaves the
    // program and the amount alone.
    if (s == currentStep_)
        return;
    currentStep_ = s;
    // The amount must be read before the selector changes, because afterwards getValue would look
    // for the connection from the new source, which may not exist yet.
    const float a = amount_ != nullptr ? amount_->getValue(0) : 0.0f;
    if (amount_ != nullptr)
        amount_->setSelector(s);
    // Going to step 1 moves the connection from step0_ to step1_, going to step 0 the reverse; the
    // destination stays. With a = 0.5 the replace below carries 0, and the closing setValue writes
    // 0.5.
    const Source oldSource = s == 1 ? step0_ : step1_;
    const Source newSource = s == 1 ? step1_ : step0_;
    // Only the connection from the old source moves: the table's replace
    // would otherwise take another connection of that source module.
    if (findConnection(program_, from(oldSource)) >= 0)
        program_.replaceConnection(part_, oldSource.slot, oldSource.port, newSource.slot, newSource.port, kind_,
                                   destSlot_, destInput_, static_cast<int16_t>(static_cast<int>(a)),
                                   static_cast<uint16_t>(extra_));
    // The replace carried only the whole-number part; now the real amount.
    if (amount_ != nullptr)
        amount_->setValue(0, a);
}

float ParameterMapper2ConnectionSwitch::getValue(int)
{
    // This is more than a read: it sets currentStep_, which the next setValue compares with. Step
    // 1 is also the answer when neither connection exists.
    currentStep_ = findConnection(program_, from(step0_)) >= 0 ? 0 : 1;
    // The amount follows the connection the model holds (after a load the
    // amount's own choice may still be the one from before).
    if (amount_ != nullptr)
        amount_->setSelector(currentStep_);
    return currentStep_ == 0 ? 0.0f : 1.0f;
}

juce::String ParameterMapper2ConnectionSwitch::getValueText(int, float value)
{
    return stepOf(value, 2) > 0 ? "Env2" : "Env1";
}

// ---------------------------------------------------------------------------

KeyFollow2EnvMapper::KeyFollow2EnvMapper(juce::String shortName, juce::String longName, ParameterMapping& table,
                                         SoftwareKernelProgram& program, int envelopeSlot, int part)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      table_(table),
      program_(program),
      envelopeSlot_(envelopeSlot),
      part_(part)
{}

ConnectionRef KeyFollow2EnvMapper::toInput(int input) const
{
    // Adding, removing, finding and holding all build their reference here, so they name the same
    // connection; only the input varies.
    return {part_, kSlotKeyboard, kKeyFollowPort, 0, envelopeSlot_, input};
}

void KeyFollow2EnvMapper::setValue(int, float value)
{
    const bool on = stepOf(value, 2) >= 1;
    for (int input : kKeyFollowInputs) {
        const ConnectionRef c = toInput(input);
        if (on)
            program_.addConnection(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput, kQ14One,
                                   kKeyFollowExtra);
        else
            program_.removeConnection(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput);
    }
}

float KeyFollow2EnvMapper::getValue(int)
{
    // setValue adds or removes the three together, so the first one answers for all. 0.75 and 0.25
    // are the middles of the two halves.
    return findConnection(program_, toInput(kKeyFollowInputs[0])) >= 0 ? 0.75f : 0.25f;
}

juce::String KeyFollow2EnvMapper::getValueText(int, float value)
{
    return stepOf(value, 2) > 0 ? "On" : "Off";
}

void KeyFollow2EnvMapper::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // Lower and upper bound are both kQ14One, the one amount setValue gives these connections.
    for (int input : kKeyFollowInputs) {
        const ConnectionRef c = toInput(input);
        program_.holdConnectionAmounts(c.part, c.sourceSlot, c.sourcePort, c.kind, c.destSlot, c.destInput, kQ14One,
                                       kQ14One);
    }
}

} // namespace vk::plugin

/*
 * Edits and reads modulation connections in the kernel parts on behalf of parameter slots. The
 * router finds its live connection by scanning the part's table, then moves it or changes its
 * amount; the cached selector and amount values serve when no connection is live. The patch-level
 * switches and amounts work on fixed links instead, writing to the upper layer's part and, outside
 * Whole mode, the lower one's, but reading from part 1. A switch adds its link with amount 0 and
 * then has the table re-apply the amount slot, whose mapper fills in the real amount. The two bend
 * amounts at the end put a semitone grid on top of the plain amount mappers.
 */
#include "plugin/parameters/RoutingMappers.h"

#include "plugin/parameters/ParameterIds.h"
#include "plugin/parameters/ParameterMapping.h"
#include "plugin/parameters/ValueText.h"

#include "engine/core/Fixed.h"
#include "engine/core/Topology.h"
#include "engine/program/KernelProgram.h"

#include <algorithm>

namespace vk::plugin {
namespace {

// Pitch-bend amounts: 25 steps, 0 to 24 semitones, sent as semitones / 24.
constexpr int kBendSteps = 25;

// Dividing by 24 rather than 25 makes the last step reach exactly 1.0: step 12 gives 12 / 24 =
// 0.5, an octave, and step 24 gives 1.0.
float bendAmount(float value)
{
    return static_cast<float>(stepOf(value, kBendSteps)) / static_cast<float>(kBendSteps - 1);
}

juce::String bendText(float value)
{
    // Uses the same step as bendAmount, so the semitones shown are the ones sent.
    return formatText("+/- %d semi-tones", stepOf(value, kBendSteps));
}

// The kernel parts a patch-level connection mapper edits: the upper layer,
// and the lower layer while both layers play.
int layerPartCount(const VektariKernelProgram& program)
{
    return program.getPlayMode() != VektariKernelProgram::kWhole ? kPlayableParts : 1;
}

bool linkExists(const SoftwareKernelProgram& p, int part, const Link& l)
{
    return p.findConnection(part, l.sourceSlot, l.sourcePort, l.kind, l.destSlot, l.destInput) >= 0;
}

// The amount goes in as 0, so a new link has no effect until its amount is set separately.
void addLink(SoftwareKernelProgram& p, int part, const Link& l, int extra)
{
    p.addConnection(part, l.sourceSlot, l.sourcePort, l.kind, l.destSlot, l.destInput, 0, static_cast<uint16_t>(extra));
}

void removeLink(SoftwareKernelProgram& p, int part, const Link& l)
{
    p.removeConnection(part, l.sourceSlot, l.sourcePort, l.kind, l.destSlot, l.destInput);
}

void setLinkAmount(SoftwareKernelProgram& p, int part, const Link& l, float value)
{
    p.setConnectionAmount(part, l.sourceSlot, l.sourcePort, l.kind, l.destSlot, l.destInput, toQ14Word(value));
}

float linkAmount(const SoftwareKernelProgram& p, int part, const Link& l)
{
    return q14ToFloat(p.getConnectionAmount(part, l.sourceSlot, l.sourcePort, l.kind, l.destSlot, l.destInput));
}

// A patch-level mapper's connection in a layer's part (the mappers edit the
// lower layer's only while both layers play, but a layer read from outside
// is held whatever the play mode).
void holdLinkAmount(SoftwareKernelProgram& p, int part, const Link& l, int16_t low, int16_t high)
{
    // Layers sit in parts 1 to kPlayableParts; a call for a part outside that range, such as 0,
    // does nothing.
    if (part >= 1 && part <= kPlayableParts)
        p.holdConnectionAmounts(part, l.sourceSlot, l.sourcePort, l.kind, l.destSlot, l.destInput, low, high);
}

} // namespace

// ---------------------------------------------------------------------------

ParameterMapperRouter::ParameterMapperRouter(juce::String shortName, juce::String longName, ParameterMapping& table,
                                             SoftwareKernelProgram& program, int part, int sourceSelector,
                                             int destSelector, int amountSlot, int kind)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      table_(table),
      program_(program),
      kind_(kind),
      part_(part),
      sourceSelector_(sourceSelector),
      destSelector_(destSelector),
      amountSlot_(amountSlot)
{}

// The order of the calls matters: the position of an entry is the selector step that picks it, and
// the number of entries is the number of steps. An entry for none therefore has to be added as
// well, or the later steps would shift.
void ParameterMapperRouter::addSource(int slot, int port)
{
    if (sourceCount_ < kMaxEntries)
        sources_[sourceCount_++] = {slot, port};
}

void ParameterMapperRouter::addDestination(int slot, int input, int extra)
{
    if (destCount_ < kMaxEntries)
        destinations_[destCount_++] = {slot, input, extra};
}

// Guards every use of a source and destination pair. It refuses indices outside the filled
// entries, such as the -1 that getValue passes to scanRoutes, and entries with a negative slot or
// port, which stand for none.
bool ParameterMapperRouter::usable(int c, int e) const
{
    if (c < 0 || c >= sourceCount_ || e < 0 || e >= destCount_)
        return false;
    const Source& s = sources_[c];
    const Destination& d = destinations_[e];
    return s.slot >= 0 && s.port >= 0 && d.slot >= 0 && d.input >= 0;
}

void ParameterMapperRouter::removeRoute(int c, int e)
{
    if (usable(c, e))
        program_.removeConnection(part_, sources_[c].slot, sources_[c].port, kind_, destinations_[e].slot,
                                  destinations_[e].input);
}

// With an unusable pair nothing is added, which is how choosing a "none" entry leaves the router
// without a connection.
void ParameterMapperRouter::addRoute(int c, int e, float amount)
{
    if (usable(c, e))
        program_.addConnection(part_, sources_[c].slot, sources_[c].port, kind_, destinations_[e].slot,
                               destinations_[e].input, toQ14Word(amount),
                               static_cast<uint16_t>(destinations_[e].extra));
}

void ParameterMapperRouter::setRouteAmount(int c, int e, float amount)
{
    if (usable(c, e))
        program_.setConnectionAmount(part_, sources_[c].slot, sources_[c].port, kind_, destinations_[e].slot,
                                     destinations_[e].input, toQ14Word(amount));
}

ParameterMapperRouter::RouteScan ParameterMapperRouter::scanRoutes(int c, int e) const
{
    // Both answers come from a single pass over the connections: the requested route, and the live
    // route with the lowest entry numbers, whatever its place in the table.
    RouteScan scan;
    // The fields a connection word holds; an entry beyond them names no
    // connection.
    const auto fits = [](int v, int most) { return v >= 0 && v <= most; };
    if (!fits(kind_, 0xF))
        return scan;
    // Held for the whole walk, because the count and the entries read by index have to belong to
    // the same state of the table.
    std::lock_guard<std::recursive_mutex> lock(program_.modelLock());
    const ConnectionManager& table = program_.connections(part_);
    // One more than the highest rank a route can have: source 15, destination 15 gives 15 * 16 +
    // 15 = 255, so the first match found is below 256 and gets taken.
    int best = kMaxEntries * kMaxEntries;
    for (int n = 0; n < table.count(); ++n) {
        const Connection& x = table.at(n);
        if (x.kind() != kind_)
            continue;
        // The loops run on after a match, since several entries may name the same slot and input
        // and differ only in their extra value; one connection can then count for more than one
        // pair.
        for (int j = 0; j < destCount_; ++j) {
            const Destination& d = destinations_[j];
            if (d.slot != x.destSlot() || d.input != x.destInput() || !fits(d.input, 0xF))
                continue;
            for (int i = 0; i < sourceCount_; ++i) {
                const Source& src = sources_[i];
                if (src.slot != x.sourceSlot() || src.port != x.sourcePort() || !fits(src.port, 0xF) || !usable(i, j))
                    continue;
                const float amount = q14ToFloat(x.amount);
                // The test on scan.selected keeps the first connection's amount when the table
                // holds duplicates of the route.
                if (i == c && j == e && !scan.selected) {
                    scan.selected = true;
                    scan.selectedAmount = amount;
                }
                // The source weighs more than the destination: source 1, destination 0 ranks 16
                // and loses to source 0, destination 15 at rank 15. The strict comparison keeps
                // the earlier connection when two share a rank.
                if (i * kMaxEntries + j < best) {
                    best = i * kMaxEntries + j;
                    scan.any = true;
                    scan.c = i;
                    scan.e = j;
                    scan.amount = amount;
                }
            }
        }
    }
    return scan;
}

ParameterMapperRouter::Route ParameterMapperRouter::currentRoute() const
{
    // Starting point for absent slots: a router without a selector uses entry 0 on that side, and
    // one without an amount slot adds its connection at full amount, 1.0.
    Route r{0, 0, 1.0f, false};
    if (sourceSelector_ >= 0)
        r.c = stepOf(table_.cachedValue(sourceSelector_), sourceCount_);
    if (destSelector_ >= 0)
        r.e = stepOf(table_.cachedValue(destSelector_), destCount_);
    if (amountSlot_ >= 0)
        r.f = table_.cachedValue(amountSlot_);
    // The route the selectors show is looked up first, and its live amount replaces the cached
    // one.
    const RouteScan scan = scanRoutes(r.c, r.e);
    if (scan.selected) {
        r.found = true;
        r.f = scan.selectedAmount;
        return r;
    }
    // The selectors may disagree with the table, for instance when a cached selector already holds
    // the new step while the connection still sits on the old one. The live route found then
    // counts as the current one, so setValue removes the right connection.
    if (scan.any)
        return {scan.c, scan.e, scan.amount, true};
    return r;
}

bool ParameterMapperRouter::routeStays(const Route& r, int c, int e) const
{
    // The route's amount is turned into its Q14 word first, so the comparison is made on the word
    // addRoute would write.
    return r.found && c == r.c && e == r.e && usable(c, e)
           && program_.holdsAsAdded(part_, sources_[c].slot, sources_[c].port, kind_, destinations_[e].slot,
                                    destinations_[e].input, toQ14Word(r.f),
                                    static_cast<uint16_t>(destinations_[e].extra));
}

void ParameterMapperRouter::setValue(int index, float value)
{
    // Read once before any edit: the old entries are needed for the removal and the old amount for
    // the new connection, and after the removal the table could no longer supply them.
    Route r = currentRoute();
    if (index == sourceSelector_) {
        const int c = stepOf(value, sourceCount_);
        // Without this return, setting a selector to the step it already shows would remove and
        // add an identical connection.
        if (routeStays(r, c, r.e))
            return;
        if (r.found)
            removeRoute(r.c, r.e);
        // Moving from source 1 to source 3 at amount 0.4 removes (1, e) and adds (3, e) with 0.4.
        // When no route was live, for example after a "none" entry, the amount is the cached one,
        // or 1.0 without an amount slot.
        addRoute(c, r.e, r.f);
    } else if (index == destSelector_) {
        const int e = stepOf(value, destCount_);
        if (routeStays(r, r.c, e))
            return;
        if (r.found)
            removeRoute(r.c, r.e);
        addRoute(r.c, e, r.f);
    } else if (index == amountSlot_) {
        // Changes the amount of the current route only; it does not add a connection. An amount
        // set while no route is live has to come back from the cache when a selector next adds
        // one.
        setRouteAmount(r.c, r.e, value);
    }
}

float ParameterMapperRouter::getValue(int index)
{
    // With -1 for both entries no pair can be the selected one, so the answer rests on the table
    // alone and not on the cached selectors.
    const RouteScan scan = scanRoutes(-1, -1);
    // -1 lies outside the 0 to 1 range of a selector and tells the caller that there is no
    // connection to read.
    if (!scan.any)
        return -1.0f;
    // The middle of the step: entry 2 of 8 reads as 2.5 / 8 = 0.3125.
    if (index == sourceSelector_)
        return (static_cast<float>(scan.c) + 0.5f) / static_cast<float>(sourceCount_);
    if (index == destSelector_)
        return (static_cast<float>(scan.e) + 0.5f) / static_cast<float>(destCount_);
    if (index == amountSlot_)
        return scan.amount;
    return -1.0f;
}

juce::String ParameterMapperRouter::getShortName(int index)
{
    if (index == sourceSelector_)
        return shortName_ + "S";
    if (index == destSelector_)
        return shortName_ + "D";
    if (index == amountSlot_)
        return shortName_ + "A";
    return shortName_;
}

void ParameterMapperRouter::holdWithinReach(int part)
{
    if (part != part_)
        return;
    // Goes through every usable pair and not just the current route, so a connection is held even
    // when the selectors point elsewhere.
    for (int c = 0; c < sourceCount_; ++c)
        for (int e = 0; e < destCount_; ++e)
            if (usable(c, e))
                program_.holdConnectionAmounts(part_, sources_[c].slot, sources_[c].port, kind_, destinations_[e].slot,
                                               destinations_[e].input, kQ14ReachLow, kQ14ReachHigh);
}

juce::String ParameterMapperRouter::getValueText(int, float value)
{
    switch (textMode_) {
    case kPlainText:
        return formatText("%.3f", static_cast<double>(value));
    case kSignedText:
        // Shows the value around a centre of zero: 0.75 gives +0.500 and 0.25 gives -0.500.
        return formatText("%+.3f", 2.0 * static_cast<double>(value) - 1.0);
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

ParameterMapperDoubleConnectionAmount::ParameterMapperDoubleConnectionAmount(juce::String shortName,
                                                                             juce::String longName,
                                                                             const Link& connection,
                                                                             VektariKernelProgram& program)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      connection_(connection),
      program_(program)
{}

void ParameterMapperDoubleConnectionAmount::setValue(int, float value)
{
    // Kept even when the link is absent, so getValue has something to return until a switch adds
    // the link.
    amount_ = value;
    for (int part = 1; part <= layerPartCount(program_); ++part)
        setLinkAmount(program_, part, connection_, value);
}

float ParameterMapperDoubleConnectionAmount::getValue(int)
{
    // A live link overrides the remembered value and also refreshes it, so after the link is
    // removed the last amount read or set is still reported.
    if (linkExists(program_, 1, connection_))
        amount_ = linkAmount(program_, 1, connection_);
    return amount_;
}

void ParameterMapperDoubleConnectionAmount::holdWithinReach(int part)
{
    holdAmount(part, kQ14ReachLow, kQ14ReachHigh);
}

// Lets a derived mapper choose a narrower range than the full reach while the link itself stays
// private.
void ParameterMapperDoubleConnectionAmount::holdAmount(int part, int16_t low, int16_t high)
{
    holdLinkAmount(program_, part, connection_, low, high);
}

ParameterMapper2DoubleConnectionAmount::ParameterMapper2DoubleConnectionAmount(juce::String shortName,
                                                                               juce::String longName,
                                                                               VektariKernelProgram& program,
                                                                               const Link& first, const Link& second)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      first_(first),
      second_(second),
      program_(program)
{}

void ParameterMapper2DoubleConnectionAmount::setValue(int, float value)
{
    amount_ = value;
    // Both links get the same value in each part, which is what lets getValue read the first one
    // for the pair.
    for (int part = 1; part <= layerPartCount(program_); ++part) {
        setLinkAmount(program_, part, first_, value);
        setLinkAmount(program_, part, second_, value);
    }
}

float ParameterMapper2DoubleConnectionAmount::getValue(int)
{
    if (linkExists(program_, 1, first_))
        amount_ = linkAmount(program_, 1, first_);
    return amount_;
}

void ParameterMapper2DoubleConnectionAmount::holdWithinReach(int part)
{
    holdAmounts(part, kQ14ReachLow, kQ14ReachHigh);
}

void ParameterMapper2DoubleConnectionAmount::holdAmounts(int part, int16_t low, int16_t high)
{
    // Each link is held on its own, so two amounts that differ within the range stay different.
    holdLinkAmount(program_, part, first_, low, high);
    holdLinkAmount(program_, part, second_, low, high);
}

// ---------------------------------------------------------------------------

ParameterMapperDoubleConnectionSwitch::ParameterMapperDoubleConnectionSwitch(juce::String shortName,
                                                                             juce::String longName,
                                                                             const Link& connection, int extra,
                                                                             int amountSlot, ParameterMapping& table,
                                                                             VektariKernelProgram& program)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      connection_(connection),
      extra_(extra),
      amountSlot_(amountSlot),
      table_(table),
      program_(program)
{}

void ParameterMapperDoubleConnectionSwitch::setValue(int, float value)
{
    const bool on = stepOf(value, 2) >= 1;
    // Off takes the link out of the same parts that on would put it into. The play mode is read at
    // the time of the call, so the parts touched are those of the current mode.
    for (int part = 1; part <= layerPartCount(program_); ++part) {
        if (on)
            addLink(program_, part, connection_, extra_);
        else
            removeLink(program_, part, connection_);
    }
    // Has to follow the loop: the links were just added with amount 0, and the amount slot's
    // mapper can only set links that exist. One call is enough, as that mapper covers the layers'
    // parts itself. Switching off needs no such step because the amount stays in the cache.
    if (on)
        table_.applyCachedValue(amountSlot_);
}

float ParameterMapperDoubleConnectionSwitch::getValue(int)
{
    // The state is read from part 1 alone, the part that setValue edits in every play mode.
    return linkExists(program_, 1, connection_) ? 1.0f : 0.0f;
}

juce::String ParameterMapperDoubleConnectionSwitch::getValueText(int, float value)
{
    return value > 0.5f ? "On" : "Off";
}

ParameterMapper2DoubleConnectionSwitch::ParameterMapper2DoubleConnectionSwitch(
    juce::String shortName, juce::String longName, ParameterMapping& table, VektariKernelProgram& program,
    const Link& first, const Link& second, int extra, int amountSlot)
    : ParameterMapper(std::move(shortName), std::move(longName)),
      first_(first),
      second_(second),
      extra_(extra),
      amountSlot_(amountSlot),
      table_(table),
      program_(program)
{}

void ParameterMapper2DoubleConnectionSwitch::setValue(int, float value)
{
    const bool on = stepOf(value, 2) >= 1;
    for (int part = 1; part <= layerPartCount(program_); ++part) {
        if (on) {
            // Both links enter with amount 0 and the same extra value; the amount slot re-applied
            // below gives them their common amount.
            addLink(program_, part, second_, extra_);
            addLink(program_, part, first_, extra_);
        } else {
            removeLink(program_, part, second_);
            removeLink(program_, part, first_);
        }
    }
    if (on)
        table_.applyCachedValue(amountSlot_);
}

float ParameterMapper2DoubleConnectionSwitch::getValue(int)
{
    // One link answers for the pair, since setValue adds and removes the two together.
    return linkExists(program_, 1, second_) ? 1.0f : 0.0f;
}

juce::String ParameterMapper2DoubleConnectionSwitch::getValueText(int, float value)
{
    return value > 0.5f ? "On" : "Off";
}

// ---------------------------------------------------------------------------

VkVCFBendAmount::VkVCFBendAmount(VektariKernelProgram& program)
    : ParameterMapperDoubleConnectionAmount("VCFBndAm", "VCFBendAmt",
                                            {kSlotKeyboard, kKeyboardBendPort, 0, kSlotFilter2, 1}, program)
{}

void VkVCFBendAmount::setValue(int index, float value)
{
    // Rounds to the step before the base class stores and sends the value, so getValue reports the
    // step's amount and not the raw slot position: step 6 reads back as 6 / 24 = 0.25.
    ParameterMapperDoubleConnectionAmount::setValue(index, bendAmount(value));
}

juce::String VkVCFBendAmount::getValueText(int, float value)
{
    return bendText(value);
}

void VkVCFBendAmount::holdWithinReach(int part)
{
    // A bend amount runs from 0 to 24 semitones and has no negative side, so the range is tighter
    // than the base class's reach.
    holdAmount(part, 0, kQ14One);
}

// The two links start at the same keyboard bend port and end at input 0 of each oscillator. The
// first oscillator's link is the one getValue reads.
VekVCOBendAmount::VekVCOBendAmount(VektariKernelProgram& program)
    : ParameterMapper2DoubleConnectionAmount("VCOBndAm", "VCOBendAmt", program,
                                             {kSlotKeyboard, kKeyboardBendPort, 0, kSlotOsc1, 0},
                                             {kSlotKeyboard, kKeyboardBendPort, 0, kSlotOsc2, 0})
{}

void VekVCOBendAmount::setValue(int index, float value)
{
    // The step is taken once and the result sent to both oscillators, so they bend by the same
    // interval.
    ParameterMapper2DoubleConnectionAmount::setValue(index, bendAmount(value));
}

juce::String VekVCOBendAmount::getValueText(int, float value)
{
    return bendText(value);
}

void VekVCOBendAmount::holdWithinReach(int part)
{
    // Same limits as the filter's bend amount, applied to both oscillator links.
    holdAmounts(part, 0, kQ14One);
}

} // namespace vk::plugin

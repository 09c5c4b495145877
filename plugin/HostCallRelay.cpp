#include "plugin/HostCallRelay.h"

#include "plugin/HostCallQueue.h"
#include "plugin/HostRenderCall.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vk::plugin::relay {

namespace {

namespace vst = vk::vst2;
using vst::AEffect;

// What the relay knows of a host from its vendor string.
enum class HostKind : uint8_t {
    Other,
    // Ardour and the hosts built on its code: reports from their process
    // threads only.
    ProcessThreadReports,
    // Qtractor: takes every value report as an edit of the project, and reads
    // every parameter again when asked to update its display.
    ReportsAreEdits,
};
constexpr const char* kProcessThreadReportsVendor = "Linux Audio Systems";
constexpr const char* kReportsAreEditsVendor = "rncbc.org";

// One instance's host, the reports on their way and what the host knows.
struct Relay {
    std::atomic<AEffect*> effect{nullptr};
    std::atomic<vst::audioMasterCallback> host{nullptr};
    std::atomic<HostKind> kind{HostKind::Other};
    HostCallQueue reports;
    // The editor's latest size asked for on a thread of the plug-in's own,
    // width in the high half; 0 for none.
    std::atomic<uint64_t> waitingSize{0};
    // Per parameter: the value the host last set, was told or read when the
    // instance was made; NaN where it knows none.
    std::array<std::atomic<float>, HostCallQueue::kIndices> told;
    // The wrapper's functions behind the relay's.
    std::atomic<vst::AEffectProcessProc> process{nullptr};
    std::atomic<vst::AEffectProcessDoubleProc> processDouble{nullptr};
    std::atomic<vst::AEffectSetParameterProc> setParameter{nullptr};
    std::atomic<vst::AEffectGetParameterProc> getParameter{nullptr};
};
constexpr int kRelays = 64;
Relay relays[kRelays];

// The host of the instance being made on this thread (its calls come before
// its record exists), and of the latest entry call.
thread_local vst::audioMasterCallback tCreatingHost = nullptr;
std::atomic<vst::audioMasterCallback> latestHost{nullptr};
// Entry calls between the wrapper's start and the instance's record.
std::atomic<int> creationsInProgress{0};

// How deep the calling thread is in calls the host made to the plug-in; the
// instance whose audio block it is rendering; the instance whose editor or
// state call (a call hosts make from their GUI side) it is in.
thread_local int tHostCallDepth = 0;
thread_local const AEffect* tRendering = nullptr;
thread_local const AEffect* tInGuiCall = nullptr;

// The dispatcher calls that every host makes from its GUI or editor thread
// (never from an audio thread, nor while it is still setting the instance
// up), for the editor: reports may reach a host inside them. (Not its state
// calls: Qtractor takes a report as an edit, and one that waited delivered
// at a save would mark the project it saved modified.)
bool isGuiSideCall(vst::vst_int32_t opcode)
{
    switch (opcode) {
    case vst::effEditGetRect:
    case vst::effEditOpen:
    case vst::effEditClose:
    case vst::effEditIdle:
    case vst::effIdle:
        return true;
    default:
        return false;
    }
}

Relay* relayOf(const AEffect* effect)
{
    if (effect == nullptr)
        return nullptr;
    for (Relay& r : relays)
        if (r.effect.load(std::memory_order_acquire) == effect)
            return &r;
    return nullptr;
}

bool sameValue(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sends one report, unless it is a value the host has already.
void send(Relay& r, AEffect* effect, const HostCall& c)
{
    const vst::audioMasterCallback host = r.host.load(std::memory_order_relaxed);
    switch (c.report) {
    case HostReport::Value: {
        // The value the instance holds now, which the host reads back: one
        // that waited may be older than a set or a restore made since.
        const vst::AEffectGetParameterProc read = r.getParameter.load(std::memory_order_acquire);
        const float value = read != nullptr ? read(effect, c.index) : c.value;
        auto& told = r.told[static_cast<size_t>(c.index)];
        if (sameValue(told.load(std::memory_order_relaxed), value))
            return;
        told.store(value, std::memory_order_relaxed);
        host(effect, vst::audioMasterAutomate, c.index, 0, nullptr, value);
        return;
    }
    case HostReport::Begin:
        host(effect, vst::audioMasterBeginEdit, c.index, 0, nullptr, 0.0f);
        return;
    case HostReport::End:
        host(effect, vst::audioMasterEndEdit, c.index, 0, nullptr, 0.0f);
        return;
    }
}

// Whether reports may go to the host from the calling thread now.
bool mayReport(const Relay& r, const AEffect* effect)
{
    if (r.kind.load(std::memory_order_relaxed) == HostKind::ProcessThreadReports)
        return tRendering == effect;
    return tInGuiCall == effect;
}

// Hands the host the reports that wait (the caller made sure it may).
void deliverReports(Relay& r, AEffect* effect)
{
    r.reports.drain([&](const HostCall& c) { send(r, effect, c); });
}

void deliverWaitingSize(Relay& r, AEffect* effect)
{
    const uint64_t size = r.waitingSize.exchange(0, std::memory_order_acq_rel);
    if (size == 0)
        return;
    const auto width = static_cast<vst::vst_int32_t>(size >> 32);
    const auto height = static_cast<vst::vst_intptr_t>(size & 0xFFFFFFFFu);
    r.host.load(std::memory_order_relaxed)(effect, vst::audioMasterSizeWindow, width, height, nullptr, 0.0f);
}

vst::vst_intptr_t relayHostCall(AEffect* effect, vst::vst_int32_t opcode, vst::vst_int32_t index,
                                vst::vst_intptr_t value, void* ptr, float opt)
{
    Relay* r = relayOf(effect);
    const vst::audioMasterCallback host = r != nullptr               ? r->host.load(std::memory_order_relaxed)
                                          : tCreatingHost != nullptr ? tCreatingHost
                                                                     : latestHost.load(std::memory_order_acquire);
    if (host == nullptr)
        return 0;
    const bool report = opcode == vst::audioMasterAutomate || opcode == vst::audioMasterBeginEdit
                        || opcode == vst::audioMasterEndEdit;
    if (r == nullptr) {
        // An instance without its record yet (the plug-in's message thread
        // announcing the patch loaded while the instance is made) reports
        // nothing: the host reads every value when it has the instance, and
        // a report from that thread would reach it on a thread of ours.
        if (report && creationsInProgress.load(std::memory_order_acquire) > 0)
            return 0;
        return host(effect, opcode, index, value, ptr, opt);
    }
    switch (opcode) {
    case vst::audioMasterAutomate:
    case vst::audioMasterBeginEdit:
    case vst::audioMasterEndEdit: {
        const HostReport report = opcode == vst::audioMasterAutomate    ? HostReport::Value
                                  : opcode == vst::audioMasterBeginEdit ? HostReport::Begin
                                                                        : HostReport::End;
        if (index < 0 || index >= HostCallQueue::kIndices)
            return 0;
        if (!mayReport(*r, effect)) {
            r->reports.offer(report, index, opt);
            return 0;
        }
        // What waits goes first, so the host sees the reports in order.
        deliverReports(*r, effect);
        send(*r, effect, HostCall{report, index, opt});
        return 0;
    }
    case vst::audioMasterSizeWindow:
        if (tInGuiCall != effect) {
            const auto width = static_cast<uint64_t>(static_cast<uint32_t>(index));
            const auto height = static_cast<uint64_t>(static_cast<uint32_t>(value));
            r->waitingSize.store(width << 32 | height, std::memory_order_release);
            return 1;
        }
        r->waitingSize.store(0, std::memory_order_release); // this one is newer
        return host(effect, opcode, index, value, ptr, opt);
    default:
        return host(effect, opcode, index, value, ptr, opt);
    }
}

// ---- The instance's functions in front of the wrapper's ------------------------------

struct RenderScope {
    explicit RenderScope(const AEffect* effect)
        : previous(tRendering)
    {
        tRendering = effect;
        ++tHostCallDepth;
    }
    ~RenderScope()
    {
        --tHostCallDepth;
        tRendering = previous;
    }
    const AEffect* previous;
    HostRenderCallScope marked;
};

// The wrapper's render function behind `wrapped`, after the reports that
// wait for this block (for a host that takes them on its process threads).
template <typename Sample, typename Proc>
void render(AEffect* effect, Sample** inputs, Sample** outputs, vst::vst_int32_t frames,
            std::atomic<Proc> Relay::*wrapped)
{
    Relay* r = relayOf(effect);
    if (r == nullptr)
        return;
    RenderScope scope(effect);
    if (mayReport(*r, effect))
        deliverReports(*r, effect);
    (r->*wrapped).load(std::memory_order_acquire)(effect, inputs, outputs, frames);
}

void relayedProcess(AEffect* effect, float** inputs, float** outputs, vst::vst_int32_t frames)
{
    render(effect, inputs, outputs, frames, &Relay::process);
}

void relayedProcessDouble(AEffect* effect, double** inputs, double** outputs, vst::vst_int32_t frames)
{
    render(effect, inputs, outputs, frames, &Relay::processDouble);
}

void relayedSetParameter(AEffect* effect, vst::vst_int32_t index, float value)
{
    Relay* r = relayOf(effect);
    if (r == nullptr)
        return;
    ++tHostCallDepth;
    r->setParameter.load(std::memory_order_acquire)(effect, index, value);
    // The host knows the value it set as the plug-in took it (a stepped
    // parameter's step, a float read back in the table's words): what it
    // reads back now.
    if (index >= 0 && index < HostCallQueue::kIndices)
        r->told[static_cast<size_t>(index)].store(r->getParameter.load(std::memory_order_acquire)(effect, index),
                                                  std::memory_order_relaxed);
    --tHostCallDepth;
}

float relayedGetParameter(AEffect* effect, vst::vst_int32_t index)
{
    Relay* r = relayOf(effect);
    if (r == nullptr)
        return 0.0f;
    ++tHostCallDepth;
    const float v = r->getParameter.load(std::memory_order_acquire)(effect, index);
    --tHostCallDepth;
    return v;
}

Relay* claimRelay(AEffect* effect, vst::audioMasterCallback host)
{
    for (Relay& r : relays) {
        if (r.effect.load(std::memory_order_relaxed) != nullptr)
            continue;
        // The host first: a call that finds the record finds its host.
        r.host.store(host, std::memory_order_relaxed);
        AEffect* expected = nullptr;
        if (r.effect.compare_exchange_strong(expected, effect, std::memory_order_acq_rel))
            return &r;
    }
    return nullptr;
}

HostKind kindOfHost(AEffect* effect, vst::audioMasterCallback host)
{
    char vendor[256] = {}; // hosts write up to 64 bytes
    host(effect, vst::audioMasterGetVendorString, 0, 0, vendor, 0.0f);
    vendor[sizeof vendor - 1] = 0;
    if (std::strcmp(vendor, kProcessThreadReportsVendor) == 0)
        return HostKind::ProcessThreadReports;
    if (std::strcmp(vendor, kReportsAreEditsVendor) == 0)
        return HostKind::ReportsAreEdits;
    return HostKind::Other;
}

// The values as they are now (after a restore): what the host reads.
void noteValuesAsRead(Relay& r, AEffect* effect)
{
    const int count = effect->numParams < HostCallQueue::kIndices ? effect->numParams : HostCallQueue::kIndices;
    for (int i = 0; i < count; ++i)
        r.told[static_cast<size_t>(i)].store(relayedGetParameter(effect, i), std::memory_order_relaxed);
}

// After the host restored a state (effSetChunk): the host reads the values
// anew, or sets its own after the restore (MusE, Qtractor), so they count as
// read and no value is reported for the restore; values that waited from
// before it are dropped (they would show the host what the restore
// replaced), gestures stay, paired. A host that shows values only as it is
// told, and takes every report as an edit, is asked to read them all again
// (audioMasterUpdateDisplay, on the thread that restored, which is its GUI
// thread).
void restored(Relay& r)
{
    AEffect* effect = r.effect.load(std::memory_order_acquire);
    if (effect == nullptr)
        return;
    r.reports.dropValues();
    noteValuesAsRead(r, effect);
    if (r.kind.load(std::memory_order_relaxed) == HostKind::ReportsAreEdits)
        r.host.load(std::memory_order_relaxed)(effect, vst::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
}

} // namespace

vst::audioMasterCallback callbackForWrapper(vst::audioMasterCallback host)
{
    latestHost.store(host, std::memory_order_release);
    tCreatingHost = host;
    creationsInProgress.fetch_add(1, std::memory_order_acq_rel);
    return &relayHostCall;
}

void creationDone()
{
    tCreatingHost = nullptr;
    creationsInProgress.fetch_sub(1, std::memory_order_acq_rel);
}

void attach(AEffect* effect, vst::audioMasterCallback host)
{
    Relay* r = claimRelay(effect, host);
    if (r == nullptr)
        return;
    r->waitingSize.store(0, std::memory_order_relaxed);
    for (auto& t : r->told)
        t.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    if (effect->getParameter != nullptr) {
        r->getParameter.store(effect->getParameter, std::memory_order_release);
        effect->getParameter = &relayedGetParameter;
        noteValuesAsRead(*r, effect); // what the host reads when it shows the new instance
    }
    if (effect->setParameter != nullptr) {
        r->setParameter.store(effect->setParameter, std::memory_order_release);
        effect->setParameter = &relayedSetParameter;
    }
    if (effect->processReplacing != nullptr) {
        r->process.store(effect->processReplacing, std::memory_order_release);
        effect->processReplacing = &relayedProcess;
    }
    if (effect->processDoubleReplacing != nullptr) {
        r->processDouble.store(effect->processDoubleReplacing, std::memory_order_release);
        effect->processDoubleReplacing = &relayedProcessDouble;
    }
    r->kind.store(kindOfHost(effect, host), std::memory_order_relaxed);
}

void detach(AEffect* effect)
{
    if (Relay* r = relayOf(effect)) {
        r->reports.clear();
        r->kind.store(HostKind::Other, std::memory_order_relaxed);
        r->waitingSize.store(0, std::memory_order_relaxed);
        r->effect.store(nullptr, std::memory_order_release);
    }
}

HostCallScope::HostCallScope(AEffect* effect, vst::vst_int32_t opcode)
    : effect_(effect),
      opcode_(opcode),
      previousGuiCall_(tInGuiCall)
{
    ++tHostCallDepth;
    Relay* r = relayOf(effect);
    if (r == nullptr || !isGuiSideCall(opcode))
        return;
    tInGuiCall = effect;
    if (opcode == vst::effEditIdle)
        deliverWaitingSize(*r, effect);
    if (mayReport(*r, effect))
        deliverReports(*r, effect);
}

HostCallScope::~HostCallScope()
{
    if (opcode_ == vst::effSetChunk)
        if (Relay* r = relayOf(effect_))
            restored(*r);
    tInGuiCall = previousGuiCall_;
    --tHostCallDepth;
}

} // namespace vk::plugin::relay

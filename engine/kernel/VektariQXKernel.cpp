/*
 * Turns host MIDI and interpreter commands into calls on the four part programs and the global
 * graph, and renders the parts' voices into the mix buffers. Host notes enter through
 * playMidiNote, which copies them to the playing parts by way of the per-part hold rings; they
 * meet opcode-18 events in executeMidiEvent, where a part's notes go either straight to its
 * program or to the arpeggiator. arpeggiatorTick leaves its note images for renderParts to deliver
 * before the voices are rendered. The parts share one voice array, and its busyVoices_ mask tells
 * the render and freeing loops which voices to visit. startParts has to build a part's graph
 * before host notes or rendering reach that part.
 */
#include "engine/kernel/VektariQXKernel.h"

#include "engine/core/Finite.h"
#include "engine/graph/LiveEdits.h"
#include "engine/modules/Gate.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/PooledHistory.h"
#include "engine/kernel/Opcodes.h"

#include <cstring>

namespace vk {
namespace {

// Packs the two words of a MIDI command into one integer, word 0 in the low half. Status 0x90,
// note 60 and velocity 100 give 0x643C9012. The opcode in the low byte keeps an image from being
// 0, whatever the note.
uint32_t commandImage(int status, int note, int velocity)
{
    return (static_cast<uint32_t>(status & 0xFF) << 8 | 18u) | static_cast<uint32_t>(note & 0xFF) << 16
           | static_cast<uint32_t>(velocity & 0xFF) << 24;
}

bool isNoteOn(int status, int velocity)
{
    return (status & 0xF0) == 0x90 && velocity > 0;
}
// A note-on with velocity 0 counts as a note-off, as MIDI allows, so exactly one of isNoteOn and
// isNoteOff holds for a 0x8n or 0x9n status.
bool isNoteOff(int status, int velocity)
{
    return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0);
}

} // namespace

VektariQXKernel::VektariQXKernel(platform::HighResClock* clock, platform::Sleeper* sleeper)
    : SoftwareKernel(clock, sleeper)
{
    arpeggiator_.setContext(&context_);
    setInterpreter(&interpreter_);
    // Each voice is given the address of the shared busy mask, since the voices themselves keep
    // their bits in it.
    for (int v = 0; v < kVoiceCount; ++v)
        voices_[v].reset(v, &context_, &modulePools_, &busyVoices_);
}

VektariQXKernel::~VektariQXKernel()
{
    // Members are destroyed in reverse order of declaration, so voices_ would go before parts_.
    // Releasing the graphs here lets the programs, which were set up with voices_, finish while
    // the voices still exist.
    destroyParts();
}

void VektariQXKernel::getOutputBuffers(float** buffers16)
{
    global_.outputBuffers(buffers16);
}

void VektariQXKernel::createParts()
{
    // Starting from no parts makes a repeated call release the old graphs before new programs take
    // over the same voices.
    destroyParts();
    for (int p = 0; p < kPartCount; ++p) {
        parts_[p] = std::make_unique<VektariQXProgram>();
        parts_[p]->setup(p, &context_, &modulePools_, voices_);
    }
    for (int v = 0; v < kVoiceCount; ++v)
        voices_[v].reset(v, &context_, &modulePools_, &busyVoices_);
}

void VektariQXKernel::destroyParts()
{
    for (auto& p : parts_) {
        // The graph is released while its program still exists; the reset then deletes the program
        // and leaves null, which part() hands on to callers.
        if (p != nullptr)
            p->releaseGraph();
        p.reset();
    }
}

// ---------------------------------------------------------------------------
// Global modules

void VektariQXKernel::buildGlobalModules()
{
    // The result is kept for globalBuildResult(), and the output pointers are read only after the
    // build.
    globalBuildResult_ = global_.build();
    outputLeft_ = global_.outputLeft();
    outputRight_ = global_.outputRight();
}

void VektariQXKernel::processGlobalModules()
{
    global_.process();
}

// Stores the block in the global graph first, because the key ranges copied below are read back
// from the graph's part router. An arpeggiator block goes to both the graph and the arpeggiator.
void VektariQXKernel::setGlobalModuleBlock(int slot, int blockWords, const uint16_t* cmd)
{
    global_.setBlock(slot, blockWords, cmd);
    if (slot == kArpeggiatorSlot)
        applyArpeggiatorBlock(blockWords, cmd);
    if (slot == kPartRouterSlot) {
        // The router's key ranges of parts 1 and 2 become the parts' own.
        for (int i = 0; i < kPlayableParts; ++i) {
            if (Program* p = part(i)) {
                p->settings().keyLow = global_.partRouter().parts[i].lowKey;
                p->settings().keyHigh = global_.partRouter().parts[i].highKey;
            }
        }
    }
}

int VektariQXKernel::setGlobalModuleParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit)
{
    // Unlike a whole block, a single arpeggiator parameter goes to the arpeggiator alone and
    // bypasses the global graph.
    if (slot == kArpeggiatorSlot)
        setArpeggiatorParameter(wordIndex, raw, display, unit);
    else
        global_.setParameter(slot, wordIndex, raw, display, unit);
    return 0;
}

bool VektariQXKernel::partRouterFlag(int partIndex) const
{
    return partIndex >= 0 && partIndex < kPartCount && (global_.partRouter().parts[partIndex].flags & 1u) != 0;
}

// Transport start and stop set the transport gate's level through the
// interpreter (a set-parameter message to the global gate's level word).
void VektariQXKernel::playTransport(bool start)
{
    // Word 0 is the bare opcode, so its part byte is 0 and addresses the global modules. The low
    // byte of word 2 is likewise 0, the gate's instance.
    const uint16_t words[] = {kOpSetParameter, blockcmd::word1(kTypeGate, kGroupGlobal), kGateLevel << 8,
                              static_cast<uint16_t>(start ? kQ14One : 0)};
    runCommands(words, 4);
}

// ---------------------------------------------------------------------------
// Parts

Program* VektariQXKernel::part(int index) const
{
    // Takes an index from 0, while the methods with a partNumber count from 1 and pass partNumber
    // - 1. Part number 0 thus becomes -1 and yields null, which callers treat as nothing to do.
    return index >= 0 && index < kPartCount ? parts_[index].get() : nullptr;
}

// Restarting the effects belongs to stopping everything (0); stopping a single part leaves them
// running. The pooled history is forgotten in either case, even when the number names no part.
void VektariQXKernel::stopParts(int partNumber)
{
    if (partNumber == 0) {
        for (auto& p : parts_) {
            if (p == nullptr)
                continue;
            p->setEnabled(false);
            p->releaseGraph();
        }
        // A patch transfer: the patch effects start again empty.
        global_.restartEffects();
    } else if (Program* p = part(partNumber - 1)) {
        p->setEnabled(false);
        p->releaseGraph();
    }
    // A program transfer begins: what pooled objects keep from use to use
    // is forgotten.
    modulePools().forEachObject(forgetPooledHistory);
}

void VektariQXKernel::startParts(int partNumber)
{
    if (partNumber == 0) {
        for (int i = 0; i < kPlayableParts; ++i) {
            // A part the router does not flag is left as it is, neither built nor enabled.
            if (parts_[i] != nullptr && partRouterFlag(i)) {
                parts_[i]->buildGraph(global_.moduleList());
                parts_[i]->setEnabled(true);
            }
        }
    } else if (partNumber >= 1 && partNumber <= kPlayableParts) {
        if (Program* p = part(partNumber - 1)) {
            p->buildGraph(global_.moduleList());
            p->setEnabled(true); // enabled even when the build failed
        }
    }
    // Runs for any part number, including one that started nothing.
    resetArpeggiator();
}

void VektariQXKernel::setPartEnabled(int partNumber, bool on)
{
    Program* p = part(partNumber - 1);
    if (p == nullptr)
        return;
    // For parts 3 and 4 the request to enable turns into a disable.
    p->setEnabled(on && partNumber <= kPlayableParts);
}

void VektariQXKernel::setPartPitchBend(int partNumber, int word)
{
    if (Program* p = part(partNumber - 1))
        p->setPitchBendWord(word);
}

void VektariQXKernel::setPartAftertouch(int partIndex, int word)
{
    if (Program* p = part(partIndex))
        p->setAftertouchWord(word);
}

void VektariQXKernel::allNotesOff(int partIndex)
{
    if (Program* p = part(partIndex))
        p->allNotesOff();
}

// ---------------------------------------------------------------------------
// Notes

int VektariQXKernel::dispatchNote(int status, int note, int velocity)
{
    // The channel nibble selects the part, so channels 4 to 15 find none and the event is dropped.
    Program* p = part(status & 0x0F);
    if (p == nullptr)
        return 0;
    if (isNoteOn(status, velocity))
        return p->noteOn(note, velocity);
    if (isNoteOff(status, velocity))
        p->noteOff(note);
    return 0;
}

// Common end of host notes, released note-offs and opcode 18. The key list is updated whether or
// not the arpeggiator routes the part, so it already knows the held keys when routing is switched
// on.
void VektariQXKernel::executeMidiEvent(int status, int note, int velocity)
{
    const int index = status & 0x0F;
    Program* p = part(index);
    if (p == nullptr)
        return;
    // Control change 123 is MIDI's all notes off; for a control change, `note` carries the
    // controller number. dispatchNote below then ignores the event, as it is neither note-on nor
    // note-off.
    if ((status & 0xF0) == 0xB0 && note == 123) {
        p->allNotesOff();
        clearArpeggiatorKeys(index);
    }
    if (!arpeggiatorRoutes(index))
        dispatchNote(status, note, velocity);
    if (p->inKeyRange(note))
        arpeggiatorUpdateKeys(index, (status >> 4) & 0xF, note, velocity);
}

// Reverses commandImage. The opcode byte is skipped, and the velocity needs no mask because the
// unsigned shift leaves only the top eight bits.
void VektariQXKernel::executeImage(uint32_t image)
{
    executeMidiEvent(static_cast<int>((image >> 8) & 0xFF), static_cast<int>((image >> 16) & 0xFF),
                     static_cast<int>(image >> 24));
}

void VektariQXKernel::playMidiNote(int status, int note, int velocity)
{
    // Note-offs left over from a hold just switched off are played first, so they cannot end the
    // note that arrives now.
    serviceHoldReleases();
    const bool on = isNoteOn(status, velocity);
    const bool off = isNoteOff(status, velocity);
    if (!on && !off)
        return;
    for (int i = 0; i < kPartCount; ++i) {
        Program* p = part(i);
        if (p == nullptr || !p->enabled() || !p->graphBuilt())
            continue;
        // The part index replaces the incoming channel, so a note on any channel reaches every
        // playing part. Status 0x95 becomes 0x90 for the first part and 0x91 for the second.
        const uint32_t image = commandImage((status & 0xF0) | i, note, velocity);
        HoldRing& ring = holdRings_[i];
        const int mode = holdModes_[i].load(std::memory_order_relaxed);
        if (on) {
            // Only note-ons are tested against the key range here. A note-off passes regardless,
            // so moving the range while a key is down does not hold back its release.
            if (!p->inKeyRange(note))
                continue;
            uint32_t newest = 0;
            // In mode 2 a new note first releases the most recently let-go key. With note-offs for
            // 60, 64 and 67 queued, playing 72 ends 67, while 60 and 64 stay held.
            if (mode == 2 && ring.popNewest(newest))
                executeImage(newest);
            executeImage(image);
        } else if (mode == 0) {
            executeImage(image);
        } else {
            uint32_t oldest = 0;
            // A full ring gives up its oldest note-off by playing it, so none is lost: with 127
            // queued, the next release ends the first held note and takes the freed place.
            if (ring.full() && ring.pop(oldest))
                executeImage(oldest);
            ring.push(image);
        }
    }
}

void VektariQXKernel::setHoldMode(int partIndex, int mode)
{
    if (partIndex < 0 || partIndex >= kPartCount)
        return;
    // The mode is stored before the release flag, whose release order pairs with the acquire in
    // serviceHoldReleases: a thread that sees the flag also sees the mode change. Switching hold
    // on again before the audio thread looks does not withdraw the request.
    holdModes_[partIndex].store(mode, std::memory_order_relaxed);
    // The ring belongs to the audio thread: it releases the queued note-offs,
    // oldest first, at its next note or render.
    if (mode == 0)
        holdRelease_[partIndex].store(true, std::memory_order_release);
}

int VektariQXKernel::holdMode(int partIndex) const
{
    return partIndex >= 0 && partIndex < kPartCount ? holdModes_[partIndex].load(std::memory_order_relaxed) : 0;
}

int VektariQXKernel::heldNoteOffs(int partIndex) const
{
    if (partIndex < 0 || partIndex >= kPartCount)
        return 0;
    return holdRings_[partIndex].size();
}

void VektariQXKernel::serviceHoldReleases()
{
    for (int i = 0; i < kPartCount; ++i) {
        // The exchange reads and clears the flag in one step, before draining, so a request raised
        // during the drain stays set for the next call.
        if (!holdRelease_[i].exchange(false, std::memory_order_acquire))
            continue;
        uint32_t image = 0;
        while (holdRings_[i].pop(image))
            executeImage(image);
    }
}

int VektariQXKernel::pitchWheelWord(int lsb, int msb)
{
    // Joins the two 7-bit halves and centres them on 0. The result is twice the 14-bit wheel
    // value: 0 gives 0, the centre 8192 (lsb 0, msb 64) gives 16384 and 16383 gives 32766.
    const int v = (((msb & 0x7F) << 7) | (lsb & 0x7F)) - 8192;
    return static_cast<int>((static_cast<float>(v) * (1.0f / 8192.0f) + 1.0f) * 16384.0f);
}

void VektariQXKernel::playPitchWheel(int lsb, int msb)
{
    const int word = pitchWheelWord(lsb, msb);
    // These are part numbers, not indexes: the wheel bends both playable parts, whatever their
    // enabled state.
    setPartPitchBend(1, word);
    setPartPitchBend(2, word);
}

void VektariQXKernel::playAftertouch(int status, int data1, int data2)
{
    int note, pressure;
    // Channel pressure has a single data byte and no key, so note 255 stands for the whole
    // channel. A pressure of 100 becomes the word 0x64FF.
    if ((status & 0xF0) == 0xD0) {
        note = 255;
        pressure = data1 & 0x7F;
    } else if ((status & 0xF0) == 0xA0) {
        note = data1 & 0x7F;
        pressure = data2 & 0x7F;
    } else {
        return;
    }
    // Pressure reaches every playing part on whatever channel passed the
    // processor's channel filter, like notes do.
    for (int i = 0; i < kPartCount; ++i) {
        Program* p = part(i);
        if (p != nullptr && p->enabled() && p->graphBuilt())
            setPartAftertouch(i, note | pressure << 8);
    }
}

// ---------------------------------------------------------------------------
// Arpeggiator

void VektariQXKernel::resetArpeggiator()
{
    arpeggiator_.reset();
}

void VektariQXKernel::arpeggiatorTick()
{
    // Cleared on every tick, even with no clock record attached; otherwise renderParts would
    // deliver the previous step's notes again.
    arpeggiatorOff_ = 0;
    arpeggiatorOn_ = 0;
    if (arpeggiator_.attached())
        arpeggiator_.tick(&arpeggiatorOff_, &arpeggiatorOn_);
}

void VektariQXKernel::deliverArpeggiatorNotes(int partIndex)
{
    Program* p = part(partIndex);
    if (p == nullptr)
        return;
    // Handled before the enabled and routing tests below, because a part that was just switched
    // off or unrouted still has notes to stop.
    if (const int request = arpeggiator_.takeRequest(partIndex)) {
        // The routing changed: the part's keys that are in the list stop;
        // when the arpeggiator let go of the part they start again as
        // played keys (not in a part switched off meanwhile).
        const bool replay = request == kArpReleaseReplay && p->enabled();
        for (int k = 0; k < arpeggiator_.count(); ++k) {
            const int key = arpeggiator_.key(k);
            p->noteOff(key);
            if (replay)
                p->noteOn(key, ArpeggiatorState::kReplayVelocity);
        }
        // The arpeggiated note that was sounding in that part would
        // otherwise never get its note-off.
        const int last = arpeggiator_.lastNote();
        // A last note that is also in the key list was already stopped by the loop, and may have
        // been restarted as a played key, which another note-off would cut short.
        if (request == kArpReleaseReplay && last >= 0 && !isArpeggiatorKey(last))
            p->noteOff(last);
        // A part routed just now still gets this block's step below.
    }
    if (!p->graphBuilt() || !p->enabled() || !arpeggiator_.routes(partIndex))
        return;
    // The note-off goes first, so a step that repeats the same key does not end the note it has
    // just started.
    for (const uint32_t image : {arpeggiatorOff_, arpeggiatorOn_}) {
        if (image == 0)
            continue;
        // Keeps the image's status nibble and puts in this part's index, so one tick serves each
        // routed part. Calling dispatchNote directly keeps these notes out of the arpeggiator's
        // own key list and past the routing test that would swallow them.
        const int status = static_cast<int>((image >> 8) & 0xF0) | (partIndex & 0x0F);
        dispatchNote(status, static_cast<int>((image >> 16) & 0xFF), static_cast<int>(image >> 24));
    }
}

bool VektariQXKernel::isArpeggiatorKey(int note) const
{
    for (int k = 0; k < arpeggiator_.count(); ++k)
        if (arpeggiator_.key(k) == note)
            return true;
    return false;
}

bool VektariQXKernel::arpeggiatorRoutes(int partIndex) const
{
    return arpeggiator_.routes(partIndex);
}

void VektariQXKernel::arpeggiatorUpdateKeys(int partIndex, int statusNibble, int key, int velocity)
{
    arpeggiator_.updateKeys(partIndex, statusNibble, key, velocity);
}

// The key list is shared by the parts, so all notes off on one part empties it for the others too.
void VektariQXKernel::clearArpeggiatorKeys(int /*partIndex*/)
{
    arpeggiator_.clearKeys();
}

void VektariQXKernel::applyArpeggiatorBlock(int blockWords, const uint16_t* cmd)
{
    arpeggiator_.apply(blockWords, cmd);
}

void VektariQXKernel::setArpeggiatorParameter(int wordIndex, int16_t raw, float* display, int32_t* unit)
{
    arpeggiator_.set(wordIndex, raw, display, unit);
}

// ---------------------------------------------------------------------------
// Render

int VektariQXKernel::orderVoices()
{
    // Only the voices that are not free (their words, far apart, are not
    // read for the others), each listed and counted when it sounds, without
    // a branch on its state.
    int count = 0;
    // Visits the set bits from the lowest up: a mask of 0b10100 gives voice 2, then voice 4. The
    // loop test also keeps zero away from __builtin_ctz, whose result is undefined for it.
    for (uint32_t left = busyVoices_; left != 0; left &= left - 1u) {
        Voice& v = voices_[__builtin_ctz(left)];
        // Written before the state is known; if the voice is not sounding, count stays put and the
        // next voice overwrites the entry. Entries from orderCount_ on are therefore meaningless.
        order_[count] = &v;
        count += v.sounding() ? 1 : 0;
    }
    orderCount_ = count;
    return count;
}

void VektariQXKernel::renderParts(int frames)
{
    // Held releases and arpeggiator notes come before orderVoices, so a voice they start is
    // rendered in this same block.
    serviceHoldReleases();
    for (int i = 0; i < kPartCount; ++i)
        deliverArpeggiatorNotes(i);

    for (auto& p : parts_)
        if (p != nullptr && p->graphBuilt())
            p->processModules(0);

    orderVoices();

    // Starts as null pointers, so a buffer that getOutputBuffers leaves unset is skipped by the
    // loops below.
    float* mix[16] = {};
    getOutputBuffers(mix);
    const int n = frames < kBlockFrames ? (frames < 0 ? 0 : frames) : kBlockFrames;
    for (float* b : mix)
        if (b != nullptr)
            std::memset(b, 0, sizeof(float) * static_cast<size_t>(n));

    // The sounding voices render together (their filters side by side).
    Voice* voices[kVoiceCount];
    float* mixLeft[kVoiceCount];
    float* mixRight[kVoiceCount];
    int count = 0;
    for (int k = 0; k < orderCount_ && count < kVoiceCount; ++k) {
        Voice& v = *order_[k];
        const int p = v.partIndex();
        // Only parts 1 and 2 have mix buffers.
        if (p >= kPlayableParts || parts_[p] == nullptr || !parts_[p]->graphBuilt())
            continue;
        voices[count] = &v;
        // Each part owns eight consecutive buffers and its voices use the first two: 0 and 1 for
        // the first part, 8 and 9 for the second.
        mixLeft[count] = mix[8 * p];
        mixRight[count] = mix[8 * p + 1];
        ++count;
    }
    renderVoices(voices, mixLeft, mixRight, count);
    // The amplifiers add into the mix buffers directly: what reaches the
    // part bus is finite.
    for (float* b : mix)
        if (b != nullptr)
            zeroNonFinite(b, kBlockFrames);

    // Pass 1 follows the voices, so modules that read the mix see this block's sound; pass 0 ran
    // before any voice was rendered.
    for (auto& p : parts_)
        if (p != nullptr && p->graphBuilt())
            p->processModules(1);
}

void VektariQXKernel::freeFinishedVoices()
{
    // Walks a copy of the mask, because freeing a voice changes busyVoices_ during the loop.
    for (uint32_t left = busyVoices_; left != 0; left &= left - 1u) {
        Voice& v = voices_[__builtin_ctz(left)];
        if (v.state() != kVoiceFinished)
            continue;
        if (Program* p = part(v.partIndex()))
            p->freeVoice(v);
        else {
            // With no program at the voice's part index to take it back, the voice gives up its
            // shared sources and is stopped here.
            releaseVoiceSharedSources(v);
            stopVoice(v);
        }
    }
}

// ---------------------------------------------------------------------------
// The interpreter's target

void VektariQXKernel::setPartParameter(int partIndex, int slot, int wordIndex, int16_t raw, float* display,
                                       int32_t* unit)
{
    Program* p = part(partIndex);
    BlockHeader* block = p != nullptr ? p->block(slot) : nullptr;
    if (block == nullptr)
        return;
    // The slot's module type supplies the setter; a type without one ignores the parameter.
    if (auto f = moduleTypeOps(slotInfo(slot).type).set)
        f(raw, wordIndex, display, unit, block, &context_);
}

void VektariQXKernel::setGlobalParameter(int slot, int wordIndex, int16_t raw, float* display, int32_t* unit)
{
    setGlobalModuleParameter(slot, wordIndex, raw, display, unit);
}

void VektariQXKernel::reportValue(int part, int group, int type, int instance, int wordIndex, int unit, float value)
{
    guiRecords().writeValueReport(part, group, type, instance, wordIndex, unit, value);
}

void VektariQXKernel::setConnectionAmount(int partIndex, int index, int16_t amount)
{
    if (Program* p = part(partIndex))
        p->connections().setAmount(index, amount);
}

void VektariQXKernel::setConnectionExtra(int partIndex, int index, uint16_t extra)
{
    if (Program* p = part(partIndex))
        p->connections().setExtra(index, extra);
}

void VektariQXKernel::midiEvent(int status, int note, int velocity)
{
    executeMidiEvent(status, note, velocity);
}

void VektariQXKernel::enablePart(int partIndex, bool enabled)
{
    // The interpreter counts parts from 0 and setPartEnabled from 1; pitchBendWord converts in the
    // same way, while aftertouchWord passes the index unchanged.
    setPartEnabled(partIndex + 1, enabled);
}

void VektariQXKernel::applyPartBlock(int partIndex, int slot, int blockWords, const uint16_t* cmd)
{
    if (Program* p = part(partIndex))
        p->applyBlock(slot, blockWords, cmd);
}

void VektariQXKernel::applyGlobalBlock(int slot, int blockWords, const uint16_t* cmd)
{
    setGlobalModuleBlock(slot, blockWords, cmd);
}

// Plays directly on the program, as partNoteOff does, bypassing the hold ring, the arpeggiator's
// routing and its key list.
int VektariQXKernel::partNoteOn(int partIndex, int note, int velocity)
{
    Program* p = part(partIndex);
    return p != nullptr ? p->noteOn(note, velocity) : 0;
}

bool VektariQXKernel::partNoteOff(int partIndex, int note)
{
    Program* p = part(partIndex);
    return p != nullptr && p->noteOff(note);
}

void VektariQXKernel::partHook(int partIndex, uint16_t a, uint16_t b)
{
    if (Program* p = part(partIndex))
        p->programHook(a, b);
}

void VektariQXKernel::pitchBendWord(int partIndex, int word)
{
    setPartPitchBend(partIndex + 1, word);
}

void VektariQXKernel::aftertouchWord(int partIndex, int word)
{
    setPartAftertouch(partIndex, word);
}

int VektariQXKernel::addConnection(int partIndex, int index, const uint16_t* external)
{
    Program* p = part(partIndex);
    Connection c;
    // Words that do not decode into a connection are refused with -1 before the live graph is
    // touched; replaceConnection follows the same rule.
    if (p == nullptr || !readExternalConnection(external, &c))
        return -1;
    return liveAddConnection(*p, index, c);
}

int VektariQXKernel::removeConnection(int partIndex, int index)
{
    Program* p = part(partIndex);
    return p != nullptr ? liveRemoveConnection(*p, index) : -1;
}

int VektariQXKernel::replaceConnection(int partIndex, int index, const uint16_t* external)
{
    Program* p = part(partIndex);
    Connection c;
    if (p == nullptr || !readExternalConnection(external, &c))
        return -1;
    return liveReplaceConnection(*p, index, c);
}

} // namespace vk

/*
 * Turns held keys into a timed stream of single notes. Key events reach updateKeys, which keeps 32
 * slots and a packed list of the held keys in slot order; tick, run once per 32-sample block,
 * advances a phase against stepLength and asks nextNote for the next list entry and octave. Notes
 * leave as packed event words, while switching an arpeggiated part on or off leaves a request that
 * takeRequest hands over once. Until reset has run, updateKeys ignores its input and routes
 * answers false.
 */
#include "engine/kernel/Arpeggiator.h"

#include "engine/core/AnalogRandom.h"
#include "engine/dsp/DspHelpers.h"
#include "engine/dsp/SeededRandom.h"
#include "engine/modules/BlockWords.h"
#include "engine/modules/GlobalModules.h"
#include "engine/modules/ModuleHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vk {
namespace {

// Equally spaced points of the rate curve, in steps per minute; rateOf draws straight lines
// between them.
constexpr float kRatePoints[5] = {37.5f, 60.0f, 171.0f, 480.0f, 1225.0f};
// Salt of the arpeggiator's generator (the sequencers use their own).
constexpr uint32_t kRandomSalt = 0xA4B9u;

static_assert(ArpeggiatorState::kSlots == 32, "a slot mask is one 32-bit word");

// Bit s set where slot s holds `value` (a note storm asks this of every
// event, so the 32 slots are compared at once).
uint32_t slotsHolding(const uint8_t (&keys)[ArpeggiatorState::kSlots], uint8_t value)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 16));
    // Equal bytes compare to 0xFF and movemask keeps one bit per byte, so bit s stands for slot s.
    // A value held in slots 1 and 18 gives 0x00040002, the same mask as the loop below.
    const auto lowBits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, v)));
    const auto highBits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, v)));
    return lowBits | highBits << 16;
#else
    uint32_t bits = 0;
    for (int s = 0; s < ArpeggiatorState::kSlots; ++s)
        bits |= keys[s] == value ? uint32_t{1} << s : 0u;
    return bits;
#endif
}

uint32_t noteImage(int note, int velocity)
{
    // Note 60 at velocity 100 gives 0x643C9012. Velocity 0 makes the same word a note-off by MIDI
    // convention. The low bytes are never zero, so tick can use 0 for "no event".
    return (0x90u << 8 | 18u) | static_cast<uint32_t>(note & 0xFF) << 16 | static_cast<uint32_t>(velocity & 0xFF) << 24;
}

// The rate (steps per minute) and its tempo-sync division.
float rateWord(ArpeggiatorClock& c, int, float v)
{
    // The division is stored even while sync is off, so a later sync switch finds it matching the
    // last rate value.
    c.division = dsp::tempoSyncDivision(v);
    return ArpeggiatorState::rateOf(v);
}
Report rateShown(const ArpeggiatorClock& c, int, float, const EngineContext*)
{
    return c.sync != 0 ? Report{c.division, kUnitSyncRatio} : Report{c.rate, kUnitBpm};
}

// Only a set-one stores the record word.
constexpr WordRow<ArpeggiatorClock> kClockWords[] = {
    selector(kArpClockRecord, field<&ArpeggiatorClock::word3>()).setOnly(),
    selector(kArpClockUpper, field<&ArpeggiatorClock::upper>()),
    selector(kArpClockLower, field<&ArpeggiatorClock::lower>()),
    selector(kArpClockMode, field<&ArpeggiatorClock::mode>()),
    selector(kArpClockRange, field<&ArpeggiatorClock::range>()),
    control(kArpClockRate, field<&ArpeggiatorClock::rate>()).taper(rateWord).shows(rateShown),
    selector(kArpClockSync, field<&ArpeggiatorClock::sync>()),
};

} // namespace

float ArpeggiatorState::rateOf(float v)
{
    // Written as a negated test so that NaN also lands on the lowest rate.
    if (!(v >= 0.0f))
        return kRatePoints[0];
    if (v >= 1.0f)
        return kRatePoints[4];
    // Four segments span 0..1. For v = 0.6, x is 2.4, so i = 2 and f = 0.4, giving 171 + 0.4 * 309
    // = 294.6. The v >= 1 exit above keeps i + 1 inside the table.
    const float x = v * 4.0f;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return kRatePoints[i] + f * (kRatePoints[i + 1] - kRatePoints[i]);
}

void ArpeggiatorState::apply(int blockWords, const uint16_t* cmd)
{
    if (cmd != nullptr)
        applyWords(kClockWords, cmd, blockWords, clock_);
}

// A caller without both outputs gets no report.
void ArpeggiatorState::set(int wordIndex, int16_t raw, float* display, int32_t* unit)
{
    float unusedDisplay = 0.0f;
    int32_t unusedUnit = 0;
    const bool reports = display != nullptr && unit != nullptr;
    setWord(kClockWords, raw, wordIndex, reports ? display : &unusedDisplay, reports ? unit : &unusedUnit, clock_,
            ctx_);
}

void ArpeggiatorState::forgetKeys()
{
    std::fill(std::begin(slotKeys_), std::end(slotKeys_), uint8_t{0});
    std::fill(std::begin(slotVelocities_), std::end(slotVelocities_), uint8_t{0});
    count_ = 0;
    position_ = -1;
    octave_ = 0;
    direction_ = 1;
    firstStep_ = 1;
}

// The sounding note is forgotten without a note-off, unlike in clearKeys. Without a context the
// random generator keeps its state.
void ArpeggiatorState::reset()
{
    previousUpper_ = 0;
    previousLower_ = 0;
    std::fill(std::begin(requests_), std::end(requests_), 0);
    forgetKeys();
    previousCount_ = 0;
    position_ = 0;
    lastNote_ = -1;
    phase_ = 0.0;
    running_ = 1;
    if (ctx_ != nullptr)
        random_ = randomOrderSeed(*ctx_, kRandomSalt);
    attached_ = true;
}

// lastNote_ stays set, so the next tick sees an empty list and still sends the note-off.
void ArpeggiatorState::clearKeys()
{
    forgetKeys();
}

double ArpeggiatorState::stepLength() const
{
    const double sr = ctx_ != nullptr ? ctx_->sampleRate : 44100.0;
    const double tempo = ctx_ != nullptr ? ctx_->tempo : 120.0;
    double s;
    if (clock_.sync != 0) {
        const double d = clock_.division;
        // A positive division counts steps per beat, a negative one beats per step. At 48000 Hz
        // and tempo 120, a division of 4 gives 6000 samples and -2 gives 48000. Division 0 gives
        // infinity, which the limit below turns into the longest step.
        s = d >= 0.0 ? sr / (d * tempo / 60.0) : sr / (-tempo / (60.0 * d));
    } else {
        // At 48000 Hz, a rate of 120 steps per minute gives 24000 samples.
        s = sr / clock_.rate * 60.0;
    }
    // Whole samples; a tempo of 0 (or less) never steps.
    if (!(s < 2147483647.0))
        return 2147483647.0;
    return std::max(std::trunc(s), 1.0);
}

void ArpeggiatorState::updateKeys(int partIndex, int statusNibble, int key, int velocity)
{
    if (!attached_)
        return;
    // With both parts switched off, part 0's keys are still collected, so keys already held are in
    // the list when it is switched on.
    if (partIndex == 0 && clock_.upper == 0 && clock_.lower != 0)
        return;
    if (statusNibble != 8 && statusNibble != 9)
        return; // only notes feed the list
    if (key <= 0 || key > 127)
        return; // key 0 marks an empty slot
    // The last slot holding the key (a key is held once).
    const uint32_t holding = slotsHolding(slotKeys_, static_cast<uint8_t>(key));
    // The zero test must come first, because __builtin_clz is undefined for 0.
    int slot = holding != 0 ? 31 - __builtin_clz(holding) : -1;
    // A note-on with velocity 0 takes the release branch.
    if (statusNibble == 9 && velocity > 0) {
        if (slot >= 0)
            return;
        const uint32_t empty = slotsHolding(slotKeys_, 0);
        if (empty == 0)
            return; // a 33rd key is refused
        slot = __builtin_ctz(empty);
        slotKeys_[slot] = static_cast<uint8_t>(key);
        // 1..127: a stored velocity of 0 would turn the step into a note-off.
        slotVelocities_[slot] = static_cast<uint8_t>(std::min(velocity, 127));
        // Into the list (keys in slot order): every slot before the first
        // free one holds a key, so the new key is entry `slot`.
        const int at = slot;
        std::copy_backward(listKeys_ + at, listKeys_ + count_, listKeys_ + count_ + 1);
        std::copy_backward(listVelocities_ + at, listVelocities_ + count_, listVelocities_ + count_ + 1);
        listKeys_[at] = slotKeys_[slot];
        listVelocities_[at] = slotVelocities_[slot];
        ++count_;
        // The entry last played has moved up by one, so the position follows it: with position 2,
        // a key put in slot 1 makes it 3.
        if (slot <= position_)
            ++position_;
        // A full step is preloaded, so the first key sounds at the next tick instead of one step
        // later.
        if (count_ == 1)
            phase_ = stepLength();
    } else {
        if (slot < 0)
            return;
        // The list has no gaps but the slots may, so the entry number is the count of held slots
        // below this one. With slots 0, 2 and 3 held, releasing slot 3 removes entry 2. This must
        // be computed before the slot is cleared.
        const int at = __builtin_popcount(~slotsHolding(slotKeys_, 0) & ((1u << slot) - 1u));
        std::copy(listKeys_ + at + 1, listKeys_ + count_, listKeys_ + at);
        std::copy(listVelocities_ + at + 1, listVelocities_ + count_, listVelocities_ + at);
        slotKeys_[slot] = 0;
        slotVelocities_[slot] = 0;
        --count_;
        if (slot <= position_)
            --position_;
        if (count_ == 0) {
            octave_ = 0;
            direction_ = 1;
            position_ = -1;
            firstStep_ = 1;
        }
    }
    if (position_ >= count_)
        position_ = -1;
}

bool ArpeggiatorState::routes(int partIndex) const
{
    if (!attached_)
        return false;
    if (partIndex == 0)
        return clock_.upper != 0;
    if (partIndex == 1)
        return clock_.lower != 0;
    return false;
}

int ArpeggiatorState::takeRequest(int partIndex)
{
    if (partIndex < 0 || partIndex >= kParts)
        return kArpNoRequest;
    const int r = requests_[partIndex];
    // Reading clears the request, so each is delivered once; a newer switch in tick overwrites one
    // not yet taken.
    requests_[partIndex] = kArpNoRequest;
    return r;
}

void ArpeggiatorState::tick(uint32_t* noteOff, uint32_t* noteOn)
{
    *noteOff = 0;
    *noteOn = 0;
    const bool upper = clock_.upper != 0;
    const bool lower = clock_.lower != 0;
    if (upper != (previousUpper_ != 0))
        requests_[0] = upper ? kArpRelease : kArpReleaseReplay;
    if (lower != (previousLower_ != 0))
        requests_[1] = lower ? kArpRelease : kArpReleaseReplay;
    previousUpper_ = clock_.upper;
    previousLower_ = clock_.lower;
    previousCount_ = count_;

    // The phase counts samples, hence the fixed 32 per call. The step length is recomputed each
    // time, so a tempo or rate change acts from the next block.
    phase_ += 32.0;
    const double s = stepLength();
    if (count_ == 0) {
        if (lastNote_ >= 0) {
            *noteOff = noteImage(lastNote_, 0);
            lastNote_ = -1;
        }
        return;
    }
    if (phase_ < s)
        return;
    // The remainder is carried over, so steps that are not multiples of 32 samples keep their
    // average rate.
    phase_ -= s;
    if (phase_ >= s)
        phase_ = 0.0; // at most one step per block: no backlog
    if (lastNote_ >= 0)
        *noteOff = noteImage(lastNote_, 0);
    int velocity = 0;
    const int note = nextNote(&velocity);
    // A note above the keyboard is not played; its step only ends the last.
    if (note >= 0 && note <= 127) {
        *noteOn = noteImage(note, velocity);
        lastNote_ = note;
    } else {
        lastNote_ = -1;
    }
}

// "Up" and "down" follow slot order, not pitch, since the list is never sorted.
int ArpeggiatorState::nextNote(int* velocity)
{
    const int n = count_;
    if (n <= 0) {
        *velocity = 0;
        return -1;
    }
    // A range of at least 0 keeps the modulo and the clamps below valid.
    const int range = std::max(clock_.range, 0);
    int pos = position_;
    int oct = std::clamp(octave_, 0, range);
    switch (clock_.mode) {
    case kArpDown:
        if (firstStep_ == 0)
            --pos;
        if (pos < 0 || pos >= n) {
            pos = n - 1;
            // Wrapping from octave 0 goes to the top one, so a fresh run starts there. Two keys
            // with range 1 play entries 1, 0 an octave up, then 1, 0 at pitch.
            oct = oct - 1 < 0 ? range : oct - 1;
        }
        break;
    case kArpUpDown:
        pos += direction_;
        if (direction_ > 0 && pos >= n) {
            if (oct >= range) {
                direction_ = -1;
                // Stepping back by two avoids repeating the end key: three keys with range 0 play
                // 0, 1, 2, 1, 0, 1. A single key with range 2 turns on octaves instead: 0, 1, 2,
                // 1, 0.
                pos -= 2;
                if (pos < 0) { // a single key: down to the octave below
                    if (oct > 0) {
                        --oct;
                        pos = n - 1;
                    } else {
                        pos = 0;
                    }
                }
            } else {
                ++oct;
                pos = 0;
            }
        } else if (direction_ < 0 && pos < 0) {
            if (oct <= 0) {
                direction_ = 1;
                pos += 2;
                if (pos >= n) {
                    if (oct < range) {
                        ++oct;
                        pos = 0;
                    } else {
                        pos = n - 1;
                    }
                }
            } else {
                --oct;
                pos = n - 1;
            }
        }
        break;
    case kArpRandom: {
        // The signed draw is mapped to 0 up to but not including 1, so the index stays below n:
        // with 4 keys, 0.75 picks entry 3. Repeats are possible.
        const double u1 = (static_cast<int32_t>(dsp::nextRandom(random_)) * 0x1p-31 + 1.0) / 2.0;
        pos = static_cast<int>(static_cast<double>(n) * u1);
        const double u2 = (static_cast<int32_t>(dsp::nextRandom(random_)) * 0x1p-31 + 1.0) / 2.0;
        oct = static_cast<int>(static_cast<double>(range + 1) * u2);
        break;
    }
    default: // up, and modes outside 0-3
        ++pos;
        // From position -1 the increment lands on entry 0 without a wrap, so the octave advances
        // only after a full pass.
        if (pos >= n || pos < 0) {
            pos = 0;
            oct = (oct + 1) % (range + 1);
        }
        break;
    }
    pos = std::clamp(pos, 0, n - 1);
    oct = std::clamp(oct, 0, range);
    position_ = pos;
    octave_ = oct;
    firstStep_ = 0;
    *velocity = listVelocities_[pos];
    // The sum may pass 127, as key 120 one octave up gives 132; tick treats that step as a rest.
    return listKeys_[pos] + 12 * oct;
}

} // namespace vk

/*
 * Turns notes, bend and aftertouch into seven control outputs: four key-follow values, velocity,
 * bend and pressure. The block holds the settings, with the glide time and both response curves
 * worked out when words arrive and only read afterwards. keyboardInit clears the part inputs, so
 * keyboardSetPartInputs has to follow it for bend and pressure to arrive. keyboardNoteOn sets the
 * target pitch and the glide step, and each keyboardProcess call moves the current pitch by that
 * step until it reaches the target.
 */
#include "engine/modules/Keyboard.h"

#include "engine/modules/BlockWords.h"
#include "engine/modules/ModuleHelpers.h"
#include "engine/modules/ModuleTypes.h"

#include <algorithm>
#include <cmath>

namespace vk {
namespace {

constexpr float kGlideTaper[13]
    = {0.0f, 7.5f, 15.0f, 30.0f, 60.0f, 120.0f, 240.0f, 480.0f, 860.0f, 1720.0f, 3440.0f, 6880.0f, 13600.0f};

// The Bezier solve's iteration cap: with b in 0..1 the half-error
// correction converges well within it.
constexpr int kMaxSolveSteps = 200;

KeyboardModule* asKeyboard(ModuleRecord* m)
{
    return static_cast<KeyboardModule*>(m);
}
KeyboardBlock* asBlock(BlockHeader* b)
{
    return reinterpret_cast<KeyboardBlock*>(b);
}

// Has to run after a velocity or aftertouch control changes, as keyboardProcess reads only the
// finished curve points.
void rebuildCurves(KeyboardBlock& k, const EngineContext* = nullptr)
{
    const float* v = k.velocityControls;
    const float* a = k.aftertouchControls;
    keyboardBuildCurve(v[0], v[1], v[2], v[3], k.velocityCurve);
    keyboardBuildCurve(a[0], a[1], a[2], a[3], k.aftertouchCurve);
}

// The key-follow scale and centre are fixed, whatever their words hold.
float fixedScale(float)
{
    return 0.25f;
}
float fixedCentre(float)
{
    return 60.0f;
}
float glideWord(KeyboardBlock& k, int, float position)
{
    // The time is stored beside the position because note-on and the display need milliseconds,
    // while the word itself keeps its position.
    k.glideMs = keyboardGlideMs(position);
    return position;
}
Report glideShown(const KeyboardBlock& k, int, float, const EngineContext*)
{
    return {k.glideMs, kUnitMilliseconds};
}

// The glide shows its time in milliseconds. The apply-all also fixes group
// 1's amount at 2 (a set-one stores it).
constexpr WordRow<KeyboardBlock> kWords[] = {
    // The key-follow groups: scale, amount and centre of group 1, then of groups 2-4.
    control(kKeyScale1, field<&KeyboardBlock::scale>(), 4).every(3).taper<fixedScale>().shows(Shown::Stored, kUnitNone),
    control(kKeyAmount1, field<&KeyboardBlock::amount>(), kUnitNumber, 4).every(3),
    integer(kKeyCentre1, field<&KeyboardBlock::centre>(), 4)
        .every(3)
        .taper<fixedCentre>()
        .shows(Shown::Stored, kUnitNone),
    selector(kKeyTable, field<&KeyboardBlock::keyTable>()),
    control(kKeyGlide, field<&KeyboardBlock::glide>()).taper(glideWord).shows(glideShown),
    control(kKeyVelocityA, field<&KeyboardBlock::velocityControls>(), kUnitNumber, 4).then(rebuildCurves),
    control(kKeyAftertouchA, field<&KeyboardBlock::aftertouchControls>(), kUnitNumber, 4).then(rebuildCurves),
};

void keyboardInit(ModuleRecord* m, BlockHeader* block, EngineContext* ctx)
{
    KeyboardModule* k = asKeyboard(m);
    // (The pool lends these objects to a dozen other types.)
    const bool firstUse = !lastHeld(m, kTypeKeyboard) || k->initialised == 0;
    k->ctx = ctx;
    k->block = block;
    k->word = moduleword::withType(0, kTypeKeyboard);
    for (Port& p : k->ports) {
        p.makeControl();
        p.value = 0.0f;
    }
    k->glideStep = 0.0f;
    k->firstBlock = 1;
    // An object that was already a keyboard keeps its pitch, so the next note can glide from where
    // the last one ended; memory left by another type has to get known values.
    if (firstUse) {
        k->currentPitch = 0.0f;
        k->smoothedBend = 0.0f;
        k->targetPitch = 0.0f;
        k->initialised = 1;
    }
    k->velocity = 0;
    k->part = KeyboardPartInputs{};
}

void keyboardApply(const uint16_t* cmd, int blockWords, BlockHeader* block, EngineContext*)
{
    KeyboardBlock& k = *asBlock(block);
    applyWords(kWords, cmd, blockWords, k);
    // This has to come after applyWords, which fills the amounts from the command.
    k.amount[0] = 2.0f;
    rebuildCurves(k);
}

// Every word reports: value 0 with unit 0 for one without a row.
void keyboardSet(int16_t raw, int wordIndex, float* display, int32_t* unit, BlockHeader* block, EngineContext* ctx)
{
    float shown = 0.0f;
    int32_t code = kUnitNone;
    setWord(kWords, raw, wordIndex, &shown, &code, *asBlock(block), ctx);
    if (display != nullptr)
        *display = shown;
    if (unit != nullptr)
        *unit = code;
}

void keyboardProcess(ModuleRecord* m, const ModuleInputs&)
{
    KeyboardModule* k = asKeyboard(m);
    const KeyboardBlock* b = reinterpret_cast<const KeyboardBlock*>(k->block);

    const float bend = k->part.bend != nullptr ? *k->part.bend : 0.0f;
    if (k->firstBlock != 0) {
        // The first block takes the bend as it is, so a new voice does not slide towards a bend
        // already held.
        k->smoothedBend = bend;
        k->firstBlock = 0;
    }
    // Each block closes 5 percent of the gap: a jump from 0 to 1 gives 0.05, then 0.0975, and
    // passes half after 14 blocks.
    k->smoothedBend += (bend - k->smoothedBend) * 0.05f;

    float pressure = 0.0f;
    if (k->part.aftertouchNote != nullptr && k->part.aftertouchPressure != nullptr) {
        const int note = *k->part.aftertouchNote;
        // 255 matches whatever note is playing; another value counts only for the note this voice
        // is heading to.
        if (note == 255 || static_cast<float>(note) == k->targetPitch)
            pressure = *k->part.aftertouchPressure;
    }

    // A glide step never carries the pitch past its target: a step that
    // falls short by a rounding error (a whole-interval step without glide)
    // would otherwise be added once more.
    if (k->glideStep > 0.0f && k->currentPitch < k->targetPitch)
        k->currentPitch = std::min(k->currentPitch + k->glideStep, k->targetPitch);
    else if (!(k->glideStep > 0.0f) && k->currentPitch > k->targetPitch)
        k->currentPitch = std::max(k->currentPitch + k->glideStep, k->targetPitch);
    else
        k->currentPitch = k->targetPitch;

    // With centre 60 and scale 0.25, a pitch of 72 gives 0.25, so one octave moves the output by
    // 0.25.
    for (int g = 0; g < 4; ++g)
        if (k->ports[g].readers != 0)
            k->ports[g].value = (k->currentPitch - b->centre[g]) * b->scale[g] / 12.0f;
    if (k->ports[4].readers != 0)
        k->ports[4].value = keyboardReadCurve(b->velocityCurve, static_cast<float>(k->velocity) / 127.0f);
    if (k->ports[5].readers != 0)
        k->ports[5].value = k->smoothedBend;
    if (k->ports[6].readers != 0)
        k->ports[6].value = keyboardReadCurve(b->aftertouchCurve, pressure);
}

void keyboardReset(ModuleRecord* m)
{
    for (Port& p : asKeyboard(m)->ports)
        p.makeControl();
}

Port* keyboardPort(ModuleRecord* m, int index)
{
    return index >= 0 && index < kKeyboardPorts ? &asKeyboard(m)->ports[index] : nullptr;
}

} // namespace

float keyboardGlideMs(float position)
{
    const float v = std::clamp(std::isnan(position) ? 0.0f : position, 0.0f, 1.0f);
    const float x = 12.0f * v;
    // The cap lets position 1 end in the last segment with f = 1 instead of reading past the
    // table. Position 0.55 gives x = 6.6, so 240 + 0.6 * 240 = 384 ms.
    const int i = std::min(static_cast<int>(x), 11);
    const float f = x - static_cast<float>(i);
    return kGlideTaper[i] + (kGlideTaper[i + 1] - kGlideTaper[i]) * f;
}

void keyboardBuildCurve(float a, float b, float c, float d, float out[kCurvePoints])
{
    // Controls come from files: keep the middle abscissa inside 0..1 so that
    // x(f) = 2f(1 - f)b + f^2 stays monotonic and the solve converges.
    b = std::isnan(b) ? 0.5f : std::clamp(b, 0.0f, 1.0f);
    float f = 0.0f;
    for (int i = 0; i < kCurvePoints; ++i) {
        if (i == 0) {
            f = 0.0f;
        } else if (i == kCurvePoints - 1) {
            f = 1.0f;
        } else {
            const float x = static_cast<float>(i) / 6.0f;
            // The first guess goes on from the last point's f by an equal share of what is left.
            // With b = 0.5, x equals f, so the guesses 1/6, 1/3 and so on are already right.
            f += (1.0f - f) / static_cast<float>(7 - i);
            for (int step = 0; step < kMaxSolveSteps; ++step) {
                const float err = x - (2.0f * f * (1.0f - f) * b + f * f);
                if (std::fabs(err) <= 1.0f / 60.0f)
                    break;
                // With b in 0..1 the slope of x(f) lies between 0 and 2, so a step of half the
                // error does not overshoot the solution.
                f += err * 0.5f;
            }
        }
        const float g = 1.0f - f;
        const float y = g * g * a + 2.0f * f * g * c + f * f * d;
        out[i] = std::isnan(y) ? 0.0f : std::clamp(y, -1.0f, 1.0f);
    }
}

float keyboardReadCurve(const float points[kCurvePoints], float m)
{
    if (m >= 1.0f)
        return points[kCurvePoints - 1];
    // Written as a negation so that NaN lands here too, before the cast to int.
    if (!(m >= 0.0f))
        return points[0];
    const float x = 6.0f * m;
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    return points[i] + (points[i + 1] - points[i]) * f;
}

void keyboardSetPartInputs(ModuleRecord* keyboard, const KeyboardPartInputs& inputs)
{
    // The pointers are copied, not the values behind them: keyboardProcess reads through them in
    // each block, so their targets have to stay alive.
    if (keyboard != nullptr)
        asKeyboard(keyboard)->part = inputs;
}

void keyboardNoteOn(ModuleRecord* keyboard, int note, int velocity)
{
    if (keyboard == nullptr)
        return;
    KeyboardModule* k = asKeyboard(keyboard);
    const KeyboardBlock* b = reinterpret_cast<const KeyboardBlock*>(k->block);
    // Both key tables map key n to n semitones with a zero offset.
    k->targetPitch = static_cast<float>(note);
    const double t = b != nullptr ? b->glideMs : 0.0;
    const double sr = k->ctx != nullptr ? k->ctx->sampleRate : 44100.0;
    // Measured from the current pitch, so a note that arrives during a glide carries on from where
    // the pitch is.
    const double diff = static_cast<double>(k->targetPitch) - static_cast<double>(k->currentPitch);
    // The 0.001 avoids a division by zero when the glide time is 0; the step is then 1000 times
    // the interval and is cut to the interval, a single jump. For 12 semitones, 480 ms and 44100
    // Hz it is 12 / 211.681, about 0.0567 per call.
    double step = diff / (t * 0.001 * sr * 0.01 + 0.001);
    if (std::fabs(step) > std::fabs(diff))
        step = diff;
    k->glideStep = static_cast<float>(step);
    k->velocity = velocity;
}

const ModuleTypeOps kKeyboardOps{
    keyboardInit, keyboardApply,          keyboardSet,           keyboardProcess, keyboardReset,
    keyboardPort, sizeof(KeyboardModule), sizeof(KeyboardBlock), nullptr,         keyboardSetPartInputs};

} // namespace vk

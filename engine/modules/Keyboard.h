#pragma once
// The keyboard module (type 2, voice slot 1): key follow, velocity and
// aftertouch curves, the part's smoothed pitch bend, and glide between notes.
#include "engine/core/Module.h"

#include <cstdint>

namespace vk {

inline constexpr int kKeyboardPorts = 7;
inline constexpr int kCurvePoints = 7;

// Block words (0-3 are the block header of core/Module.h).
enum KeyboardWord : int {
    kKeyScale1 = 7, // key-follow group 1: scale, amount, centre; group g's lie 3 (g - 1) further
    kKeyAmount1 = 8,
    kKeyCentre1 = 9,
    kKeyScale2 = 10,
    kKeyAmount2 = 11,
    kKeyCentre2 = 12,
    kKeyScale3 = 13,
    kKeyAmount3 = 14,
    kKeyCentre3 = 15,
    kKeyScale4 = 16,
    kKeyAmount4 = 17,
    kKeyCentre4 = 18,
    kKeyTable = 19,
    kKeyGlide = 20,
    kKeyVelocityA = 31, // the velocity curve's controls a, b, c, d (31-34)
    kKeyAftertouchA = 35, // the aftertouch curve's (35-38)
};

// Decoded block copy (39-word block).
struct KeyboardBlock {
    BlockHeader header;
    float scale[4]; // key-follow scale per group (fixed at 0.25)
    float amount[4]; // key-follow amount per group (group 1 fixed at 2.0)
    float centre[4]; // key-follow centre key per group (fixed at 60)
    int32_t keyTable; // key table selection
    float glide; // glide time position 0..1 on the taper
    float glideMs; // the glide time in milliseconds
    float velocityControls[4]; // a, b, c, d
    float aftertouchControls[4]; // a, b, c, d
    float velocityCurve[kCurvePoints];
    float aftertouchCurve[kCurvePoints];
};

// The part values a keyboard reads.
using KeyboardPartInputs = PartInputs;

struct KeyboardModule : ModuleRecord {
    Port ports[kKeyboardPorts];
    float targetPitch;
    float currentPitch;
    float glideStep;
    int32_t velocity;
    float smoothedBend;
    uint8_t firstBlock;
    uint8_t initialised; // survives the object's return to its pool
    KeyboardPartInputs part;
};

// Glide time in ms for a position 0..1 on the glide taper.
float keyboardGlideMs(float position);
// Builds the 7-point curve of the quadratic Bezier (0, a), (b, c), (1, d).
// The middle control b is clamped to 0..1 and the solve is bounded.
void keyboardBuildCurve(float a, float b, float c, float d, float out[kCurvePoints]);
// Reads a 7-point curve at m (first point below 0, last at 1 and above).
float keyboardReadCurve(const float points[kCurvePoints], float m);

// Voice start hands the keyboard its part's bend and pressure.
void keyboardSetPartInputs(ModuleRecord* keyboard, const KeyboardPartInputs& inputs);
// Note handling: a voice starts or is retargeted to a note.
void keyboardNoteOn(ModuleRecord* keyboard, int note, int velocity);

extern const ModuleTypeOps kKeyboardOps;

} // namespace vk

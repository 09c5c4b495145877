#pragma once
// The keyboard module (type 2, voice slot 1): key follow, velocity and
// aftertouch curves, the part's smoothed pitch bend, and glide between notes.
#include "../core/Module.h"

#include <cstdint>

namespace vk {

inline constexpr int kKeyboardPorts = 7;
inline constexpr int kCurvePoints = 7;

// Decoded block copy (39-word block).
struct KeyboardBlock {
    BlockHeader header;
    float scale[4];        // key-follow scale per group (fixed at 0.25)
    float amount[4];       // key-follow amount per group (group 1 fixed at 2.0)
    float centre[4];       // key-follow centre key per group (fixed at 60)
    int32_t keyTable;      // key table selection (word 19)
    float glide;           // glide time position 0..1 on the taper (word 20)
    float glideMs;         // the glide time in milliseconds
    float velocityControls[4];   // a, b, c, d (words 31-34)
    float aftertouchControls[4]; // a, b, c, d (words 35-38)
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

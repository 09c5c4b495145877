#pragma once
// The arithmetic behind the effect pages' drawings, apart from painting:
// the value tapers, the EQ graph's axes, the band filters and their summed
// response, the distortion curve, the reverb box and the control layout of
// the program-effect pages. Plain functions of the standard library only.
#include <span>
#include <string>

namespace vk::gui {

// A rectangle in pixels.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelBox&) const = default;
};

// ---- Tapers: a normalised value v read by linear interpolation at index
// v x (points - 1); v >= 1 gives the last point, v < 0 (or not a number)
// the first.

double eqFrequencyHz(double v); // 20 Hz .. 20 kHz over 11 points
double eqGainFactor(double v); // 0.1 .. 10 over 19 points, 1 at 0.5
double eqQ(double v); // 1 .. 20 over 6 points
double distortionDrive(double v); // 1 .. 6 over 11 points
// The inverse of the frequency taper, held to 0 .. 1.
double eqNormalisedFrequency(double hz);

// ---- The EQ graph's axes for a graph of width x height pixels. The
// frequency axis spans 11 octaves from 12 Hz over width - 45 pixels from
// x 35; the gain axis +-40 dB from y 5 to height - 14.
struct EqGraphAxes {
    int width = 0;
    int height = 0;

    // Whether the graph can be drawn at all (width above 45, height above
    // 19); nothing below uses a smaller graph.
    bool drawable() const { return width > 45 && height > 19; }
    double pixelsPerOctave() const { return (width - 45) / 11.0; }
    int xOfFrequency(double hz) const;
    double frequencyOfColumn(double x) const;
    // The curve's columns, from x 35 up to the 20 kHz position.
    int columnCount() const;
    double yOfGain(double db) const;
    // The top of a band's handle for its normalised gain: linear over the
    // whole +-40 dB scale.
    int handleTop(double gainValue) const;
    // The normalised gain of a mouse y, held to 0 .. 1.
    double gainValueOfY(int y) const;
};

// Whether a press at (mx, my) grabs the handle at `handleX` whose top is
// `handleTop`: within 10 pixels sideways, 5 above its top to 15 below.
bool eqHandleHit(int handleX, int handleTop, int mx, int my);

// A label of the EQ graph's axes: 1000 and above in thousands with "K", cut
// to one decimal, the decimal shown only when not whole ("1.5K", "3K").
std::string eqAxisNumberLabel(double value);

// ---- The band filters (second-order shelving and peak designs at the
// given rate; a0 = 1). The coefficients are computed in single precision.
enum class EqBandShape { LowShelf, Peak, HighShelf };

struct BiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

constexpr double kEqGraphSampleRate = 44100.0;

// A band of `gainDb` (a cut is the reciprocal filter of the boost of the
// same size; 0 dB is flat); q is read by the peak only.
BiquadCoefficients eqBandCoefficients(EqBandShape shape, double frequencyHz, double gainDb, double q,
                                      double sampleRate = kEqGraphSampleRate);
// 20 log10 |H(e^jw)| at `frequencyHz`.
double biquadGainDb(const BiquadCoefficients& c, double frequencyHz, double sampleRate = kEqGraphSampleRate);
// The EQ's response at `frequencyHz`: the sum of the bands that are on (a
// band that is off adds 0 dB).
double eqSummedGainDb(std::span<const BiquadCoefficients> bands, std::span<const bool> on, double frequencyHz,
                      double sampleRate = kEqGraphSampleRate);

// ---- The distortion curve: the y of column `column` of a plot `plotWidth`
// x `plotHeight` for the drive factor `drive` (tanh, bottom left to top
// right).
int distortionCurveY(int column, int plotWidth, int plotHeight, double drive);

// ---- The reverb sketch: the front and back faces of the box for a
// component of width x height and the size value (0 .. 1).
struct ReverbBox {
    PixelBox front;
    PixelBox back;
};
ReverbBox reverbBox(int width, int height, double size);

// ---- A modulatable control of a program-effect page: its value knob,
// label, modulation combo and amount knob for the control's origin, order
// (combo first or knob first), width and label offset. Knob size and combo
// width are single-precision products, truncated.
struct EffectControlPlacement {
    PixelBox value;
    PixelBox label;
    PixelBox combo;
    PixelBox amount;
};
EffectControlPlacement placeEffectControl(int x, int y, bool comboFirst, int width, int labelOffset);

} // namespace vk::gui

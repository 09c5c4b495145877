// The Effects tab's arithmetic without components: the slot ids against the
// parameter table's own folding, the tapers, the EQ graph's axes, labels,
// filters and handle box, the distortion curve, the reverb box and the
// placement of a modulatable control.
#include "gui/effects/EffectGraphMath.h"
#include "gui/effects/EffectSlotIds.h"

#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vk::test {
namespace {

using namespace vk::gui;

TEST(EffectSlotIds, ShiftAndFoldAgreeWithTheTable)
{
    struct Case {
        int slot0;
        int slot1;
    };
    // Shifting moves an id by the length of its block, and three blocks are probed at their first
    // and last id: 48 to 69 by 22, 249 to 343 by 95 and 189 to 199 by 11. The block from 979,
    // moved by 15, is probed at its first id. An off-by-one in a block's bounds shows at these
    // ends.
    const Case shifted[] = {{48, 70}, {69, 91}, {249, 344}, {343, 438}, {189, 200}, {199, 210}, {979, 994}};
    for (const Case& c : shifted) {
        SCOPED_TRACE(c.slot0);
        EXPECT_EQ(effectSlotId(c.slot0, 0), c.slot0);
        EXPECT_EQ(effectSlotId(c.slot0, 1), c.slot1);
        EXPECT_EQ(foldEffectSlotId(c.slot1), c.slot0);
        EXPECT_EQ(foldEffectSlotId(c.slot0), c.slot0);
    }
    // Most of these sit directly outside a pair of blocks, such as 47 below 48 and 92 above 91.
    // They belong to no slot, so shifting and folding both have to hand them back unchanged.
    for (int id : {47, 92, 439, 188, 211, 1009, 0, 248, 978, 1018}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(effectSlotId(id, 1), id);
        EXPECT_EQ(foldEffectSlotId(id), id);
    }
    // Every upper-layer and global id folds as the parameter table folds
    // its own indices.
    for (int id = 0; id < plugin::ParameterSlotCount; ++id) {
        const int layer = plugin::parameterLayer(id);
        // Layer 1 is left out of the comparison; the remaining ids are checked against the table
        // function for their own layer.
        if (layer == 1)
            continue;
        const int table = layer == 0 ? plugin::foldEffectSlotIndex(id) : plugin::foldPatchEffectIndex(id);
        EXPECT_EQ(foldEffectSlotId(id), table) << id;
        // The round trip holds just for ids that folding moved: 70 folds to 48 and shifts back to
        // 70. An id already in the first slot, such as 48, would shift to 70 and not return to
        // itself.
        if (foldEffectSlotId(id) != id) {
            EXPECT_EQ(effectSlotId(foldEffectSlotId(id), 1), id) << id;
        }
    }
}

TEST(EffectSlotIds, TypeIndexIsHeldToTheTypes)
{
    struct Case {
        float value;
        int count;
        int index;
    };
    // With 6 types, 1/6 + 1/12 is 0.25, which lies at 1.5 of 6 and so picks index 1. A value of
    // 1.0 would land on 6, one past the end, and is held to 5. NaN gives 0, so the result can be
    // used as an index for every input here.
    const Case cases[] = {{0.0f, 6, 0},   {1.0f / 6 + 1.0f / 12, 6, 1},
                          {0.999f, 6, 5}, {1.0f, 6, 5},
                          {7.0f, 6, 5},   {-0.3f, 6, 0},
                          {0.5f, 5, 2},   {1.0f, 5, 4},
                          {NAN, 5, 0},    {INFINITY, 5, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(effectTypeIndex(c.value, c.count), c.index) << c.value << " of " << c.count;
}

TEST(EffectGraphMath, Tapers)
{
    struct Case {
        double (*taper)(double);
        double v;
        double expected;
    };
    // Inputs outside 0 to 1 are held to the ends, and NaN reads as the low end. The inner points
    // pin the shape: a straight line from 1 to 6 would put the drive at 5.75 for 0.95, not 5.725.
    const Case cases[] = {
        // clang-format off
        {eqFrequencyHz, 0.0, 20.0},    {eqFrequencyHz, 0.35, 750.0}, {eqFrequencyHz, 0.45, 2250.0},
        {eqFrequencyHz, 1.0, 20000.0}, {eqFrequencyHz, -1.0, 20.0},  {eqFrequencyHz, 3.0, 20000.0},
        {eqGainFactor, 0.0, 0.1},      {eqGainFactor, 0.5, 1.0},     {eqGainFactor, 1.0, 10.0},
        {eqQ, 0.5, 6.0},               {eqQ, 0.0, 1.0},              {eqQ, 1.0, 20.0},
        {distortionDrive, 0.0, 1.0},   {distortionDrive, 1.0, 6.0},  {distortionDrive, 0.95, 5.725},
        {eqFrequencyHz, NAN, 20.0},
        // clang-format on
    };
    // The tolerance scales with the expected value, so 0.1 and 20000 are held to the same relative
    // precision.
    for (const Case& c : cases)
        EXPECT_NEAR(c.taper(c.v), c.expected, 1e-9 * c.expected) << c.v;
    // The drag's inverse meets the taper.
    for (double v : {0.0, 0.05, 0.35, 0.45, 0.61, 0.999, 1.0})
        EXPECT_NEAR(eqNormalisedFrequency(eqFrequencyHz(v)), v, 1e-9) << v;
    // The graph's axis begins at 12 Hz but the taper at 20 Hz, so positions left of 20 Hz must
    // stop at 0 instead of going negative.
    EXPECT_EQ(eqNormalisedFrequency(12.0), 0.0);
    EXPECT_EQ(eqNormalisedFrequency(21000.0), 1.0);
}

TEST(EffectGraphMath, EqAxesAndLabelsAtThePagesSize)
{
    const EqGraphAxes axes{408, 108};
    ASSERT_TRUE(axes.drawable());
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(axes.xOfFrequency(12.0 * std::exp2(i)), 35 + 33 * i) << i;
    // 20000 Hz is about 10.70 octaves above 12 Hz; at 33 pixels an octave from x 35 that is
    // 388.19, cut to 388.
    EXPECT_EQ(axes.xOfFrequency(20000.0), 388);
    EXPECT_EQ(axes.columnCount(), 352);
    // The 80 dB from +40 to -40 span 89 pixels from y 5, so +20 dB falls at 5 + 22.25 = 27.25,
    // which floors to 27.
    const int gainLines[] = {5, 27, 49, 71, 94};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<int>(std::floor(axes.yOfGain(40 - 20 * i))), gainLines[i]) << i;
    EXPECT_NEAR(axes.frequencyOfColumn(35 + 33 * 3), 96.0, 1e-9);
    // Handles: linear over the whole scale.
    EXPECT_EQ(axes.handleTop(0.5), 44);
    EXPECT_EQ(axes.handleTop(1.0), 0);
    EXPECT_EQ(axes.handleTop(0.0), 89);
    // The pointer's y runs 5 pixels below the handle's top: top 0 pairs with y 5 and top 89 with y
    // 94. Changing one mapping alone would make a handle jump when it is dragged.
    EXPECT_EQ(axes.gainValueOfY(5), 1.0);
    EXPECT_EQ(axes.gainValueOfY(94), 0.0);
    EXPECT_EQ(axes.gainValueOfY(200), 0.0);

    // Thousands are cut to one decimal, not rounded: 12288 gives "12.2K". A zero decimal is
    // dropped, so 3072 gives "3K".
    const char* frequencyLabels[] = {"12", "24", "48", "96", "192", "384", "768", "1.5K", "3K", "6.1K", "12.2K"};
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(eqAxisNumberLabel(12.0 * std::exp2(i)), frequencyLabels[i]);
    EXPECT_EQ(eqAxisNumberLabel(20000.0), "20K");
    EXPECT_EQ(eqAxisNumberLabel(-40.0), "-40");
    EXPECT_EQ(eqAxisNumberLabel(0.0), "0");
    EXPECT_EQ(eqAxisNumberLabel(40.0), "40");

    // Too small to draw: no columns, nothing divided by zero.
    for (const EqGraphAxes small : {EqGraphAxes{45, 108}, EqGraphAxes{408, 19}, EqGraphAxes{0, 0}}) {
        EXPECT_FALSE(small.drawable());
        EXPECT_EQ(small.columnCount(), 0);
        EXPECT_EQ(small.gainValueOfY(10), 0.0);
    }
}

TEST(EffectGraphMath, HandleHitBox)
{
    struct Case {
        int mx, my;
        bool hit;
    };
    // Handle at x 100, top 40.
    const Case cases[] = {{100, 40, true},  {90, 35, true},   {110, 55, true},  {89, 40, false},
                          {111, 40, false}, {100, 34, false}, {100, 56, false}, {100, 50, true}};
    // The hits cover x 90 to 110 and y 35 to 55, edges included: 10 pixels each way around a point
    // 5 below the handle's top.
    for (const Case& c : cases)
        EXPECT_EQ(eqHandleHit(100, 40, c.mx, c.my), c.hit) << c.mx << "," << c.my;
}

TEST(EffectGraphMath, BandFilters)
{
    const double peakQ = eqQ(0.5);
    for (double gain : {20.0, -20.0}) {
        SCOPED_TRACE(gain);
        const BiquadCoefficients peak = eqBandCoefficients(EqBandShape::Peak, 1000.0, gain, peakQ);
        EXPECT_NEAR(biquadGainDb(peak, 1000.0), gain, 0.01);
        EXPECT_NEAR(biquadGainDb(peak, 20.0), 0.0, 0.05);
        // The shelves are given a Q of 0 and must still yield finite gains, since a NaN would fail
        // these comparisons.
        const BiquadCoefficients low = eqBandCoefficients(EqBandShape::LowShelf, 1000.0, gain, 0.0);
        EXPECT_NEAR(biquadGainDb(low, 12.0), gain, 0.01);
        EXPECT_NEAR(biquadGainDb(low, 20000.0), 0.0, 0.01);
        const BiquadCoefficients high = eqBandCoefficients(EqBandShape::HighShelf, 1000.0, gain, 0.0);
        EXPECT_NEAR(biquadGainDb(high, 12.0), 0.0, 0.01);
        EXPECT_NEAR(biquadGainDb(high, 20000.0), gain, 0.01);
    }
    // A cut is the negative of its boost, everywhere; 0 dB is flat.
    for (EqBandShape shape : {EqBandShape::LowShelf, EqBandShape::Peak, EqBandShape::HighShelf})
        for (double f : {30.0, 400.0, 3000.0, 15000.0}) {
            const double boost = biquadGainDb(eqBandCoefficients(shape, 2250.0, 12.0, 4.0), f);
            const double cut = biquadGainDb(eqBandCoefficients(shape, 2250.0, -12.0, 4.0), f);
            // The tolerance is wider than for the flat case because coefficients rounded to float
            // need not cancel exactly.
            EXPECT_NEAR(cut, -boost, 1e-4) << f;
            EXPECT_NEAR(biquadGainDb(eqBandCoefficients(shape, 2250.0, 0.0, 4.0), f), 0.0, 1e-6) << f;
        }
    // The response sums the bands that are on.
    const BiquadCoefficients bands[] = {eqBandCoefficients(EqBandShape::LowShelf, 1000.0, 20.0, 0.0),
                                        eqBandCoefficients(EqBandShape::Peak, 1000.0, -20.0, peakQ),
                                        eqBandCoefficients(EqBandShape::HighShelf, 1000.0, 20.0, 0.0)};
    const bool allOn[] = {true, true, true};
    const bool middleOff[] = {true, false, true};
    const bool noneOn[] = {false, false, false};
    for (double f : {12.0, 1000.0, 5000.0}) {
        double sum = 0.0;
        for (const BiquadCoefficients& b : bands)
            sum += biquadGainDb(b, f);
        EXPECT_NEAR(eqSummedGainDb(bands, allOn, f), sum, 1e-9) << f;
        // At 1000 Hz the middle band gives about -20 dB, so a switch that was ignored would shift
        // this total by about 20 dB.
        EXPECT_NEAR(eqSummedGainDb(bands, middleOff, f), sum - biquadGainDb(bands[1], f), 1e-9) << f;
        EXPECT_EQ(eqSummedGainDb(bands, noneOn, f), 0.0) << f;
    }
    // Computed in single precision: every coefficient is a float.
    const BiquadCoefficients c = eqBandCoefficients(EqBandShape::Peak, 750.0, 6.0, 2.0);
    for (double v : {c.b0, c.b1, c.b2, c.a1, c.a2})
        EXPECT_EQ(static_cast<double>(static_cast<float>(v)), v);
}

TEST(EffectGraphMath, DistortionCurveAt150)
{
    // The plot is 136 x 136 (the graph's 150 less the 14-pixel axis strips).
    struct Case {
        double drive;
        int ys[3];
    };
    // Rows count downwards, so the curve climbs from left to right. Drive factor 1 stops short of
    // the edges at 119 and 16, while factor 6 reaches rows 135 and 0; both cross the middle at 68.
    const Case cases[] = {{distortionDrive(0.0), {119, 68, 16}}, {distortionDrive(1.0), {135, 68, 0}}};
    const int columns[] = {0, 68, 135};
    for (const Case& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(distortionCurveY(columns[i], 136, 136, c.drive), c.ys[i]) << c.drive << " column " << columns[i];
    // A plot without width yields row 0.
    EXPECT_EQ(distortionCurveY(5, 0, 136, 1.0), 0);
}

TEST(EffectGraphMath, ReverbBoxAt150)
{
    struct Case {
        double size;
        PixelBox front, back;
    };
    // Sizes below 0 and NaN give the smallest box, sizes above 1 the largest. At full size the
    // front face ends at y 15 + 135 = 150, the bottom of the area.
    const Case cases[] = {{0.0, {37, 44, 68, 68}, {50, 37, 61, 61}},
                          // clang-format off
                          {1.0, {0, 15, 135, 135}, {28, 0, 121, 121}},
                          {-3.0, {37, 44, 68, 68}, {50, 37, 61, 61}},
                          {NAN, {37, 44, 68, 68}, {50, 37, 61, 61}},
                          {9.0, {0, 15, 135, 135}, {28, 0, 121, 121}}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const ReverbBox box = reverbBox(150, 150, c.size);
        EXPECT_EQ(box.front, c.front);
        EXPECT_EQ(box.back, c.back);
    }
}

TEST(EffectGraphMath, ControlPlacement)
{
    // 0.48f x 150 in single precision is 72 (71 in double).
    EffectControlPlacement p = placeEffectControl(10, 20, true, 150, 50);
    EXPECT_EQ(p.combo, (PixelBox{10, 34, 72, 14}));
    // The width left over is split into two equal gaps: 150 - 72 - 18 - 42 = 18, so 9 on each side
    // of the amount knob, which starts at 10 + 72 + 9 = 91.
    EXPECT_EQ(p.amount, (PixelBox{91, 32, 18, 18}));
    EXPECT_EQ(p.value, (PixelBox{118, 20, 42, 42}));
    EXPECT_EQ(p.label, (PixelBox{10, 50, 150, 20}));
    p = placeEffectControl(10, 20, false, 127, 45);
    // With the flag off the order is reversed, value knob first and combo last. The gaps become
    // (127 - 35 - 18 - 60) / 2 = 7, and the combo still ends at the right edge, 77 + 60 = 10 +
    // 127.
    EXPECT_EQ(p.value, (PixelBox{10, 20, 35, 35}));
    EXPECT_EQ(p.label, (PixelBox{10, 45, 127, 20}));
    EXPECT_EQ(p.amount, (PixelBox{52, 28, 18, 18}));
    EXPECT_EQ(p.combo, (PixelBox{77, 30, 60, 14}));
}

} // namespace
} // namespace vk::test

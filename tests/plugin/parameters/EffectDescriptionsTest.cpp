// The effect types' descriptions as the mappers and the pages read them:
// one per type, rows that the mapper can find and that hang together, a
// row behind every id a page binds, and the page arithmetic.
#include "plugin/parameters/effects/EffectDescriptions.h"

#include "plugin/parameters/EffectNames.h"
#include "plugin/parameters/ParameterIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vk::plugin {
namespace {

std::string descriptionName(const EffectDescription& d)
{
    return (d.family == EffectFamily::Program ? ProgramEffectTypeNames : PatchEffectTypeNames)[d.type];
}

const EffectParam* descriptionRow(const EffectDescription& d, int folded)
{
    for (const EffectParam& p : d.params)
        if (p.folded == folded)
            return &p;
    return nullptr;
}

TEST(EffectDescriptions, EveryTypeButNoEffectHasExactlyOne)
{
    struct Family {
        EffectFamily family;
        int types;
    };
    for (const Family f :
         {Family{EffectFamily::Program, ProgramEffectTypeCount}, Family{EffectFamily::Patch, PatchEffectTypeCount}}) {
        EXPECT_EQ(findEffectDescription(f.family, 0), nullptr);
        for (int t = 1; t < f.types; ++t) {
            int count = 0;
            for (const EffectDescription* d : effectDescriptions())
                count += d->family == f.family && d->type == t ? 1 : 0;
            EXPECT_EQ(count, 1) << "type " << t;
        }
    }
    EXPECT_EQ(effectDescriptions().size(), static_cast<size_t>(ProgramEffectTypeCount + PatchEffectTypeCount - 2));
}

// Each row at its own folded index inside its family's blocks, and each
// source row re-applies the amount of its own input.
TEST(EffectDescriptions, RowsAreFoundByTheirOwnIndexAndSourcesNameTheirAmounts)
{
    for (const EffectDescription* d : effectDescriptions()) {
        SCOPED_TRACE(descriptionName(*d));
        const bool program = d->family == EffectFamily::Program;
        std::set<int> seen;
        for (const EffectParam& p : d->params) {
            EXPECT_TRUE(seen.insert(p.folded).second) << p.folded << " twice";
            const bool inValues
                = program ? p.folded >= kEffectSlotFirst && p.folded < kEffectSlotFirst + kEffectSlotSize
                          : p.folded >= kPatchEffectFirst && p.folded < kPatchEffectFirst + kPatchEffectSize;
            const bool inSelects
                = program
                      ? p.folded > kEffectType && p.folded < kEffectSlotExtendedFirst + kEffectSlotExtendedSize
                      : p.folded > kPatchEffectType && p.folded < kPatchEffectExtendedFirst + kPatchEffectExtendedSize;
            EXPECT_TRUE(inValues || inSelects) << p.folded;
            if (p.op == EffectOp::Source) {
                const EffectParam* a = descriptionRow(*d, p.amountSlot);
                ASSERT_NE(a, nullptr) << p.folded;
                EXPECT_EQ(a->op, EffectOp::Amount) << p.folded;
                EXPECT_EQ(a->word, p.word) << p.folded;
            }
        }
    }
}

// A widget bound to an id that its type's table lacks would show nothing and
// move nothing: every id a page binds, the frame's too, has a row.
TEST(EffectDescriptions, EveryIdAPageBindsHasARow)
{
    for (const EffectDescription* d : effectDescriptions()) {
        SCOPED_TRACE(descriptionName(*d));
        const bool program = d->family == EffectFamily::Program;
        const PageDescription& page = d->page;
        EXPECT_NE(descriptionRow(*d, program ? kEffectDryWet : kPatchEffectDryWet), nullptr);
        EXPECT_NE(descriptionRow(*d, program ? kEffectOutput : kPatchEffectOutput), nullptr);
        EXPECT_NE(descriptionRow(*d, page.bypassId), nullptr) << page.bypassId;
        int control = 0;
        for (const PageWidget& w : page.widgets) {
            if (w.kind == WidgetKind::Control) {
                ASSERT_TRUE(program);
                const EffectParam* source = descriptionRow(*d, page.firstSourceId + control);
                ASSERT_NE(source, nullptr) << "control " << control;
                EXPECT_EQ(source->op, EffectOp::Source);
                EXPECT_EQ(source->amountSlot, kEffectModAmount1 + 2 * control);
                EXPECT_NE(descriptionRow(*d, kEffectValue1 + 2 * control), nullptr) << "control " << control;
                ++control;
                continue;
            }
            if (w.id >= 0) {
                EXPECT_NE(descriptionRow(*d, w.id), nullptr) << w.id;
            }
            if (w.linkedId >= 0) {
                EXPECT_NE(descriptionRow(*d, w.linkedId), nullptr) << w.linkedId;
            }
        }
        EXPECT_LE(control, 10);
    }
}

TEST(EffectDescriptions, PageUnitsDivideTowardZeroAndBuildOnEarlierOnes)
{
    using namespace page_terms;
    // (w - 2m - 300) / 3, (h - 108) / 8, (h - 138) / 3 and, as the patch
    // phaser's half remainder, a unit of units: (h - 138 - 3 x unit 2) / 2.
    PageDescription page;
    page.units = {{L(-300, W(), M(-2)), 3}, {L(-108, H()), 8}, {L(-138, H()), 3}, {L(-138, H(), U(2, -3)), 2}};
    struct Case {
        int width, height, margin;
        int units[4];
    };
    const Case cases[] = {
        {588, 177, 80, {42, 8, 13, 0}}, // the tab's page size
        {589, 180, 80, {43, 9, 14, 0}},     {588, 140, 80, {42, 4, 0, 1}}, // 2 / 3 is 0 and leaves 2: 1
        {300, 100, 80, {-53, -1, -12, -1}}, // -160 / 3, -8 / 8, -38 / 3, (-38 + 36) / 2
        {460, 101, 80, {0, 0, -12, 0}}, // -7 / 8 and -1 / 2 toward zero
    };
    for (const Case& c : cases) {
        const PageMeasures m = page.measure(c.width, c.height, c.margin);
        for (int u = 0; u < 4; ++u)
            EXPECT_EQ(m.units[u], c.units[u]) << c.width << " x " << c.height << " unit " << u;
    }
    const PageMeasures m = page.measure(588, 177, 80);
    EXPECT_EQ(m.length(L(150, M(), U(0, 2))), 314); // the chorus's Feedback control
    EXPECT_EQ(m.length(L(-32, H())), 145);
    EXPECT_EQ(m.length(L(7)), 7);
}

} // namespace
} // namespace vk::plugin

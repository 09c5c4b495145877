/*
 * Pins down the arithmetic of the slot numbers and the sizes of the effect name lists. Some runs
 * of slots exist twice, once per layer, while the rest are global; helper functions move an index
 * between the layers, tell its layer, or fold a second effect's slot onto the first. The tests
 * probe both ends of the runs and then walk the whole table to show that the mappings undo each
 * other.
 */
#include "plugin/parameters/EffectNames.h"
#include "plugin/parameters/ParameterIndex.h"

#include <gtest/gtest.h>

#include <string>

using namespace vk::plugin;

TEST(ParameterIndex, LayerMappingBothWaysLayersAndFolding)
{
    struct Mapping {
        int index, layer, expected;
    };
    // For layer 1 the offset depends on the run: 0-91 move by 92, 211-221 by 11 and 249-609 by
    // 361. Global indices, lower-layer indices and values outside the table come back unchanged,
    // including -1, which survives the trip through unsigned.
    for (const Mapping& m : {Mapping{91, 1, 183},
                             {92, 1, 92},
                             {211, 1, 222},
                             {221, 1, 232},
                             {222, 1, 222},
                             {248, 1, 248},
                             {249, 1, 610},
                             {609, 1, 970},
                             {610, 1, 610},
                             {1009, 1, 1009},
                             {-1, 1, -1},
                             {0, 0, 0},
                             {0, 1, 92},
                             {1010, 1, 1010}})
        EXPECT_EQ(layerParameterIndex(static_cast<unsigned>(m.index), m.layer), m.expected) << m.index;

    // Every layer slot maps back to its upper slot; every global slot, in
    // either layer, to itself.
    int layerSlots = 0;
    for (int u = 0; u < ParameterSlotCount; ++u) {
        // The answer is -1 for a global slot, 0 for the upper layer and 1 for the lower layer.
        const int layer = parameterLayer(u);
        if (layer == -1) {
            EXPECT_EQ(layerParameterIndex(static_cast<unsigned>(u), 1), u) << u;
            EXPECT_EQ(upperParameterIndex(u), u) << u;
            continue;
        }
        // Lower slots are reached below through their upper partners, so they are not visited on
        // their own.
        if (layer == 1)
            continue;
        ++layerSlots;
        const int lower = layerParameterIndex(static_cast<unsigned>(u), 1);
        EXPECT_EQ(parameterLayer(lower), 1) << u;
        EXPECT_EQ(upperParameterIndex(lower), u) << u;
        EXPECT_EQ(upperParameterIndex(u), u) << u;
        EXPECT_EQ(layerParameterIndex(static_cast<unsigned>(u), 0), u) << u;
    }
    // Without this total the loop could pass while testing nothing, for instance if parameterLayer
    // called every slot global.
    EXPECT_EQ(layerSlots, 92 + 11 + 361); // the 464 pairs

    struct Layer {
        int index, layer;
    };
    // Pairs of neighbours on either side of a border, such as 183 (lower) and 184 (global), catch
    // a run that is one slot too long or too short.
    for (const Layer& l : {Layer{183, 1},
                           {184, -1},
                           {210, -1},
                           {211, 0},
                           {232, 1},
                           {233, -1},
                           {248, -1},
                           {249, 0},
                           {970, 1},
                           {971, -1},
                           {0, 0},
                           {1009, -1}})
        EXPECT_EQ(parameterLayer(l.index), l.layer) << l.index;

    struct Fold {
        int index, folded;
    };
    // Folding drops the layer first and then the effect. Slot 162 is in the lower layer, so 162 -
    // 92 = 70, and 70 - 22 = 48. Likewise 705 - 361 = 344, and 344 - 95 = 249. Slots already in
    // the first effect's runs, 48-69 and 249-343, stay as they are.
    for (const Fold& f : {Fold{70, 48},
                          {91, 69},
                          {344, 249},
                          {438, 343},
                          {162, 48},
                          {705, 249},
                          {48, 48},
                          {69, 69},
                          {249, 249},
                          {343, 343},
                          {140, 48},
                          {799, 343}})
        EXPECT_EQ(foldEffectSlotIndex(f.index), f.folded) << f.index;
    // The second patch effect lies 11 slots up in the first run and 15 up in the second: 210 - 11
    // = 199 and 1008 - 15 = 993.
    for (const Fold& f :
         {Fold{200, 189}, {994, 979}, {1008, 993}, {189, 189}, {199, 199}, {210, 199}, {979, 979}, {993, 993}})
        EXPECT_EQ(foldPatchEffectIndex(f.index), f.folded) << f.index;
}

TEST(ParameterIndex, BoundariesAndGuiIds)
{
    EXPECT_EQ(ParameterSlotCount, 1010);
    EXPECT_EQ(kLastHostParameter, 210);
    EXPECT_EQ(kLastLearnableParameter, 248);
    EXPECT_FALSE(isParameterSlot(-1));
    EXPECT_TRUE(isParameterSlot(1009));
    // GUI ids share the number range but start above the last slot, 1009, so they must not pass as
    // table indices.
    EXPECT_FALSE(isParameterSlot(GuiParamReferenceTone));
    const int gui[] = {GuiParamReferenceTone, GuiParamLfoLedUpper,    GuiParamLfoLedLower,  GuiParamSeqStepUpper,
                       GuiParamSeqStepLower,  GuiParamDisplayedLayer, GuiParamAboutVisible, GuiParamEditorPage,
                       GuiParamLearnMinimum,  GuiParamLearnMaximum};
    // The ids have to stay consecutive in this order, from 1011 to 1020.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gui[i], 1011 + i);
}

TEST(EffectNames, ThreeListsWithTheirCountsAndFirstEntries)
{
    EXPECT_EQ(ProgramEffectTypeCount, 6);
    EXPECT_EQ(PatchEffectTypeCount, 5);
    EXPECT_EQ(EffectModSourceCount, 10);
    // The constants and the arrays are declared separately as far as a caller can see, so a name
    // added to a list must be matched by its count.
    EXPECT_EQ(std::size(ProgramEffectTypeNames), 6u);
    EXPECT_EQ(std::size(PatchEffectTypeNames), 5u);
    EXPECT_EQ(std::size(EffectModSourceNames), 10u);
    // Wrapped in std::string so that the characters are compared; EXPECT_EQ on two char pointers
    // would compare addresses.
    EXPECT_EQ(std::string(ProgramEffectTypeNames[0]), "No Effect");
    EXPECT_EQ(std::string(PatchEffectTypeNames[0]), "No Effect");
    EXPECT_EQ(std::string(EffectModSourceNames[0]), "None");
    EXPECT_EQ(std::string(ProgramEffectTypeNames[5]), "Ring Mod");
    EXPECT_EQ(std::string(PatchEffectTypeNames[3]), "St. Fx Reverb");
    EXPECT_EQ(std::string(EffectModSourceNames[9]), "Aftertouch");
}

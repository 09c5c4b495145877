/*
 * Tests the mappers that turn slot values into connections of the program: routers with a
 * destination selector and an amount, bend and LFO switches, and the amounts belonging to them.
 * RoutingTable installs them in their slots, and each row then makes one edit and checks the
 * posted changes, the connections left and the value read back. Switches and amounts work together
 * through the table: a switch that adds a connection starts it at amount 0 and then has the amount
 * slot applied again. In Dual the bend and LFO edits go to parts 1 and 2, otherwise to part 1.
 */
#include "plugin/parameters/RoutingMappers.h"

#include "tests/plugin/parameters/MapperCases.h"

#include <gtest/gtest.h>

namespace vk::plugin {
namespace {

// The upper layer's Galaxy X router 1 (444 / 33) and velocity router 1
// (590 / 593), and the patch-level bend and LFO-routing slots 236-244.
class RoutingTable final : public ParameterMapping {
public:
    RoutingTable(VektariKernelProgram& program, MapperManagerListener* listener)
        : ParameterMapping(program, listener),
          vektari_(program)
    {
        // Called once vektari_ is bound, since the override hands it to most of the mappers.
        buildTable();
    }
    void buildTable() override
    {
        SoftwareKernelProgram& p = *program_;
        // Slot 444 selects the destination and slot 33 sets the amount of the same route, so both
        // slots must hold this one object.
        auto* galaxy = new ParameterMapperRouter("UGXRot1", "X Axis Mod 1 Amount", *this, p, 1, -1, 444, 33, 1);
        galaxy->addSource(25, 4);
        // The position in this list is the selector's step and also the order in which the router
        // looks for a live route, so entries must not be reordered. With nine entries, 0.3 gives
        // step 2, slot 3 input 0, and reads back as 2.5 / 9. Entry 0 means no destination. Naming
        // Dest once is enough to fix the type of the list.
        for (const auto& d : {Dest{-1, -1, 0},
                              {2, 0, 114},
                              {3, 0, 114},
                              {2, 2, 1},
                              {3, 2, 1},
                              {4, 1, 147},
                              {5, 1, 147},
                              {5, 2, 0},
                              {8, 2, 1}})
            galaxy->addDestination(d.slot, d.input, d.extra);
        setMapper(444, galaxy);
        setMapper(33, galaxy);
        auto* velocity = new ParameterMapperRouter("UKeybV1", "Keyb Velo 1 Amount", *this, p, 1, -1, 590, 593, 1);
        velocity->addSource(1, 4);
        for (const auto& d : {Dest{-1, -1, 0},
                              {2, 0, 127},
                              {3, 0, 127},
                              {2, 2, 15},
                              {3, 2, 15},
                              {4, 1, 159},
                              {5, 1, 159},
                              {5, 2, 0},
                              {8, 2, 15}})
            velocity->addDestination(d.slot, d.input, d.extra);
        // Shows the range 0 to 1 as -1 to +1: 0.9 becomes "+0.800" and 0.25 becomes "-0.500".
        velocity->setTextMode(ParameterMapperRouter::kSignedText);
        setMapper(590, velocity);
        setMapper(593, velocity);

        VektariKernelProgram& v = vektari_;
        // The braces hold source slot and output, a 0 shown as k0 in the rows, then destination
        // slot and input. 160 is the extra of the new connection and 238 the slot whose amount is
        // applied after adding. Slot 237 names 238 too, so switching either one posts amounts for
        // both oscillators.
        setMapper(236, new ParameterMapperDoubleConnectionSwitchVCO("VCO1BndS", "VCO1BendSw", {1, 5, 0, 2, 0}, 160, 238,
                                                                    *this, v));
        setMapper(237, new ParameterMapperDoubleConnectionSwitchVCO("VCO2BndS", "VCO2BendSw", {1, 5, 0, 3, 0}, 160, 238,
                                                                    *this, v));
        setMapper(238, new VekVCOBendAmount(v));
        setMapper(239, new ParameterMapperDoubleConnectionSwitchVCF("VCFBendS", "VCFBendSw", {1, 5, 0, 5, 1}, 160, 240,
                                                                    *this, v));
        // The amount moves in semitones out of 24: 0.26 lands on 6, which is posted as 6/24 of
        // 16384 = 4096 and read back as 0.25.
        setMapper(240, new VkVCFBendAmount(v));
        // The switch works on its second connection first. With slot 3 given before slot 2 here,
        // the adds are posted for slot 2 and then slot 3, the same order in which slot 242 posts
        // its amounts.
        setMapper(241, new ParameterMapper2DoubleConnectionSwitch("VCOLFOSw", "VCOLFOSw", *this, v, {30, 0, 0, 3, 0},
                                                                  {30, 0, 0, 2, 0}, 114, 242));
        setMapper(242, new ParameterMapper2DoubleConnectionAmount("VCOLFOAm", "VCOLFOAmt", v, {30, 0, 0, 2, 0},
                                                                  {30, 0, 0, 3, 0}));
        setMapper(243, new ParameterMapperDoubleConnectionSwitchVCF("VCFLFOSw", "VCFLFOSw", {30, 0, 0, 5, 1}, 147, 244,
                                                                    *this, v));
        setMapper(244, new ParameterMapperDoubleConnectionAmount("VCFLFOAm", "VCFLFOAmt", {30, 0, 0, 5, 1}, v));
    }

private:
    struct Dest {
        int slot, input, extra;
    };
    VektariKernelProgram& vektari_;
};

using Fixture = cases::TableFixture<RoutingTable>;
using Case = cases::MapperCase<Fixture>;
constexpr auto set = cases::setSlots<Fixture>;

// Sets the mode in the program itself, which is where these mappers get it; the cached play mode
// slot plays no part.
const auto dual = [](Fixture& f) { f.program.setPlayMode(VektariKernelProgram::kDual); };

TEST(RoutingMappers, ValueToProgramEditsTable)
{
    const cases::Strings none;
    // "1:(25,4)->(3,0)k1 a8192 x114" reads as part 1, source slot 25 output 4, destination slot 3
    // input 0, amount 8192 and extra 114. Full amount is 16384, so 0.5 gives 8192.
    const std::vector<Case> rows = {
        // Without a connection the chosen route is made at the cached amount.
        {"router destination",
         set({{33, 0.5f}}),
         444,
         0.3f,
         {"add 1:(25,4)->(3,0)k1 a8192 x114"},
         {},
         {},
         {},
         2.5f / 9.0f,
         "0.300"},
        // The live connection moves with its own amount.
        // clang-format off
        {"router moves the live amount",
         [](Fixture& f) {
             f.table.setValue(444, 0.3f);
             f.program.setConnectionAmount(1, 25, 4, 1, 3, 0, 0x2000);
             // Changes the cached amount alone, so that it disagrees with the connection. The move
             // must carry the live 8192, not the roughly 14746 that 0.9 would give.
             f.table.notifyValueChanged(33, 0.9f);
         },
         444, 0.7f, {"remove 1:(25,4)->(3,0)k1", "add 1:(25,4)->(5,1)k1 a8192 x147"}, {}, {}, {"1:(25,4)->(3,0)k1"},
         6.5f / 9.0f},
        // clang-format on
        // A selector set to the step it shows changes nothing and posts
        // nothing; the route is made again only where that would change the
        // table: another connection to its input comes first, or the route
        // carries another extra than the router's.
        // clang-format off
        {"router set to its own step", set({{444, 0.3f}}), 444, 0.3f, none, {}, {"1:(25,4)->(3,0)k1 a0 x114"},
         {}, 2.5f / 9.0f},
        {"router behind another connection to its input",
         [](Fixture& f) {
             f.table.setValue(444, 0.3f);
             // Added after the route and still placed before it in the table, which is what forces
             // the router to make its route again.
             f.program.addConnection(1, 1, 4, 1, 3, 0, 0x1000, 0);
         },
         444, 0.3f, {"remove 1:(25,4)->(3,0)k1", "add 1:(25,4)->(3,0)k1 a0 x114"}, {},
         {"1:(1,4)->(3,0)k1 a4096 x0"}, {}, 2.5f / 9.0f},
        {"router with another extra", [](Fixture& f) { f.program.addConnection(1, 25, 4, 1, 3, 0, 0x2000, 7); }, 444,
         0.3f, {"remove 1:(25,4)->(3,0)k1", "add 1:(25,4)->(3,0)k1 a8192 x114"}, {}, {}, {}, 2.5f / 9.0f},
        {"router to none", set({{444, 0.3f}}), 444, 0.0f, {"remove 1:(25,4)->(3,0)k1"}, {}, {}, {"1:(25,4)->(3,0)k1"},
         0.0f},
        {"router follows the live connection",
         [](Fixture& f) { f.program.addConnection(1, 25, 4, 1, 5, 2, 0x1000, 0); }, 444, 0.3f,
         {"remove 1:(25,4)->(5,2)k1", "add 1:(25,4)->(3,0)k1 a4096 x114"}},
        // Two live routes: the router works on the first in its own order
        // (destination 2 here), not the first in the table's (destination 3,
        // whose slot sorts first).
        {"router with two live routes moves the first in its order",
         [](Fixture& f) {
             f.program.addConnection(1, 25, 4, 1, 2, 2, 0x1000, 1);
             // The router meets this route first, at step 2, and (2,2) at step 3. It therefore
             // moves this one to step 6, after which (2,2) is the first live route it finds: the
             // selector was set to 0.7 but reads 3.5 / 9.
             f.program.addConnection(1, 25, 4, 1, 3, 0, 0x2000, 114);
         },
         444, 0.7f, {"remove 1:(25,4)->(3,0)k1", "add 1:(25,4)->(5,1)k1 a8192 x147"}, {},
         {"1:(25,4)->(2,2)k1 a4096 x1"}, {"1:(25,4)->(3,0)k1"}, 3.5f / 9.0f},
        {"router amount with two live routes",
         [](Fixture& f) {
             f.program.addConnection(1, 25, 4, 1, 2, 2, 0x1000, 1);
             // The amount goes to this route alone, 0.25 * 16384 = 4096, and is read back from it.
             f.program.addConnection(1, 25, 4, 1, 3, 0, 0x2000, 114);
         },
         33, 0.25f, {"amount 1:(25,4)->(3,0)k1=4096"}, {}, {"1:(25,4)->(2,2)k1 a4096 x1"}, {}, 0.25f},
        {"router amount", set({{444, 0.3f}}), 33, 0.5f, {"amount 1:(25,4)->(3,0)k1=8192"}, {}, {}, {}, 0.5f},
        {"router amount without route", nullptr, 33, 0.5f, none, {}, {}, {}, 0.5f},
        {"velocity router", set({{593, 0.75f}}), 590, 0.9f, {"add 1:(1,4)->(8,2)k1 a12288 x15"}, {}, {}, {},
         8.5f / 9.0f, "+0.800"},
        // clang-format on
        // Bend switches: Whole edits the upper part only, Dual both; adding
        // re-applies the amount.
        // clang-format off
        {"vco bend switch whole", set({{236, 0.0f}, {238, 0.5f}}), 236, 1.0f,
         {"add 1:(1,5)->(2,0)k0 a0 x160", "amount 1:(1,5)->(2,0)k0=8192", "amount 1:(1,5)->(3,0)k0=8192"}, {},
         {"1:(1,5)->(2,0)k0 a8192 x160"}, {}, 1.0f, "On"},
        {"vco bend switch dual",
         [](Fixture& f) {
             // Dual has to come before the switch-off, so that slot 236 takes the connection out
             // of both parts and the later switch-on has one to add in each.
             dual(f);
             f.table.setValue(236, 0.0f);
             // Set while slot 236 is off; the switch-on has to bring this amount back as 8192.
             f.table.setValue(238, 0.5f);
         },
         236, 1.0f,
         {"add 1:(1,5)->(2,0)k0 a0 x160", "add 2:(1,5)->(2,0)k0 a0 x160", "amount 1:(1,5)->(2,0)k0=8192",
          "amount 1:(1,5)->(3,0)k0=8192", "amount 2:(1,5)->(2,0)k0=8192", "amount 2:(1,5)->(3,0)k0=8192"},
         {}, {}, {}, 1.0f},
        {"vco bend switch off", nullptr, 237, 0.4f, {"remove 1:(1,5)->(3,0)k0"}, {}, {"1:(1,5)->(2,0)k0"}, {}, 0.0f,
         "Off"},
        {"vco bend amount", nullptr, 238, 0.5f, {"amount 1:(1,5)->(2,0)k0=8192", "amount 1:(1,5)->(3,0)k0=8192"}, {},
         {}, {}, 0.5f, "+/- 12 semi-tones"},
        {"vco bend full", nullptr, 238, 1.0f, {"amount 1:(1,5)->(2,0)k0=16384", "amount 1:(1,5)->(3,0)k0=16384"}, {},
         {}, {}, 1.0f, "+/- 24 semi-tones"},
        {"vcf bend", set({{239, 1.0f}}), 240, 0.26f, {"amount 1:(1,5)->(5,1)k0=4096"}, {}, {}, {}, 0.25f,
         "+/- 6 semi-tones"},
        {"vcf bend switch", set({{240, 0.5f}}), 239, 0.9f,
         {"add 1:(1,5)->(5,1)k0 a0 x160", "amount 1:(1,5)->(5,1)k0=8192"}, {}, {}, {}, 1.0f},
        // clang-format on
        // The LFO routing to both oscillators: the second connection first.
        // clang-format off
        {"vco lfo on", set({{241, 0.0f}, {242, 0.5f}}), 241, 1.0f,
         {"add 1:(30,0)->(2,0)k0 a0 x114", "add 1:(30,0)->(3,0)k0 a0 x114", "amount 1:(30,0)->(2,0)k0=8192",
          "amount 1:(30,0)->(3,0)k0=8192"},
         {}, {}, {}, 1.0f, "On"},
        {"vco lfo off", nullptr, 241, 0.0f, {"remove 1:(30,0)->(2,0)k0", "remove 1:(30,0)->(3,0)k0"}, {}, {},
         {"1:(30,0)->(2,0)k0", "1:(30,0)->(3,0)k0"}, 0.0f, "Off"},
        {"vco lfo amount dual", dual, 242, 0.25f,
         {"amount 1:(30,0)->(2,0)k0=4096", "amount 1:(30,0)->(3,0)k0=4096", "amount 2:(30,0)->(2,0)k0=4096",
          "amount 2:(30,0)->(3,0)k0=4096"},
         {}, {}, {}, 0.25f},
        {"vcf lfo on", set({{244, 0.25f}}), 243, 1.0f,
         {"add 1:(30,0)->(5,1)k0 a0 x147", "amount 1:(30,0)->(5,1)k0=4096"}, {}, {"1:(30,0)->(5,1)k0 a4096 x147"},
         {}, 1.0f},
        // clang-format on
    };
    cases::runCases(rows);
}

TEST(RoutingMappers, NamesTextsAndRememberedAmounts)
{
    Fixture f;
    EXPECT_EQ(f.table.getShortName(33), "UGXRot1A");
    EXPECT_EQ(f.table.getShortName(444), "UGXRot1D");
    // An index that is neither the selector nor the amount gets the bare name, without D or A.
    EXPECT_EQ(f.table.mapperAt(444)->getShortName(5), "UGXRot1");
    EXPECT_EQ(f.table.mapperAt(444)->getValueText(444, 0.75f), "0.750");
    EXPECT_EQ(f.table.mapperAt(590)->getValueText(593, 0.75f), "+0.500");
    EXPECT_EQ(f.table.mapperAt(590)->getValueText(593, 0.25f), "-0.500");
    EXPECT_EQ(f.table.getShortName(238), "VCOBndAm");
    EXPECT_EQ(f.table.getLongName(240), "VCFBendAmt");
    EXPECT_EQ(f.table.mapperAt(444)->referenceCount(), 2);
    // No route: the selectors and amount cannot tell.
    EXPECT_FLOAT_EQ(f.table.mapperAt(444)->getValue(444), -1.0f);
    EXPECT_FLOAT_EQ(f.table.mapperAt(444)->getValue(33), -1.0f);

    // The two-connection amount remembers 0 until a set or a read.
    f.program.removeConnection(1, 30, 0, 0, 2, 0);
    // This mapper has neither set nor read an amount before its connection went, so it has nothing
    // but 0 to give.
    EXPECT_FLOAT_EQ(f.table.mapperAt(242)->getValue(242), 0.0f);
    // This read must stay before the removal below, because it is what makes the mapper remember
    // 1.0.
    EXPECT_FLOAT_EQ(f.table.mapperAt(238)->getValue(238), 1.0f); // the default bend amount 0x4000
    f.program.removeConnection(1, 1, 5, 0, 2, 0);
    EXPECT_FLOAT_EQ(f.table.mapperAt(238)->getValue(238), 1.0f); // remembered from the read
    // Switch read-backs depend on the upper part only.
    f.program.setPlayMode(VektariKernelProgram::kDual);
    // Takes the connection out of part 2 alone. Part 1 still has it, so the switch must go on
    // reading as on, even in Dual.
    f.program.removeConnection(2, 1, 5, 0, 3, 0);
    EXPECT_FLOAT_EQ(f.table.getValue(237), 1.0f);
}

} // namespace
} // namespace vk::plugin

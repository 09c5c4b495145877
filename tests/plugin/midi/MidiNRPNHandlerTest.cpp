/*
 * Feeds controller and value pairs to an NRPN handler and compares what its listener hears, logged
 * as strings in arrival order. Controllers 99 and 98, or 101 and 100, select a parameter, and
 * controller 6 then carries its value. A second test checks which controllers the handler claims.
 */
#include "plugin/midi/MidiNRPNHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vk::plugin::MidiNRPNHandler;

namespace {

struct Recorder final : vk::plugin::MidiNRPNListener {
    void nrpnReceived(int number, int value) override
    {
        log.push_back("nrpn " + std::to_string(number) + " " + std::to_string(value));
    }
    void pitchBendRangeReceived(int semitones) override { log.push_back("range " + std::to_string(semitones)); }
    std::vector<std::string> log;
};

} // namespace

TEST(MidiNRPNHandler, Sequences)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> controllers;
        std::vector<std::string> reported;
    };
    // The reported number is the value of 99 times 128 plus that of 98: 1 * 128 + 5 = 133, 3 * 128
    // + 4 = 388. An empty list expects no report.
    const std::vector<Case> cases = {
        {"nrpn", {{99, 1}, {98, 5}, {6, 100}}, {"nrpn 133 100"}},
        {"selection stays", {{99, 0}, {98, 2}, {6, 1}, {6, 2}}, {"nrpn 2 1", "nrpn 2 2"}},
        {"bend range clamped", {{101, 0}, {100, 0}, {6, 120}}, {"range 96"}},
        {"other rpn", {{101, 0}, {100, 1}, {6, 64}}, {}},
        {"nothing selected", {{6, 64}}, {}},
        {"null nrpn", {{99, 127}, {98, 127}, {6, 64}}, {}},
        {"nrpn nulls rpn", {{101, 0}, {100, 0}, {99, 3}, {98, 4}, {6, 9}}, {"nrpn 388 9"}},
        {"rpn nulls nrpn", {{99, 3}, {98, 4}, {101, 0}, {100, 0}, {6, 12}}, {"range 12"}},
    };
    for (const Case& c : cases) {
        // The handler remembers its selection between calls, so each case starts with a new one.
        Recorder r;
        MidiNRPNHandler h(&r);
        for (const auto& [cc, v] : c.controllers)
            EXPECT_TRUE(h.handleController(cc, v)) << c.name;
        EXPECT_EQ(r.log, c.reported) << c.name;
    }
}

TEST(MidiNRPNHandler, OnlyTheFiveControllersAreConsumed)
{
    Recorder r;
    MidiNRPNHandler h(&r);
    for (int cc = 0; cc < 128; ++cc) {
        const bool mine = cc == 6 || cc == 98 || cc == 99 || cc == 100 || cc == 101;
        EXPECT_EQ(h.handleController(cc, 0), mine) << cc;
    }
    // Without a listener the controllers are still claimed.
    MidiNRPNHandler noListener;
    EXPECT_TRUE(noListener.handleController(99, 1));
    EXPECT_TRUE(noListener.handleController(6, 1));
}

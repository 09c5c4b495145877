// Control maps: entries and their parameter index, the learn queue, the XML
// file (writing, reading, hostile input) and the smoothing ramps.
#include "plugin/midi/ControlMap.h"

#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vk::plugin;
using vk::presets::test::TempFolder;

namespace {

std::unique_ptr<juce::XmlElement> parse(const juce::String& text)
{
    return juce::parseXML(text);
}

// Text that does not parse fails the running test but still gives back an empty map, so the caller
// can carry on.
ControlMap loadText(const juce::String& text)
{
    ControlMap m;
    auto xml = parse(text);
    EXPECT_NE(xml, nullptr);
    if (xml != nullptr)
        m.loadFromXml(*xml);
    return m;
}

// Keeps the values a ramp set hands out in call order, so a test can check how many ramps moved
// and which came first.
struct Recorder final : ControlMapHandler {
    void setControlledParameter(int index, float value) override { sets.emplace_back(index, value); }
    std::vector<std::pair<int, float>> sets;
};

} // namespace

TEST(ControlMap, OneControllerOnTwoParametersWritesOneControlWithTwoEntries)
{
    ControlMap m;
    m.name = "Live";
    m.id = 3;
    m.assign(ControllerTypeCC, 7, 184);
    m.assign(ControllerTypeCC, 7, 185);
    const auto xml = m.toXml();
    EXPECT_EQ(xml->getTagName(), "map");
    EXPECT_EQ(xml->getStringAttribute("name"), "Live");
    EXPECT_EQ(xml->getIntAttribute("id"), 3);
    // The two assignments share one controller, so the writer groups them: one control element
    // with an entry for each parameter, not two controls with the same id.
    ASSERT_EQ(xml->getNumChildElements(), 1);
    const juce::XmlElement* inner = xml->getFirstChildElement();
    EXPECT_EQ(inner->getTagName(), "map");
    EXPECT_EQ(inner->getStringAttribute("name"), "map");
    ASSERT_EQ(inner->getNumChildElements(), 1);
    const juce::XmlElement* control = inner->getFirstChildElement();
    EXPECT_EQ(control->getTagName(), "control");
    EXPECT_EQ(control->getStringAttribute("type"), "cc");
    EXPECT_EQ(control->getIntAttribute("id"), 7);
    ASSERT_EQ(control->getNumChildElements(), 2);
    EXPECT_EQ(control->getChildElement(0)->getIntAttribute("param"), 184);
    EXPECT_EQ(control->getChildElement(1)->getIntAttribute("param"), 185);
    // A fresh assignment spans 0 to 1, and these whole numbers are written without a decimal
    // point.
    EXPECT_EQ(control->getChildElement(1)->getStringAttribute("min"), "0");
    EXPECT_EQ(control->getChildElement(1)->getStringAttribute("max"), "1");
}

TEST(ControlMap, FileRoundTripIsExact)
{
    TempFolder folder;
    ControlMap m;
    m.name = "Round";
    m.id = 41;
    m.assign(ControllerTypeNRPN, 133, 12);
    m.assign(ControllerTypeCC, 1, 0);
    m.assign(ControllerTypeCC, 1, 248);
    // These limits are equal after reading only if the file carries enough digits. The float just
    // below 1 is about 0.99999994, which six digits would round to 1; nine significant digits are
    // enough for any float.
    m.setMinimum(ControllerTypeCC, 1, 0, 1.0f / 3.0f);
    m.setMaximum(ControllerTypeCC, 1, 0, 0.1f);
    m.setMinimum(ControllerTypeNRPN, 133, 12, 0.7f);
    m.setMaximum(ControllerTypeNRPN, 133, 12, std::nextafter(1.0f, 0.0f));
    const juce::File file = folder.child("Round.xml");
    ASSERT_TRUE(m.saveToFile(file));
    // Only the map's file is in the folder: no temporary file is left.
    EXPECT_EQ(folder.listAll(), juce::StringArray("Round.xml"));

    ControlMap back;
    ASSERT_TRUE(back.loadFromFile(file));
    EXPECT_EQ(back.name, "Round");
    EXPECT_EQ(back.id, 41);
    ASSERT_EQ(back.entryCount(), 3);
    // The two maps are walked in step, so the order of entries must survive the file too. The
    // count asserted above keeps this iterator from running past the end.
    auto a = m.entries().begin();
    for (const auto& [key, entry] : back.entries()) {
        EXPECT_TRUE(key == a->first);
        EXPECT_EQ(entry.parameter, a->second.parameter);
        EXPECT_EQ(entry.minimum, a->second.minimum);
        EXPECT_EQ(entry.maximum, a->second.maximum);
        ++a;
    }
    // Looking up by parameter shows that loading also fills the index from parameter to
    // controller, not just the entries.
    EXPECT_EQ(back.getControllerNumber(12), 133);
    EXPECT_EQ(back.getControllerType(12), ControllerTypeNRPN);
    EXPECT_EQ(back.toXml()->toString(), m.toXml()->toString());
}

TEST(ControlMap, AssigningMovesAParameterAndKeepsARepeatedRange)
{
    ControlMap m;
    m.assign(ControllerTypeCC, 1, 184);
    m.setMinimum(ControllerTypeCC, 1, 184, 0.25f);
    m.assign(ControllerTypeCC, 1, 184); // same controller: the range stays
    EXPECT_EQ(m.getMinimum(ControllerTypeCC, 1, 184), 0.25f);

    // A parameter has at most one controller. Moving 184 from controller 1 to 7 removes the old
    // entry together with its 0.25 minimum, and the new one starts at 0 to 1.
    m.assign(ControllerTypeCC, 7, 184);
    EXPECT_EQ(m.entryCount(), 1);
    EXPECT_EQ(m.getControllerNumber(184), 7);
    EXPECT_EQ(m.getMinimum(ControllerTypeCC, 7, 184), 0.0f);
    EXPECT_EQ(m.getMaximum(ControllerTypeCC, 7, 184), 1.0f);
    // A missing entry answers 0 and 1.
    EXPECT_EQ(m.getMinimum(ControllerTypeCC, 1, 184), 0.0f);
    EXPECT_EQ(m.getMaximum(ControllerTypeCC, 1, 184), 1.0f);

    m.clearAssignment(184);
    EXPECT_EQ(m.entryCount(), 0);
    // Clearing must also take the parameter out of the index; -1 and ControllerTypeNone are the
    // answers for a parameter without a controller.
    EXPECT_EQ(m.getControllerNumber(184), -1);
    EXPECT_EQ(m.getControllerType(184), ControllerTypeNone);
}

TEST(ControlMap, ReadingFollowsTheFileRules)
{
    struct Case {
        const char* what;
        const char* xml;
        int entries;
        int type; // of parameter 5's controller
        float min, max;
    };
    // Limits are clamped to 0..1, so a max of 7 becomes 1 and a min of -3 becomes 0. An infinite
    // max gives 0, as a missing one does, and not the 1 that clamping would give.
    const Case cases[] = {
        {"tags and attribute names in any case",
         R"(<MAP NAME="x" ID="2"><Map Name="map"><CONTROL TYPE="cc" ID="7"><Entry PARAM="5" MIN="0.25" MAX="0.5"/></CONTROL></Map></MAP>)",
         1, ControllerTypeCC, 0.25f, 0.5f},
        {"type CC in capitals is none",
         R"(<map><map name="map"><control type="CC" id="7"><entry param="5" min="0" max="1"/></control></map></map>)",
         1, ControllerTypeNone, 0.0f, 1.0f},
        {"inner name Map loads nothing",
         R"(<map><map name="Map"><control type="cc" id="7"><entry param="5" min="0" max="1"/></control></map></map>)",
         0, ControllerTypeNone, 0.0f, 1.0f},
        {"no max reads min..0",
         R"(<map><map name="map"><control type="nrpn" id="300"><entry param="5" min="0.5"/></control></map></map>)", 1,
         ControllerTypeNRPN, 0.5f, 0.0f},
        {"not a number counts as missing, others are clamped",
         R"(<map><map name="map"><control type="cc" id="7"><entry param="5" min="nan" max="7"/></control></map></map>)",
         1, ControllerTypeCC, 0.0f, 1.0f},
        {"infinite and negative",
         R"(<map><map name="map"><control type="cc" id="7"><entry param="5" min="-3" max="inf"/></control></map></map>)",
         1, ControllerTypeCC, 0.0f, 0.0f},
        {"min above max stays",
         R"(<map><map name="map"><control type="cc" id="7"><entry param="5" min="0.8" max="0.2"/></control></map></map>)",
         1, ControllerTypeCC, 0.8f, 0.2f},
        {"parameters outside 0-248 are dropped",
         R"(<map><map name="map"><control type="cc" id="7"><entry param="1018"/><entry param="-1"/><entry param="249"/></control></map></map>)",
         0, ControllerTypeNone, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ControlMap m = loadText(c.xml);
        EXPECT_EQ(m.entryCount(), c.entries);
        // With no entries there is no controller to look up, so the type and range columns of such
        // a case are not compared.
        if (c.entries == 0)
            continue;
        const int type = m.getControllerType(5);
        const int number = m.getControllerNumber(5);
        EXPECT_EQ(type, c.type);
        // The range is looked up under the type and number just found for parameter 5, so the
        // index and the entries have to agree.
        EXPECT_EQ(m.getMinimum(type, number, 5), c.min);
        EXPECT_EQ(m.getMaximum(type, number, 5), c.max);
    }
    // The name and id come from the outer element, and they are taken even though the inner map's
    // name keeps its contents from loading.
    const ControlMap named = loadText(R"(<map name="Keys" id="9"><map name="Map"/></map>)");
    EXPECT_EQ(named.name, "Keys");
    EXPECT_EQ(named.id, 9);
}

TEST(ControlMap, FilesThatFailLeaveTheMapAsItWas)
{
    TempFolder folder;
    juce::String deep;
    // This makes 40,000 open tags inside one another, 200,000 characters in all. A reader that
    // calls itself for each level would need that many stack frames, so the file has to be
    // refused.
    for (int i = 0; i < 40000; ++i)
        deep << "<map>";
    juce::MemoryBlock big(10 * 1024 * 1024, true);
    const std::pair<const char*, juce::String> files[] = {
        {"entity.xml", R"(<!DOCTYPE map [<!ENTITY e "&e;">]><map name="&e;"/>)"},
        {"deep.xml", deep},
        {"notxml.xml", "this is not XML"},
        {"root.xml",
         R"(<settings name="x"><map name="map"><control type="cc" id="1"><entry param="3"/></control></map></settings>)"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(folder.child(name).replaceWithText(text));
        ControlMap m;
        // The map holds one entry beforehand, so a failed load that cleared it first would show up
        // as a count of 0.
        m.assign(ControllerTypeCC, 1, 2);
        EXPECT_FALSE(m.loadFromFile(folder.child(name)));
        EXPECT_EQ(m.entryCount(), 1);
    }
    ASSERT_TRUE(folder.child("big.xml").replaceWithData(big.getData(), big.getSize()));
    ControlMap m;
    EXPECT_FALSE(m.loadFromFile(folder.child("big.xml")));
}

TEST(ControlMap, QueueHoldsSixteenRequests)
{
    ControlMap m;
    for (int i = 0; i < 17; ++i)
        m.queueAssignment(ControllerTypeCC, i, i, 0.5f);
    EXPECT_EQ(m.queuedAssignments(), 16);
    ParameterRampSet ramps;
    // Requests only wait until this call, which turns each into an assignment and gives its
    // parameter a ramp. That is why the ramp set ends with 16 as well.
    m.processPendingAssignments(&ramps);
    EXPECT_EQ(m.queuedAssignments(), 0);
    EXPECT_EQ(m.entryCount(), 16);
    EXPECT_EQ(m.getControllerNumber(15), 15);
    EXPECT_EQ(m.getControllerNumber(16), -1); // the 17th was dropped
    EXPECT_EQ(ramps.size(), 16);
    // Copying a map copies its queue, in order, and the original keeps it.
    m.queueAssignment(ControllerTypeCC, 40, 40, 0.5f);
    // Both requests want parameter 40. They are applied oldest first, and each assignment moves
    // the parameter, so controller 41 ends up with it.
    m.queueAssignment(ControllerTypeCC, 41, 40, 0.5f);
    ControlMap copy(m);
    EXPECT_EQ(copy.queuedAssignments(), 2);
    EXPECT_EQ(m.queuedAssignments(), 2);
    copy.processPendingAssignments(&ramps);
    EXPECT_EQ(copy.getControllerNumber(40), 41); // the later request won
    // Only the copy has worked off its queue; the original's two requests still wait, so 40 has no
    // controller there.
    EXPECT_EQ(m.getControllerNumber(40), -1);
    // Assigning over a map replaces its waiting requests.
    ControlMap other;
    other.queueAssignment(ControllerTypeCC, 50, 50, 0.5f);
    other = m;
    // Two, not three: the request for parameter 50 is gone and the two waiting in m have taken its
    // place.
    EXPECT_EQ(other.queuedAssignments(), 2);
    other.processPendingAssignments(&ramps);
    EXPECT_EQ(other.getControllerNumber(50), -1);
}

TEST(ControlMap, ControllerValuesSetRampTargetsOverTheRange)
{
    ControlMap m;
    m.assign(ControllerTypeCC, 7, 184);
    m.assign(ControllerTypeCC, 7, 185);
    m.setMinimum(ControllerTypeCC, 7, 185, 0.2f);
    m.setMaximum(ControllerTypeCC, 7, 185, 0.6f);
    ParameterRampSet ramps;
    // Creates the ramps for the assigned parameters. A controller value only sets targets on ramps
    // that exist, so this has to come before it.
    ramps.rebuild(&m);
    ramps.removeRamp(184); // an entry without a ramp is left alone
    // The answer is true although 184 has lost its ramp, and the call does not create a new one
    // for it.
    EXPECT_TRUE(m.applyControllerValue(&ramps, ControllerTypeCC, 7, 0.5f));
    EXPECT_EQ(ramps.find(184), nullptr);
    ASSERT_NE(ramps.find(185), nullptr);
    EXPECT_TRUE(ramps.find(185)->active);
    // The controller value is spread over the entry's range: 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
    EXPECT_FLOAT_EQ(ramps.find(185)->target, 0.4f);
}

TEST(ParameterRamp, FastThenSlowThenSnaps)
{
    EXPECT_NEAR(kRampFastCoefficient, 0.0224206f, 1e-7f);
    EXPECT_NEAR(kRampSlowCoefficient, 0.00283045f, 1e-8f);

    ParameterRamp r;
    r.target = 1.0f;
    r.active = true;
    std::vector<float> values;
    // The step that lands on the target still returns true, so its value is recorded too; the next
    // call returns false and ends the loop.
    while (r.step())
        values.push_back(r.current);
    ASSERT_EQ(values.size(), 939u);
    // Each step covers a fixed share of the remaining distance. From 0 to 1 the first step
    // therefore equals the fast coefficient itself.
    EXPECT_NEAR(values[0], 0.0224206f, 1e-7f);
    int fast = 0;
    float previous = 0.0f;
    for (float v : values) {
        // The distance before a step decides its speed: above 0.05 it is fast. The distance
        // shrinks by a factor of about 0.97758 per step, so it takes 133 steps to fall below 0.05,
        // to about 0.049. The other 806 steps are slow, and the last one jumps the remaining gap
        // of about 0.005.
        if (1.0f - previous > 0.05f)
            ++fast;
        previous = v;
    }
    EXPECT_EQ(fast, 133);
    EXPECT_EQ(values.back(), 1.0f);
    EXPECT_FALSE(r.active);

    // Only 0.04 away from its target, this ramp is slow from the start: its first step goes from
    // 0.5 to about 0.500113.
    ParameterRamp near{true, 0.54f, 0.5f};
    ASSERT_TRUE(near.step());
    EXPECT_NEAR((near.current - 0.5f) / 0.04f, 0.00283045f, 1e-5f);
}

TEST(ParameterRampSet, StepsActiveRampsInParameterOrder)
{
    ControlMap m;
    m.assign(ControllerTypeCC, 1, 30);
    m.assign(ControllerTypeCC, 1, 10);
    m.assign(ControllerTypeCC, 2, 20);
    ParameterRampSet ramps;
    ramps.rebuild(&m);
    // Controller 1 drives 30 and 10. The ramp of 20 belongs to controller 2 and stays at rest, so
    // it must not reach the handler.
    m.applyControllerValue(&ramps, ControllerTypeCC, 1, 1.0f);
    Recorder rec;
    ramps.step(rec);
    ASSERT_EQ(rec.sets.size(), 2u);
    // Parameter 10 comes first although it was assigned after 30: the order follows the parameter
    // number, not the assignment.
    EXPECT_EQ(rec.sets[0].first, 10);
    EXPECT_EQ(rec.sets[1].first, 30);
}

TEST(ParameterRampSet, RampsStartedAfterTheSetWentQuietAreStepped)
{
    ControlMap m;
    m.assign(ControllerTypeCC, 1, 10);
    m.assign(ControllerTypeCC, 2, 20);
    ParameterRampSet ramps;
    ramps.rebuild(&m);
    Recorder rec;
    ramps.step(rec); // nothing started yet
    EXPECT_TRUE(rec.sets.empty());
    m.applyControllerValue(&ramps, ControllerTypeCC, 1, 1.0f);
    int steps = 0;
    // The limit of 2000 ends the loop even if the ramp never comes to rest. The path from 0 to 1
    // is the one counted in FastThenSlowThenSnaps, hence 939 steps.
    for (; steps < 2000 && ramps.find(10)->active; ++steps)
        ramps.step(rec);
    EXPECT_EQ(steps, 939); // each slice of the ramp sets its value
    EXPECT_EQ(rec.sets.size(), 939u);
    ramps.step(rec); // every ramp rests
    EXPECT_EQ(rec.sets.size(), 939u);
    // A controller after the quiet slices, and a ramp started by hand
    // through the set's look-up, are stepped again.
    m.applyControllerValue(&ramps, ControllerTypeCC, 2, 0.5f);
    // Emptied so that the count below is that of a single step and not added to the 939 earlier
    // calls.
    rec.sets.clear();
    ramps.step(rec);
    ASSERT_EQ(rec.sets.size(), 1u);
    EXPECT_EQ(rec.sets[0].first, 20);
    // Parameter 20 is still on its way to 0.5 here. Stopping it means the next recorded call can
    // only come from the ramp started by hand.
    ramps.stopAll();
    ramps.step(rec);
    // The look-up gives access to the set's own ramp, so it can be started without any call that
    // tells the set. The next step has to find it active all the same.
    ParameterRamp* byHand = ramps.find(10);
    // Parameter 10 rests at 1 after its full ramp, so a target of 0 leaves it a distance to cover.
    byHand->target = 0.0f;
    byHand->active = true;
    rec.sets.clear();
    ramps.step(rec);
    ASSERT_EQ(rec.sets.size(), 1u);
    EXPECT_EQ(rec.sets[0].first, 10);
}

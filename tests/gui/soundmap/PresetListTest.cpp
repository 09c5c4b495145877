// The Sound Map's list view on entries in memory and a recording selector,
// in a headless window with the product's look-and-feel: rows by mask and
// sort (header clicks), snapshot numbers, what selecting rows reports, the
// current entry across rebuilds, and the painted rows.
#include "gui/soundmap/CPresetListComponent.h"

#include "gui/layout/Palette.h"

#include "tests/gui/support/DefaultLookAndFeel.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/presets/ManagerTestSupport.h"
#include "tests/gui/support/Snapshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vk::soundmap {
namespace {

using presets::test::deliverPostedMessages;
using test::argbAt;

constexpr juce::uint32 kDark = gui::palette::darkColour; // the list's background
constexpr juce::uint32 kLight = gui::palette::lightColour; // the list's text

class RecordingSelector final : public IPresetSelector {
public:
    void selectPreset(PresetMapEntry* entry) override { chosen.push_back(entry); }
    void closeBrowser() override { ++closes; }

    std::vector<PresetMapEntry*> chosen;
    int closes = 0;
};

class PresetList : public ::testing::Test {
protected:
    PresetList()
    {
        struct Row {
            const char* name;
            int type;
            const char* author;
        };
        const Row rows[] = {
            {"a pad", 1, "zed"}, {"B bass", 2, "Anna"},       {"Zed lead", 3, "anna"},
            {"b pad", 1, "Bob"}, {"\xc3\x84ther", 0, "Cleo"}, {"Keys", 11, "cleo"},
        };
        for (const Row& r : rows) {
            PresetMapEntry e;
            e.id = 100 + static_cast<int64_t>(entries.size());
            e.type = r.type;
            setEntryText(e.name, r.name);
            setEntryText(e.author, r.author);
            entries.push_back(e);
        }
        list.setSelector(&selector);
        list.setSource(&entries);
        list.setSnapshots(&slots);
        list.updateRows();
    }
    ~PresetList() override { shots.writeIfFailed(); }

    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const PresetMapEntry* e : list.getRows())
            names.emplace_back(e->name);
        return names;
    }
    // A click on a column's header; the table sorts when the posted
    // notice arrives.
    void clickHeader(int column)
    {
        juce::TableHeaderComponent& header = list.getTable().getHeader();
        const int index = header.getIndexOfColumnId(column, true);
        window.click(header, header.getColumnPosition(index).getCentre());
        deliverPostedMessages();
    }
    juce::Rectangle<int> cell(int column, int row) { return list.getTable().getCellPosition(column, row, true); }
    PresetMapEntry* byName(const std::string& name)
    {
        for (PresetMapEntry& e : entries)
            if (name == e.name)
                return &e;
        return nullptr;
    }

    test::DefaultLookAndFeel lookAndFeel;
    std::vector<PresetMapEntry> entries;
    CPresetListComponent::SnapshotSlots slots{};
    RecordingSelector selector;
    CPresetListComponent list;
    test::HeadlessWindow window{list};
    test::Snapshots shots;
};

TEST_F(PresetList, StartsWithEveryEntryInMapOrderAndTheFourColumns)
{
    EXPECT_EQ(list.getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
    EXPECT_EQ(list.getTable().getBounds(), juce::Rectangle<int>(0, 0, 512, 512));
    EXPECT_EQ(list.getMask(), 4095u);
    EXPECT_EQ(list.getSortColumn(), 0);
    EXPECT_EQ(list.getCurrent(), nullptr);
    ASSERT_EQ(list.getRows().size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(list.getRows()[i], &entries[i]);
    EXPECT_EQ(list.getTable().getNumRows(), 6);

    struct Column {
        int id;
        const char* title;
        int width;
    };
    const Column columns[] = {{1, "Name", 235}, {2, "Instrument", 80}, {3, "Author", 125}, {4, "Snap", 60}};
    juce::TableHeaderComponent& header = list.getTable().getHeader();
    ASSERT_EQ(header.getNumColumns(true), 4);
    for (int i = 0; i < 4; ++i) {
        const Column& c = columns[i];
        EXPECT_EQ(header.getColumnIdOfIndex(i, true), c.id);
        EXPECT_EQ(header.getColumnName(c.id), c.title);
        EXPECT_EQ(header.getColumnWidth(c.id), c.width);
        header.setColumnWidth(c.id, 5); // the minimum is 30
        EXPECT_EQ(header.getColumnWidth(c.id), 30) << c.title;
        header.setColumnWidth(c.id, c.width);
    }
    // The cells' texts.
    EXPECT_EQ(list.cellText(1, CPresetListComponent::kColumnName), "B bass");
    EXPECT_EQ(list.cellText(4, CPresetListComponent::kColumnName), juce::String::fromUTF8("\xc3\x84ther"));
    EXPECT_EQ(list.cellText(5, CPresetListComponent::kColumnInstrument), "Keyboard");
    EXPECT_EQ(list.cellText(4, CPresetListComponent::kColumnInstrument), "Other");
    EXPECT_EQ(list.cellText(2, CPresetListComponent::kColumnAuthor), "anna");
    EXPECT_EQ(list.cellText(0, CPresetListComponent::kColumnSnap), "  ");
    EXPECT_EQ(list.cellText(6, CPresetListComponent::kColumnName), "") << "no such row";
}

TEST_F(PresetList, TheMaskChoosesTheClassesListed)
{
    struct Case {
        std::uint32_t mask;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, {}},
        {2, {"a pad", "b pad"}}, // bit 1: "Pad"
        {1 | 4, {"B bass", "\xc3\x84ther"}},
        {1u << 11, {"Keys"}},
        {4095, {"a pad", "B bass", "Zed lead", "b pad", "\xc3\x84ther", "Keys"}},
    };
    for (const Case& c : cases) {
        list.setMask(c.mask);
        list.updateRows();
        EXPECT_EQ(rowNames(), c.names) << c.mask;
        EXPECT_EQ(list.getTable().getNumRows(), static_cast<int>(c.names.size()));
    }
    // A class is bit (type AND 31): 32 lands on bit 0, and a negative class
    // on a bit that a 12-bit mask never has.
    entries[0].type = 32;
    entries[1].type = -1;
    list.setMask(1);
    list.updateRows();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"a pad", "\xc3\x84ther"}));
    list.setMask(4095);
    list.updateRows();
    EXPECT_EQ(std::count(list.getRows().begin(), list.getRows().end(), &entries[1]), 0);
}

TEST_F(PresetList, HeaderClicksSortAscendingThenDescendingByBytes)
{
    struct Case {
        int column;
        std::vector<std::string> ascending; // by name
    };
    const Case cases[] = {
        {CPresetListComponent::kColumnName, {"B bass", "Keys", "Zed lead", "a pad", "b pad", "\xc3\x84ther"}},
        {CPresetListComponent::kColumnAuthor, {"B bass", "b pad", "\xc3\x84ther", "Zed lead", "Keys", "a pad"}},
    };
    for (const Case& c : cases) {
        clickHeader(c.column);
        EXPECT_EQ(list.getSortColumn(), c.column);
        EXPECT_EQ(rowNames(), c.ascending) << c.column;
        clickHeader(c.column);
        EXPECT_EQ(list.getSortColumn(), -c.column);
        std::vector<std::string> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(rowNames(), descending) << c.column;
    }
    // By class: equal classes in no defined order.
    clickHeader(CPresetListComponent::kColumnInstrument);
    std::vector<int> types;
    for (const PresetMapEntry* e : list.getRows())
        types.push_back(e->type);
    EXPECT_EQ(types, (std::vector<int>{0, 1, 1, 2, 3, 11}));
    // The sort holds across a mask change.
    list.setMask(2 | 8);
    list.updateRows();
    EXPECT_EQ(list.getRows().size(), 3u);
    EXPECT_EQ(list.getRows().back(), byName("Zed lead"));
    EXPECT_TRUE(selector.chosen.empty());
}

TEST_F(PresetList, SnapshotNumbersShowTheFirstSlotInTheOrderNorthEastSouthWest)
{
    // W #1, N #2, S #3, E #4.
    slots[kSlotWest] = byName("Keys");
    slots[kSlotNorth] = byName("a pad");
    slots[kSlotSouth] = byName("b pad");
    slots[kSlotEast] = byName("B bass");
    clickHeader(CPresetListComponent::kColumnSnap);
    std::vector<int> ranks;
    for (const PresetMapEntry* e : list.getRows())
        ranks.push_back(list.snapshotRank(e));
    EXPECT_EQ(ranks, (std::vector<int>{0, 0, 1, 2, 3, 4}));
    const std::vector<std::string> names = rowNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"Keys", "a pad", "b pad", "B bass"}));
    EXPECT_EQ(list.cellText(2, CPresetListComponent::kColumnSnap), "*1");
    EXPECT_EQ(list.cellText(5, CPresetListComponent::kColumnSnap), "*4");

    // One entry in N and W: N comes first.
    slots = {};
    slots[kSlotWest] = byName("Zed lead");
    slots[kSlotNorth] = byName("Zed lead");
    EXPECT_EQ(list.snapshotRank(byName("Zed lead")), 2);
    // The cells follow at once; the sort only when asked again.
    EXPECT_EQ(list.cellText(list.rowOf(byName("Zed lead")), CPresetListComponent::kColumnSnap), "*2");
    EXPECT_EQ(list.cellText(list.rowOf(byName("Keys")), CPresetListComponent::kColumnSnap), "  ");
    // No slots at all: no numbers.
    list.setSnapshots(nullptr);
    EXPECT_EQ(list.snapshotRank(byName("Zed lead")), 0);
}

TEST_F(PresetList, ARowChosenByMouseOrKeyboardGoesToTheSelectorOnce)
{
    list.setCurrent(&entries[1]);
    // A click on the current row: nothing.
    window.click(list.getTable(), cell(1, 1).getCentre());
    EXPECT_TRUE(selector.chosen.empty());
    // A click on another row: that entry, now current.
    window.click(list.getTable(), cell(3, 3).getCentre());
    ASSERT_EQ(selector.chosen.size(), 1u);
    EXPECT_EQ(selector.chosen[0], &entries[3]);
    EXPECT_EQ(list.getCurrent(), &entries[3]);
    // The keyboard: each row on the way, once.
    list.getTable().grabKeyboardFocus();
    EXPECT_TRUE(window.key(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(window.key(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_TRUE(window.key(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(selector.chosen, (std::vector<PresetMapEntry*>{&entries[3], &entries[4], &entries[5], &entries[4]}));
    EXPECT_EQ(list.getCurrent(), &entries[4]);
    // Selecting the current row through the table, or nothing: no call.
    list.getTable().selectRow(4);
    list.getTable().deselectAllRows();
    EXPECT_EQ(selector.chosen.size(), 4u);
    // Without a selector the row still becomes current.
    list.setSelector(nullptr);
    list.getTable().selectRow(0);
    EXPECT_EQ(list.getCurrent(), &entries[0]);
    EXPECT_EQ(selector.chosen.size(), 4u);
}

TEST_F(PresetList, TheCurrentEntryStaysCurrentAcrossRebuilds)
{
    list.setCurrent(byName("Zed lead"));
    list.getTable().selectRow(list.rowOf(byName("Zed lead")));
    clickHeader(CPresetListComponent::kColumnName);
    clickHeader(CPresetListComponent::kColumnName); // descending: "Zed lead" from row 2 to row 3
    EXPECT_EQ(list.getCurrent(), byName("Zed lead"));
    EXPECT_EQ(list.getTable().getSelectedRow(), list.rowOf(byName("Zed lead")));
    EXPECT_EQ(list.rowOf(byName("Zed lead")), 3);
    // Filtered out: still current, nothing selected; back in: selected again.
    list.setMask(2);
    list.updateRows();
    EXPECT_EQ(list.getCurrent(), byName("Zed lead"));
    EXPECT_EQ(list.getTable().getSelectedRow(), -1);
    list.setMask(4095);
    list.updateRows();
    EXPECT_EQ(list.getTable().getSelectedRow(), list.rowOf(byName("Zed lead")));
    EXPECT_TRUE(selector.chosen.empty()) << "a rebuild chooses nothing";
    // The keyboard moves on from the current entry's row.
    list.getTable().grabKeyboardFocus();
    window.key(juce::KeyPress(juce::KeyPress::downKey));
    ASSERT_EQ(selector.chosen.size(), 1u);
    EXPECT_EQ(selector.chosen[0], list.getRows()[4]);
}

TEST_F(PresetList, TheCurrentRowIsDrawnInvertedWithItsMarkerOutlinedRed)
{
    constexpr juce::uint32 kRed = 0xffff0000;
    const juce::Colour separatorOnDark = juce::Colour(kDark).overlaidWith(juce::Colours::black.withAlpha(0.2f));
    const juce::Colour separatorOnLight = juce::Colour(kLight).overlaidWith(juce::Colours::black.withAlpha(0.2f));
    list.setCurrent(&entries[1]); // "B bass": a blue marker, so any red is its outline
    for (const bool selected : {true, false}) { // the table's selection is not drawn
        if (selected)
            list.getTable().selectRow(1);
        else
            list.getTable().deselectAllRows();
        ASSERT_EQ(list.getCurrent(), &entries[1]);
        const juce::Image image = shots.render(list, selected ? "selected" : "not selected");
        SCOPED_TRACE(selected);
        // The outline, in the framework's grey.
        EXPECT_EQ(argbAt(image, 0, 300), 0xff808080u);
        EXPECT_EQ(argbAt(image, 511, 300), 0xff808080u);
        for (int row : {0, 1, 2}) {
            const bool current = row == 1;
            const juce::Rectangle<int> name = cell(1, row);
            const juce::Rectangle<int> author = cell(3, row);
            const juce::uint32 fill = current ? kLight : kDark;
            const juce::uint32 ink = current ? kDark : kLight;
            // The background and the text in the other colour.
            EXPECT_EQ(argbAt(image, author.getRight() - 6, author.getY() + 1), fill) << row;
            EXPECT_GT(test::countNear(image, juce::Colour(ink), 40, author.withTrimmedRight(2)), 8) << row;
            EXPECT_GT(test::countNear(image, juce::Colour(ink), 40, name.withTrimmedLeft(16).withTrimmedRight(2)), 8)
                << row;
            // The marker at (2, 4) of the Name cell, 12 × 12; only the
            // current one outlined red.
            const juce::Rectangle<int> marker(name.getX() + 2, name.getY() + 4, 12, 12);
            const int red = test::countNear(image, juce::Colour(kRed), 40, marker);
            if (current)
                EXPECT_GT(red, 10);
            else
                EXPECT_EQ(red, 0);
            EXPECT_EQ(test::countNear(image, juce::Colour(kRed), 40, marker.expanded(2)), red) << "inside its box";
            // The one-pixel separators at each cell's right edge.
            for (int column : {1, 2, 3, 4}) {
                const juce::Rectangle<int> c = cell(column, row);
                EXPECT_TRUE(test::isNear(juce::Colour(argbAt(image, c.getRight() - 1, c.getY() + 1)),
                                         current ? separatorOnLight : separatorOnDark, 2))
                    << "column " << column << " row " << row;
                EXPECT_EQ(argbAt(image, c.getRight() - 2, c.getY() + 1), fill) << column;
            }
        }
    }
}

} // namespace
} // namespace vk::soundmap

/*
 * Keeps the map's entries as rows of pointers and lets a table draw, sort and select them.
 * updateRows filters the source vector by class, sorts through PresetListComparator and refreshes
 * the table, which calls back for painting and selection. A header click arrives in
 * sortOrderChanged and rebuilds the rows; a newly selected row arrives in selectedRowsChanged and
 * goes out to the selector. The rows point into the source vector, so a change that moves its
 * entries needs an updateRows before the table is used again.
 */
#include "gui/soundmap/CPresetListComponent.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vk::soundmap {

namespace {

struct ColumnSpec {
    int id;
    const char* title;
    int width;
};

constexpr std::array<ColumnSpec, 4> kColumns = {{
    {CPresetListComponent::kColumnName, "Name", 235},
    {CPresetListComponent::kColumnInstrument, "Instrument", 80},
    {CPresetListComponent::kColumnAuthor, "Author", 125},
    {CPresetListComponent::kColumnSnap, "Snap", 60},
}};

// A zero-terminated field, read no further than its size.
std::string_view fieldText(const char (&field)[kEntryTextBytes])
{
    return {field, ::strnlen(field, kEntryTextBytes)};
}

// -1, 0 or 1; bytes compared as unsigned (char_traits<char> does).
int compareBytes(std::string_view a, std::string_view b)
{
    const int r = a.compare(b);
    // Cut to exactly -1, 0 or 1 because operator() tests for -1: a raw result of -7 would count as
    // "not before".
    return (r > 0) - (r < 0);
}

int compareInts(int a, int b)
{
    return (a > b) - (a < b);
}

} // namespace

int PresetListComparator::compare(const PresetMapEntry& a, const PresetMapEntry& b) const
{
    switch (column_) {
    case CPresetListComponent::kColumnName:
        return compareBytes(fieldText(a.name), fieldText(b.name));
    case CPresetListComponent::kColumnInstrument:
        return compareInts(a.type, b.type);
    case CPresetListComponent::kColumnAuthor:
        return compareBytes(fieldText(a.author), fieldText(b.author));
    case CPresetListComponent::kColumnSnap:
        // Entries in no slot rank 0, so ascending order lists them before memory #1. The slots are
        // scanned at each comparison and must not change during a sort.
        return compareInts(list_.snapshotRank(&a), list_.snapshotRank(&b));
    default:
        return 0;
    }
}

CPresetListComponent::CPresetListComponent()
    : table_(std::make_unique<juce::TableListBox>("preset table", this)),
      rowMarker_(std::make_unique<PresetMapButton>(nullptr, 0))
{
    rowMarker_->setSize(kMarkerSize, kMarkerSize);
    juce::TableHeaderComponent& header = table_->getHeader();
    for (const ColumnSpec& c : kColumns)
        header.addColumn(c.title, c.id, c.width); // visible, resizable (30 and up), movable, on the menu, sortable
    table_->setColour(juce::ListBox::outlineColourId, juce::Colour(kOutlineColour));
    table_->setOutlineThickness(1);
    addAndMakeVisible(*table_);
    setSize(kSize, kSize);
}

CPresetListComponent::~CPresetListComponent()
{
    // rows_ is declared after table_ and so is destroyed before it; with the model cleared, the
    // table cannot ask this object for rows on its way down.
    table_->setModel(nullptr);
}

void CPresetListComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kBackgroundColour));
}

void CPresetListComponent::resized()
{
    table_->setBounds(0, 0, kSize, kSize);
}

PresetMapEntry* CPresetListComponent::entryAt(int row) const
{
    // The table may ask for a row past the end, so a bad index gives null and the callers have to
    // cope with it.
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : nullptr;
}

int CPresetListComponent::rowOf(const PresetMapEntry* entry) const
{
    if (entry == nullptr)
        return -1;
    const auto it = std::find(rows_.begin(), rows_.end(), entry);
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

void CPresetListComponent::setCurrent(PresetMapEntry* entry)
{
    current_ = entry;
    table_->repaint();
}

int CPresetListComponent::snapshotRank(const PresetMapEntry* entry) const
{
    if (snapshots_ == nullptr || entry == nullptr)
        return 0;
    for (const SnapshotSlotInfo& s : kSnapshotSlots) // N, E, S, W
        if ((*snapshots_)[static_cast<size_t>(s.slot)] == entry)
            return s.number;
    return 0;
}

void CPresetListComponent::updateRows()
{
    rows_.clear();
    // Bit e.type of the mask decides: with mask 0b1010 a type 3 entry gives 1 and stays, a type 2
    // entry gives 0 and is dropped. The & 31 keeps the shift below the mask's 32 bits.
    if (source_ != nullptr)
        for (PresetMapEntry& e : *source_)
            if ((mask_ >> (static_cast<std::uint32_t>(e.type) & 31u) & 1u) != 0)
                rows_.push_back(&e);
    // The absolute value is the column and the sign the direction: -3 sorts by author, descending.
    // With 0 the rows stay in source order.
    if (sortColumn_ != 0)
        std::sort(rows_.begin(), rows_.end(), PresetListComparator(*this, std::abs(sortColumn_), sortColumn_ < 0));
    table_->updateContent();
    // The table's selection follows the current entry to its new row, so
    // that the keyboard moves on from there (the current row is never
    // chosen again).
    if (const int row = rowOf(current_); row >= 0)
        table_->selectRow(row, true, true);
    else
        table_->deselectAllRows();
    table_->repaint();
}

juce::String CPresetListComponent::cellText(int row, int column) const
{
    const PresetMapEntry* entry = entryAt(row);
    if (entry == nullptr)
        return {};
    switch (column) {
    case kColumnName:
        return juce::String::fromUTF8(entry->name, static_cast<int>(fieldText(entry->name).size()));
    case kColumnInstrument:
        return kInstrumentTypeNames[static_cast<size_t>(markerType(entry->type))];
    case kColumnAuthor:
        return juce::String::fromUTF8(entry->author, static_cast<int>(fieldText(entry->author).size()));
    case kColumnSnap: {
        const int rank = snapshotRank(entry);
        return rank == 0 ? juce::String("  ") : "*" + juce::String(rank);
    }
    default:
        return {};
    }
}

int CPresetListComponent::getNumRows()
{
    return static_cast<int>(rows_.size());
}

void CPresetListComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    // Only the current entry is highlighted, not the table's selection.
    if (current_ != nullptr && entryAt(row) == current_)
        g.fillAll(table_->findColour(juce::ListBox::textColourId));
}

void CPresetListComponent::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    const PresetMapEntry* entry = entryAt(row);
    if (entry == nullptr)
        return;
    const bool isCurrent = entry == current_;
    int x0 = 0;
    if (column == kColumnName) {
        rowMarker_->setType(entry->type);
        rowMarker_->setToggleState(isCurrent, juce::dontSendNotification);
        // The saved state ends with this block, so the moved origin and the clip apply to the
        // marker alone and the text below is placed in cell coordinates.
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(2, 4);
        g.reduceClipRegion(0, 0, kMarkerSize, kMarkerSize);
        rowMarker_->paintButton(g, false, false);
        x0 = 16;
    }
    const juce::String text = cellText(row, column);
    // paintRowBackground filled the current row with the text colour, so its text takes the
    // background colour.
    g.setColour(table_->findColour(isCurrent ? juce::ListBox::backgroundColourId : juce::ListBox::textColourId));
    g.drawText(text, x0 + 2, 0, width - x0 - 4, height, juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

void CPresetListComponent::sortOrderChanged(int column, bool forwards)
{
    // Column ids start at 1, so the sign can carry the direction and 0 stays free for "unsorted".
    sortColumn_ = forwards ? column : -column;
    updateRows();
}

void CPresetListComponent::selectedRowsChanged(int lastSelectedRow)
{
    PresetMapEntry* entry = entryAt(lastSelectedRow);
    // The second test also absorbs the selectRow made by updateRows: moving the selection to the
    // current entry's new row must not load the patch again. A cleared selection arrives as -1 and
    // gives null.
    if (entry == nullptr || entry == current_)
        return;
    if (selector_ != nullptr)
        selector_->selectPreset(entry);
    current_ = entry;
    table_->repaint();
}

} // namespace vk::soundmap

#pragma once
// The Sound Map browser's list view: the map's patches as a sortable table
// (name with its class marker, instrument class, author, snapshot memory),
// only the classes the instrument selector lets through. The current patch
// is drawn inverted; a row the user selects (mouse or keyboard) goes to the
// browser through IPresetSelector, which loads it. Message thread only.
#include "gui/soundmap/PresetMapButton.h"
#include "gui/soundmap/PresetSelector.h"
#include "gui/soundmap/SoundMapTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vk::soundmap {

class CPresetListComponent;

// The list's order for one column: names and authors compared as unsigned
// bytes (upper case before lower case, no locale), classes and snapshot
// numbers as integers; a goes before b exactly when it compares less (more
// when descending). A strict ordering; equal entries keep no defined order.
class PresetListComparator {
public:
    PresetListComparator(const CPresetListComponent& list, int column, bool descending)
        : list_(list),
          column_(column),
          descending_(descending)
    {}
    // -1, 0 or 1 for ascending order.
    int compare(const PresetMapEntry& a, const PresetMapEntry& b) const;
    bool operator()(const PresetMapEntry* a, const PresetMapEntry* b) const
    {
        const int r = compare(*a, *b);
        return (descending_ ? -r : r) == -1;
    }

private:
    const CPresetListComponent& list_;
    int column_;
    bool descending_;
};

class CPresetListComponent final : public juce::Component, public juce::TableListBoxModel {
public:
    static constexpr int kSize = 512;
    static constexpr juce::uint32 kBackgroundColour = 0xff292b2a;
    static constexpr juce::uint32 kOutlineColour = 0xff808080;
    static constexpr int kMarkerSize = 12;

    enum Column : int { kColumnName = 1, kColumnInstrument = 2, kColumnAuthor = 3, kColumnSnap = 4 };

    // The browser's four snapshot slots, by slot (N 0, E 1, S 2, W 3).
    using SnapshotSlots = std::array<PresetMapEntry*, kSnapshotSlotCount>;

    CPresetListComponent();
    ~CPresetListComponent() override;

    // Set by the browser; none of them is owned. The source is the map's
    // entry vector, which the list never changes.
    void setSelector(IPresetSelector* selector) { selector_ = selector; }
    void setSource(std::vector<PresetMapEntry>* source) { source_ = source; }
    void setSnapshots(const SnapshotSlots* snapshots) { snapshots_ = snapshots; }
    // Bit t set: class t listed. Takes effect at the next updateRows.
    void setMask(std::uint32_t mask) { mask_ = mask; }
    // The entry drawn as current (null: none).
    void setCurrent(PresetMapEntry* entry);

    std::uint32_t getMask() const { return mask_; }
    // 0: map order; +column: ascending; -column: descending.
    int getSortColumn() const { return sortColumn_; }
    PresetMapEntry* getCurrent() const { return current_; }
    const std::vector<PresetMapEntry*>& getRows() const { return rows_; }
    // The row showing `entry`, -1 when it is not listed.
    int rowOf(const PresetMapEntry* entry) const;
    juce::TableListBox& getTable() { return *table_; }

    // Rebuilds the rows from the source, the mask and the sort column, and
    // refreshes the table. The current entry stays current (and its row
    // selected in the table, when listed).
    void updateRows();

    // The memory number (#1 W, #2 N, #3 S, #4 E) of the first slot in the
    // order N, E, S, W that holds the entry; 0 for none.
    int snapshotRank(const PresetMapEntry* entry) const;
    // The text of a row's cell: the name, the class's list text, the
    // author, "*n" for memory #n or two spaces.
    juce::String cellText(int row, int column) const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void sortOrderChanged(int column, bool forwards) override;
    void selectedRowsChanged(int lastSelectedRow) override;

private:
    PresetMapEntry* entryAt(int row) const;

    std::unique_ptr<juce::TableListBox> table_;
    std::unique_ptr<PresetMapButton> rowMarker_; // paints the Name cells; never in the component tree
    IPresetSelector* selector_ = nullptr;
    std::vector<PresetMapEntry>* source_ = nullptr;
    const SnapshotSlots* snapshots_ = nullptr;
    std::uint32_t mask_ = kAllInstrumentTypesMask;
    int sortColumn_ = 0;
    std::vector<PresetMapEntry*> rows_;
    PresetMapEntry* current_ = nullptr;
};

} // namespace vk::soundmap

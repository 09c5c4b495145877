/*
 * Shows each cached entry as a button over the background picture and turns mouse presses into
 * morphs, selections or a rebuild. Each marker keeps a pointer to its entry, so entries_ must not
 * grow or be reordered after the constructor. setZoom keeps zoom_, the marker bounds and the view
 * size in step, and the search for the nearest markers relies on that. A press on empty space runs
 * findNearestPresets, then a load and a capture per slot, then startMorph; drag and release are
 * passed on to the morph base class.
 */
#include "gui/soundmap/CPresetMapComponent.h"

#include "gui/soundmap/MapFiles.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vk::soundmap {

CPresetMapComponent::CPresetMapComponent(ISoundMapSupport& adapter, gui::UiPrompts& prompts)
    : CMorpherUtil(static_cast<juce::Component&>(*this), adapter),
      prompts_(prompts)
{
    // Filled here once: nothing may move the entries afterwards.
    readPresetCache(entries_, adapter_.presetCachePath());
    markers_.reserve(entries_.size());
    for (PresetMapEntry& entry : entries_) {
        auto marker = std::make_unique<PresetMapButton>(&entry, entry.type);
        placeMarker(*marker, entry, PresetMapButton::kSize);
        marker->addListener(this);
        addAndMakeVisible(*marker);
        markers_.push_back(std::move(marker));
    }
    setSize(kMapSize, kMapSize);
    background_ = readMapBackground(adapter_.mapBackgroundPath(true));
}

CPresetMapComponent::~CPresetMapComponent()
{
    for (auto& m : markers_)
        m->removeListener(this);
}

int CPresetMapComponent::markerSize() const
{
    // The cast drops the fraction and the cap holds from zoom 2 up: zoom 1.5 gives 24, zoom 3
    // would give 48 and gives 32.
    return std::clamp(static_cast<int>(zoom_ * static_cast<float>(PresetMapButton::kSize)), 0, kMaxMarkerSize);
}

void CPresetMapComponent::placeMarker(PresetMapButton& marker, const PresetMapEntry& entry, int size)
{
    // The normalised map always has a patch at 1023: placed there as it
    // stands, its marker would start at the view's last pixel column.
    const int view = static_cast<int>(zoom_ * static_cast<float>(kMapSize));
    // At zoom 1 with a 16 pixel marker the limit is 1024 - 16 = 1008, so a patch at x = 1023 is
    // drawn from 1008 and ends at the view's edge.
    const int x = std::min(static_cast<int>(zoom_ * entry.x), view - size);
    const int y = std::min(static_cast<int>(zoom_ * entry.y), view - size);
    marker.setBounds(x, y, size, size);
}

void CPresetMapComponent::setZoom(float zoom)
{
    if (!std::isfinite(zoom) || zoom <= 0.0f)
        return;
    // Set before the calls below, since markerSize and placeMarker both read it.
    zoom_ = zoom;
    const int size = markerSize();
    for (auto& m : markers_)
        placeMarker(*m, *m->getEntry(), size);
    const int view = static_cast<int>(zoom_ * static_cast<float>(kMapSize));
    setSize(view, view);
}

PresetMapButton* CPresetMapComponent::markerOf(const PresetMapEntry* entry) const
{
    for (const auto& m : markers_)
        if (entry != nullptr && m->getEntry() == entry)
            return m.get();
    return nullptr;
}

void CPresetMapComponent::setTypeMask(int mask)
{
    for (auto& m : markers_)
        m->setVisible(((mask >> m->getEntry()->type) & 1) != 0);
}

void CPresetMapComponent::highlightMarkers(const PresetMapEntry* const* list, int count)
{
    // A null list or a negative count gives an empty span, so such a call toggles every marker
    // off.
    const std::span<const PresetMapEntry* const> listed(list,
                                                        list != nullptr ? static_cast<size_t>(std::max(count, 0)) : 0);
    for (auto& m : markers_) {
        const bool on = std::find(listed.begin(), listed.end(), m->getEntry()) != listed.end();
        m->setToggleState(on, juce::dontSendNotification);
        if (on)
            m->setVisible(true);
    }
}

void CPresetMapComponent::findNearestPresets(float x, float y)
{
    std::array<float, kMorphSlotCount> distances{};
    std::array<PresetMapButton*, kMorphSlotCount> nearest{};
    distances.fill(kUnfilledDistance);
    const float cx = x / zoom_, cy = y / zoom_;
    int d = -1;
    float h = 0.0f;
    int filled = 0;
    for (auto& m : markers_) {
        if (!m->isVisible())
            continue;
        // Markers share one size, so the first shown one gives half a marker: d in view pixels, h
        // in map units. At zoom 2 a marker is 32 wide, d is 16 and h is 8. With no marker shown d
        // stays -1, but then the slots are all null and d is not used.
        if (d < 0) {
            d = std::max(m->getWidth() / 2, 1);
            h = static_cast<float>(d) / zoom_;
        }
        const PresetMapEntry& e = *m->getEntry();
        const float dx = e.x + h - cx, dy = e.y + h - cy;
        const float dist = dx * dx + dy * dy;
        int slot = -1;
        // The first four go in whatever their distance, so the kUnfilledDistance start values are
        // overwritten before the comparison below reads them.
        if (filled < kMorphSlotCount) {
            slot = filled++;
        } else {
            // Picks the farthest of the slots that are farther than this marker. With squared
            // distances 9, 25, 4 and 16 and a new 10, slot 1 (25) is replaced; an equal distance
            // replaces nothing.
            for (int k = 0; k < kMorphSlotCount; ++k)
                if (distances[static_cast<size_t>(k)] > dist
                    && (slot < 0 || distances[static_cast<size_t>(k)] > distances[static_cast<size_t>(slot)]))
                    slot = k;
        }
        if (slot >= 0) {
            distances[static_cast<size_t>(slot)] = dist;
            nearest[static_cast<size_t>(slot)] = m.get();
        }
    }
    for (int k = 0; k < kMorphSlotCount; ++k) {
        PresetMapButton* m = nearest[static_cast<size_t>(k)];
        setSlot(k, m != nullptr ? m->getEntry() : nullptr, ParameterSnapshot());
        setSlotPosition(
            k, m != nullptr ? juce::Point<float>(static_cast<float>(m->getX() + d), static_cast<float>(m->getY() + d))
                            : juce::Point<float>());
    }
}

void CPresetMapComponent::clickMorph(juce::Point<float> p)
{
    findNearestPresets(p.x, p.y);
    // One patch leaves nothing to morph between, so the press ends here with no patch loaded,
    // though the slots have already been refilled.
    if (std::popcount(static_cast<unsigned>(filledSlotMask())) < 2)
        return;
    std::array<const PresetMapEntry*, kMorphSlotCount> loaded{};
    for (int k = 0; k < kMorphSlotCount; ++k) {
        PresetMapEntry* entry = slotEntry(k);
        if (entry == nullptr)
            continue;
        // The capture reads the processor's current values, so it must directly follow its own
        // load: loading all the patches first would capture the last one in each slot.
        adapter_.loadPreset(entry->id);
        setSlot(k, entry, adapter_.captureParameters());
        loaded[static_cast<size_t>(k)] = entry;
    }
    highlightMarkers(loaded.data(), kMorphSlotCount);
    startMorph(p);
}

void CPresetMapComponent::runRebuildCommand()
{
    // Each prompt runs a modal loop, in which the Sound-Map window (and
    // with it this view, its adapter and its selector) may be deleted.
    const juce::Component::SafePointer<CPresetMapComponent> self(this);
    // A local reference, because prompts_ is reached through this view, which may be gone after
    // the first prompt; the prompts outlive it.
    gui::UiPrompts& prompts = prompts_;
    juce::PopupMenu menu;
    menu.addItem(kRebuildItemId, kRebuildItemText);
    if (prompts.showMenu(menu, nullptr) != kRebuildItemId || self == nullptr)
        return;
    if (!prompts.askOkCancel(juce::MessageBoxIconType::NoIcon, kAskTitle, kAskText, "OK", "Cancel") || self == nullptr)
        return;
    // A copy: the view, and the runner with it, may go while it runs.
    const RebuildRunner run = rebuildRunner_;
    const RebuildResult result = run ? run() : PresetMapBuilder(adapter_, prompts).rebuild();
    if (self == nullptr)
        return;
    // An outcome other than these two shows no message, but the browser is still closed below.
    if (result.outcome == RebuildOutcome::Finished)
        prompts.showAlert(juce::MessageBoxIconType::NoIcon, kCompleteTitle, kCompleteText, "OK");
    else if (result.outcome == RebuildOutcome::Failed)
        prompts.showAlert(juce::MessageBoxIconType::WarningIcon, kFailedTitle, result.error, "OK");
    if (self == nullptr)
        return;
    // The last action: the browser deletes its window, this view with it.
    if (IPresetSelector* selector = selector_)
        selector->closeBrowser();
}

void CPresetMapComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kFillColour));
    if (background_.isValid() && background_.getWidth() > 0) {
        g.setOpacity(1.0f);
        g.drawImage(background_, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    paintMorphLine(g);
}

void CPresetMapComponent::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        runRebuildCommand(); // may delete this view
    else
        clickMorph(e.position);
}

void CPresetMapComponent::mouseDrag(const juce::MouseEvent& e)
{
    dragMorph(e.position);
}

void CPresetMapComponent::mouseUp(const juce::MouseEvent&)
{
    endMorph();
}

void CPresetMapComponent::buttonClicked(juce::Button* button)
{
    if (selector_ == nullptr)
        return;
    for (auto& m : markers_)
        if (m.get() == button) {
            selector_->selectPreset(m->getEntry());
            return;
        }
}

} // namespace vk::soundmap

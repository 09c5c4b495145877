#pragma once
// The map view: a square of 1024 × zoom pixels showing every patch of the
// map cache as a marker over the rendered background. A click on a marker
// asks the browser to select its patch; a press on empty map space loads
// the (up to) four patches nearest to it and morphs between them while the
// mouse is dragged; a right click offers to rebuild the map.
//
// The entries are read once, at construction, into a vector that never
// changes afterwards: markers, the browser's list rows, snapshots and
// history point into it. Message thread only.
#include "gui/kit/UiPrompts.h"
#include "gui/soundmap/Morphing.h"
#include "gui/soundmap/PresetMapBuilder.h"
#include "gui/soundmap/PresetMapButton.h"
#include "gui/soundmap/PresetSelector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vk::soundmap {

class CPresetMapComponent final : public juce::Component, public juce::Button::Listener, public CMorpherUtil {
public:
    static constexpr juce::uint32 kFillColour = 0xffdadae1;
    static constexpr int kMaxMarkerSize = 32;
    static constexpr float kUnfilledDistance = 100000.0f;

    // The rebuild command's texts.
    static constexpr int kRebuildItemId = 1;
    static constexpr const char* kRebuildItemText = "Rebuild map...";
    static constexpr const char* kAskTitle = "Rebuild Preset Map";
    static constexpr const char* kAskText
        = "This will recalculate the preset locations on the map, and is the only way to see recently added "
          "preset.This operation may take a long time (10-30 min.), are you sure you want to proceed now ?";
    static constexpr const char* kCompleteTitle = "Rebuild complete";
    static constexpr const char* kCompleteText = "The Preset Map window will close now, and the updated map will be "
                                                 "available next time you open the Preset Map.";
    static constexpr const char* kFailedTitle = "Rebuild failed";

    // What the rebuild command runs once the user agreed: the map builder
    // behind its progress window, unless a test gives its own.
    using RebuildRunner = std::function<RebuildResult()>;

    // Reads the cache and the background from the adapter's paths (a
    // missing or refused file gives no markers, or the plain fill). The
    // adapter and the prompts are not owned and outlive the view.
    CPresetMapComponent(ISoundMapSupport& adapter, gui::UiPrompts& prompts);
    ~CPresetMapComponent() override;

    // The browser, told of marker clicks and asked to close after a
    // rebuild; null (the start) ignores both.
    void setSelector(IPresetSelector* selector) { selector_ = selector; }
    IPresetSelector* getSelector() const { return selector_; }
    void setRebuildRunner(RebuildRunner runner) { rebuildRunner_ = std::move(runner); }

    // The map's patches, in cache order; fixed for the view's life.
    std::span<PresetMapEntry> entries() { return entries_; }
    // The same vector, as the browser's list reads it.
    std::vector<PresetMapEntry>* entrySource() { return &entries_; }
    // One marker per entry, in entry order (also their child order).
    int markerCount() const { return static_cast<int>(markers_.size()); }
    PresetMapButton& marker(int index) { return *markers_.at(static_cast<size_t>(index)); }
    // The marker of one of this view's entries; null for any other entry.
    PresetMapButton* markerOf(const PresetMapEntry* entry) const;
    const juce::Image& background() const { return background_; }
    float getZoom() const { return zoom_; }

    // Markers at zoom × their place and zoom × 16 pixels square (at most
    // 32), kept whole inside the view; the view zoom × 1024 square. A zoom
    // that is not a positive number changes nothing.
    void setZoom(float zoom);
    // A marker is shown exactly when its class's bit is set.
    void setTypeMask(int mask);
    // The listed entries' markers are toggled on and shown (whatever the
    // mask), every other one toggled off. Null entries match nothing.
    void highlightMarkers(const PresetMapEntry* const* list, int count);
    // Fills the four morph slots with the shown markers nearest to the
    // point (view pixels): the first four in child order, then each nearer
    // one replaces the farthest slot that is farther. The slots' points are
    // their markers' centres; their sounds are left empty.
    void findNearestPresets(float x, float y);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button* button) override;

private:
    // Loads the nearest patches in slot order, captures each, highlights
    // them and starts the morph at the press.
    void clickMorph(juce::Point<float> p);
    // The popup, the question, the rebuild, its result, then the browser
    // closes. The view may be gone after any modal step: it then touches
    // nothing more.
    void runRebuildCommand();
    int markerSize() const;
    void placeMarker(PresetMapButton& marker, const PresetMapEntry& entry, int size);

    gui::UiPrompts& prompts_;
    std::vector<PresetMapEntry> entries_;
    std::vector<std::unique_ptr<PresetMapButton>> markers_;
    juce::Image background_;
    IPresetSelector* selector_ = nullptr;
    float zoom_ = 1.0f;
    RebuildRunner rebuildRunner_;
};

} // namespace vk::soundmap

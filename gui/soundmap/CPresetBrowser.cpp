/*
 * Coordinates the sound map's views around one current entry. Clicks and command strings end in
 * setCurrentPreset, which loads the patch if needed and then brings map, navigator, list and name
 * field into step. New selections pass through select, which records history; history steps and
 * snapshot recalls bypass it. Zoom requests go through the slider, whose callback rescales the map
 * and keeps the view's centre. The entry pointers in the histories and snapshot slots are borrowed
 * from the map, so the map must exist before the list is wired and must keep its entries in place.
 */
#include "gui/soundmap/CPresetBrowser.h"

#include "gui/images/ArtworkImages.h"
#include "gui/kit/VKTLcdControls.h"

#include <algorithm>
#include <bit>

namespace vk::soundmap {

namespace {

constexpr juce::uint32 kZoomSliderColour = 0xff292b2a;
constexpr juce::uint32 kZoomTextColour = 0xffdce0df;

} // namespace

CPresetBrowser::CPresetBrowser(ISoundMapSupport& adapter, gui::UiPrompts& prompts,
                               const platform::MillisecondClock& clock)
    : adapter_(adapter),
      prompts_(prompts)
{
    setName("Preset Browser");
    // An opaque component must cover its whole area, which paint does with its white fill.
    setOpaque(true);

    list_ = std::make_unique<CPresetListComponent>();
    morpher_ = std::make_unique<CMorpherComponent>(adapter);
    viewport_ = std::make_unique<gui::Viewport>("map viewport");
    addAndMakeVisible(*list_);
    addAndMakeVisible(*morpher_);
    addAndMakeVisible(*viewport_);
    // The viewport takes ownership of the map (the true), so the browser keeps no pointer and
    // finds it again through map().
    viewport_->setViewedComponent(new CPresetMapComponent(adapter, prompts), true);

    selector_ = std::make_unique<CInstSelectorComponent>();
    navigator_ = std::make_unique<CMapNavigator>(clock);
    addAndMakeVisible(*selector_);
    addAndMakeVisible(*navigator_);

    zoomSlider_ = std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    zoomSlider_->setName("zoom slider");
    zoomSlider_->setRange(kMinZoom, kMaxZoom, 0.0);
    zoomSlider_->setTooltip("Map Zoom Factor");
    // Two decimals at most fit the narrow text box: 1.5 shows as 1.50. The box is read-only, so
    // this text is never parsed back from typing.
    zoomSlider_->textFromValueFunction = [](double v) { return juce::String::formatted("%1.2f", v); };
    zoomSlider_->setTextBoxStyle(juce::Slider::TextBoxRight, true, 32, 20);
    zoomSlider_->setColour(juce::Slider::backgroundColourId, juce::Colour(kZoomSliderColour));
    zoomSlider_->setColour(juce::Slider::textBoxTextColourId, juce::Colour(kZoomTextColour));
    zoomSlider_->setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(kZoomSliderColour));
    zoomSlider_->addListener(this);
    addAndMakeVisible(*zoomSlider_);

    bar_ = std::make_unique<CPresetBrowserBar>();
    addAndMakeVisible(*bar_);
    const juce::Colour none(0x00000000);
    for (size_t i = 0; i < kZoomButtons.size(); ++i) {
        auto b = std::make_unique<juce::ImageButton>(
            juce::String(kZoomButtons[i].command.data(), kZoomButtons[i].command.size()));
        const juce::Image normal = artwork::getImage(kZoomButtons[i].normalImage);
        b->setImages(false, true, true, normal, 1.0f, none, normal, kHoverOpacity, juce::Colour(kHoverOverlayColour),
                     artwork::getImage(kZoomButtons[i].pressedImage), 1.0f, none);
        b->addListener(this);
        addAndMakeVisible(*b);
        zoomButtons_[i] = std::move(b);
    }

    navigator_->setViewport(viewport_.get());
    selector_->addChangeListener(this);
    bar_->addActionListener(this);
    morpher_->addActionListener(this);

    // The list shows the map's own entries, so its source is set only once the map exists. Both
    // then report selections to this browser.
    if (CPresetMapComponent* m = map()) {
        m->setSelector(this);
        list_->setSource(m->entrySource());
        list_->updateRows();
    }
    list_->setSelector(this);
    // The list gets the address of the slot array, not a copy, so a later store needs only a
    // repaint of the table.
    list_->setSnapshots(&snapshots_);

    // The map's zoom follows when the notification arrives.
    zoomSlider_->setValue(1.0, juce::sendNotificationAsync);

    viewport_->setVisible(true);
    list_->setVisible(false);
    morpher_->setVisible(false);
    setSize(kWidth, kHeight);
}

CPresetBrowser::~CPresetBrowser()
{
    // The navigator goes first, while the viewport it was attached to is still alive. The selector
    // pointers and listeners are then cleared before the members are destroyed, so no child can
    // call back into a half-destroyed browser.
    navigator_.reset();
    if (CPresetMapComponent* m = map())
        m->setSelector(nullptr);
    list_->setSelector(nullptr);
    morpher_->removeActionListener(this);
    bar_->removeActionListener(this);
    selector_->removeChangeListener(this);
    zoomSlider_->removeListener(this);
    for (auto& b : zoomButtons_)
        b->removeListener(this);
}

CPresetMapComponent* CPresetBrowser::map() const
{
    // The cast gives null when the viewport holds no content or something other than the map, so
    // callers test the result.
    return viewport_ != nullptr ? dynamic_cast<CPresetMapComponent*>(viewport_->getViewedComponent()) : nullptr;
}

void CPresetBrowser::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}

void CPresetBrowser::resized()
{
    // The bar takes the top 30 pixels and the three views share one square below it, as only one
    // shows at a time. The right column is stacked without gaps: the navigator ends at 30 + 128 =
    // 158, the slider at 158 + 24 = 182, the zoom buttons at 182 + 23 = 205, where the selector
    // starts.
    bar_->setBounds(0, 0, 640, 30);
    for (juce::Component* view :
         {static_cast<juce::Component*>(list_.get()), static_cast<juce::Component*>(morpher_.get()),
          static_cast<juce::Component*>(viewport_.get())})
        view->setBounds(0, 30, 512, 512);
    navigator_->setBounds(512, 30, 128, 128);
    zoomSlider_->setBounds(512, 158, 128, 24);
    for (size_t i = 0; i < zoomButtons_.size(); ++i)
        zoomButtons_[i]->setBounds(512 + 32 * static_cast<int>(i), 182, kZoomButtonWidth, kZoomButtonHeight);
    selector_->setBounds(512, 205, 128, 336);
}

// ---- Selection -----------------------------------------------------------------------

void CPresetBrowser::select(PresetMapEntry* entry, bool alreadyLoaded)
{
    // Selecting the current entry again must not add a history step or clear the forward history.
    // This also ends the callback that the list makes when setCurrentPreset selects its row.
    if (entry == current_)
        return;
    if (current_ != nullptr)
        back_.push_back(current_);
    // A new choice starts a new branch, so the steps forward from the old place no longer apply.
    // With back A, current B and forward C, selecting D leaves back A B and forward empty.
    forward_.clear();
    refreshHistoryButtons();
    setCurrentPreset(entry, alreadyLoaded);
}

void CPresetBrowser::selectPreset(PresetMapEntry* entry)
{
    select(entry, false);
}

void CPresetBrowser::selectLoadedPreset(PresetMapEntry* entry)
{
    select(entry, true);
}

void CPresetBrowser::selectPresetById(int64_t id)
{
    CPresetMapComponent* m = map();
    if (m == nullptr)
        return;
    // Iterates by reference because the address of the entry is kept in the browsing state; a copy
    // would dangle after the loop.
    for (PresetMapEntry& e : m->entries())
        if (e.id == id) {
            selectLoadedPreset(&e);
            return;
        }
}

void CPresetBrowser::setCurrentPreset(PresetMapEntry* entry, bool alreadyLoaded)
{
    // Loading a patch or selecting a row can lead back here. The flag makes such a nested call
    // return before it loads or changes anything.
    if (selecting_ != 0)
        return;
    selecting_ = 1;
    if (!alreadyLoaded && entry != nullptr)
        adapter_.loadPreset(entry->id);
    // Set before the adapter and the views are told, so that whatever they ask for through
    // current() is already the new entry.
    current_ = entry;
    adapter_.presetSelected();
    if (CPresetMapComponent* m = map()) {
        const PresetMapEntry* const only[] = {entry};
        m->highlightMarkers(only, 1);
        // A line drawn on the map belongs to the earlier state, so it is taken away when the
        // current entry changes.
        if (m->isShowingLine()) {
            m->hideLine();
            m->repaint();
        }
    }
    navigator_->showCurrentPreset(entry);
    // The list's current entry first, so that its own selection callback
    // finds the entry current and selects nothing again.
    list_->setCurrent(entry);
    // A negative row means that the list has no row for the entry, so the table's selection is
    // left alone.
    if (const int row = list_->rowOf(entry); row >= 0) {
        list_->getTable().selectRow(row, false, true); // scrolls to it
    }
    const juce::String name = entry != nullptr
                                  ? juce::String::fromUTF8(entry->name, static_cast<int>(entry->nameText().size()))
                                  : juce::String();
    // A null entry ends here with an empty name, which clears the field.
    gui::setTextShowingStart(bar_->nameField(), name, false);
    --selecting_;
}

void CPresetBrowser::revealCurrent()
{
    CPresetMapComponent* m = map();
    // Without a current entry or a marker for it there is nothing to scroll to, and the view stays
    // put.
    const PresetMapButton* marker = m != nullptr ? m->markerOf(current_) : nullptr;
    if (marker == nullptr)
        return;
    const juce::Rectangle<int> area = viewport_->getViewArea();
    const juce::Rectangle<int> shown = marker->getBounds();
    if (area.contains(shown))
        return;
    // Puts the centre in the middle of the visible span, then holds the view within the map. For
    // centre 900, visible 512 and size 1024, 900 - 256 = 644 is cut to 512. The inner max keeps
    // the upper bound from falling below 0 when the map is smaller than the view, as std::clamp
    // needs ordered bounds.
    const auto centred = [](int centre, int visible, int size) {
        return std::clamp(centre - visible / 2, 0, std::max(0, size - visible));
    };
    viewport_->setViewPosition(centred(shown.getCentreX(), area.getWidth(), m->getWidth()),
                               centred(shown.getCentreY(), area.getHeight(), m->getHeight()));
}

// ---- Snapshots ----------------------------------------------------------------------

void CPresetBrowser::storeSnapshot(int slot)
{
    // An empty slot is marked by null, so storing without a current entry is refused.
    if (current_ == nullptr || slot < 0 || slot >= kSnapshotSlotCount)
        return;
    snapshots_[static_cast<size_t>(slot)] = current_;
    // The first store uncovers the slot's recall button in the bar; later stores leave it visible.
    // The morph pad also captures the sound as it is now.
    bar_->showSnapshotRecall(kSnapshotSlots[static_cast<size_t>(slot)].recall);
    morpher_->setSnapshot(current_, slot);
    list_->getTable().repaint();
}

void CPresetBrowser::recallSnapshot(int slot)
{
    if (slot < 0 || slot >= kSnapshotSlotCount)
        return;
    // Calls setCurrentPreset directly, not select, so the histories stay as they are. Recalling
    // the current entry therefore loads it again, where select would return at once.
    if (PresetMapEntry* entry = snapshots_[static_cast<size_t>(slot)])
        setCurrentPreset(entry, false);
    else
        storeSnapshot(slot);
}

// ---- Commands -----------------------------------------------------------------------

void CPresetBrowser::showView(juce::Component& view)
{
    // Exactly one view ends up visible, provided the argument is one of these three; another
    // component would hide them all.
    viewport_->setVisible(&view == viewport_.get());
    list_->setVisible(&view == list_.get());
    morpher_->setVisible(&view == morpher_.get());
}

void CPresetBrowser::zoomBy(double value)
{
    // The slider holds the value to its range, so zooming out from 1.0 asks for 0.0 and gets 0.5.
    // The synchronous notification means that the map has its new zoom when this returns.
    zoomSlider_->setValue(value, juce::sendNotificationSync);
}

void CPresetBrowser::refreshHistoryButtons()
{
    bar_->setCommandEnabled(command::kBack, !back_.empty());
    bar_->setCommandEnabled(command::kForward, !forward_.empty());
}

void CPresetBrowser::actionListenerCallback(const juce::String& message)
{
    // The string view below points into this string, which must therefore live to the end of the
    // method.
    const std::string text = message.toStdString();
    const std::string_view c = text;
    // One step through the history: the current entry onto the other side.
    const auto travel = [this](std::vector<PresetMapEntry*>& from, std::vector<PresetMapEntry*>& to) {
        if (from.empty())
            return;
        // With back A B and current C, a step back puts C on the forward side, takes B off the
        // back side and makes it current, leaving back A and forward C. Both lists act as stacks
        // with the nearest entry last.
        if (current_ != nullptr)
            to.push_back(current_);
        PresetMapEntry* entry = from.back();
        from.pop_back();
        setCurrentPreset(entry, false);
    };
    if (c == command::kBack) {
        travel(back_, forward_);
    } else if (c == command::kForward) {
        travel(forward_, back_);
    } else if (c == command::kZoomIn) {
        zoomBy(zoomSlider_->getValue() + 1.0);
    } else if (c == command::kZoomOut) {
        zoomBy(zoomSlider_->getValue() - 1.0);
    } else if (c == command::kZoomActual) {
        zoomBy(1.0);
    } else if (c == command::kZoomFit) {
        zoomBy(0.5);
    } else if (c == command::kShowMap) {
        showView(*viewport_);
    } else if (c == command::kShowList) {
        showView(*list_);
    } else if (c == command::kShowMorpher) {
        // Counts filled slots, not distinct patches, so one patch stored in two slots is enough to
        // enter the morpher.
        const int filled = static_cast<int>(
            std::count_if(snapshots_.begin(), snapshots_.end(), [](const PresetMapEntry* e) { return e != nullptr; }));
        if (filled < 2)
            prompts_.showAlert(juce::MessageBoxIconType::NoIcon, kNotEnoughTitle, kNotEnoughText, "OK");
        else
            showView(*morpher_);
    } else if (const int recall = recallSlotOf(c); recall >= 0) {
        recallSnapshot(recall);
    } else if (const int store = storeSlotOf(c); store >= 0) {
        storeSnapshot(store);
    }
    refreshHistoryButtons();
}

void CPresetBrowser::buttonClicked(juce::Button* button)
{
    for (size_t i = 0; i < zoomButtons_.size(); ++i)
        if (zoomButtons_[i].get() == button) {
            const std::string_view c = kZoomButtons[i].command;
            // Called directly, so a zoom button acts within the click, while the bar's commands
            // arrive later as posted messages.
            actionListenerCallback(juce::String(c.data(), c.size()));
            return;
        }
}

void CPresetBrowser::sliderValueChanged(juce::Slider* slider)
{
    CPresetMapComponent* m = map();
    if (slider != zoomSlider_.get() || m == nullptr)
        return;
    // The start's asynchronous 1.0 finds the map at that zoom already: the
    // view stays where the window's opening put it.
    if (static_cast<float>(zoomSlider_->getValue()) == m->getZoom())
        return;
    const juce::Rectangle<int> area = viewport_->getViewArea();
    // The centre of the view is kept as a fraction of the map, so the old size must be read before
    // setZoom changes it.
    const int oldSize = static_cast<int>(m->getZoom() * static_cast<float>(kMapSize));
    const float cx
        = (0.5f * static_cast<float>(area.getWidth()) + static_cast<float>(area.getX())) / static_cast<float>(oldSize);
    const float cy
        = (0.5f * static_cast<float>(area.getHeight()) + static_cast<float>(area.getY())) / static_cast<float>(oldSize);
    m->setZoom(static_cast<float>(zoomSlider_->getValue()));
    const int newSize = static_cast<int>(m->getZoom() * static_cast<float>(kMapSize));
    // If the map grows from 1024 to 2048 with a 512 wide view at x 128, cx is (256 + 128) / 1024 =
    // 0.375, and the new x is 768 - 256 = 512, within the limit of 1536. For a map smaller than
    // 512 the limit is negative, and the outer max then gives 0.
    const int limit = newSize - 512;
    const int x
        = std::max(0, std::min(limit, static_cast<int>(static_cast<float>(newSize) * cx) - area.getWidth() / 2));
    const int y
        = std::max(0, std::min(limit, static_cast<int>(static_cast<float>(newSize) * cy) - area.getHeight() / 2));
    viewport_->setViewPosition(x, y);
}

void CPresetBrowser::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != selector_.get())
        return;
    // Map and list get the same mask even while one is hidden, so switching views shows the same
    // choice of types. The rows are rebuilt only after the list has its mask.
    const std::uint32_t mask = selector_->getMask();
    if (CPresetMapComponent* m = map())
        m->setTypeMask(static_cast<int>(mask));
    list_->setMask(mask);
    list_->updateRows();
}

void CPresetBrowser::closeBrowser()
{
    adapter_.closeBrowser();
}

// ---- The window ------------------------------------------------------------------------

CPresetBrowserWindow::CPresetBrowserWindow(ISoundMapSupport& adapter, gui::UiPrompts& prompts,
                                           const platform::MillisecondClock& clock)
    : juce::DocumentWindow(kTitle, juce::Colours::white, juce::DocumentWindow::closeButton, false),
      browser_(new CPresetBrowser(adapter, prompts, clock))
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    // The window takes ownership of the browser and fits itself to the size that the browser's
    // constructor set.
    setContentOwned(browser_, true);
}

CPresetBrowserWindow::~CPresetBrowserWindow()
{
    // Deletes the browser while the window is still whole. The raw browser_ pointer is invalid
    // from here on.
    clearContentComponent();
}

void CPresetBrowserWindow::closeButtonPressed()
{
    // The browser survives, so its history, snapshots and zoom are there when the window is shown
    // again.
    setVisible(false);
}

} // namespace vk::soundmap

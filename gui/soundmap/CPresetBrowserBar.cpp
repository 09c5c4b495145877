/*
 * Builds the browser's top bar from the layout table and translates clicks into command strings.
 * Buttons are stored in table order, so a row index leads from a clicked button to its command and
 * from a command back to its button. The bar decides nothing itself: the browser receives the
 * messages, then sets enabled states, recall buttons and the name.
 */
#include "gui/soundmap/CPresetBrowserBar.h"

#include "gui/images/ArtworkImages.h"

namespace vk::soundmap {

CPresetBrowserBar::CPresetBrowserBar()
    : background_(artwork::getImage(kBarBackgroundImage))
{
    const juce::Colour none(0x00000000);
    for (size_t i = 0; i < kBarButtons.size(); ++i) {
        const BarButton& placed = kBarButtons[i];
        auto b = std::make_unique<juce::ImageButton>(juce::String(placed.name.data(), placed.name.size()));
        const juce::Image normal = artwork::getImage(placed.normalImage);
        // The third argument keeps the image's proportions, so only rows marked as stretched are
        // distorted to fill their bounds. The normal image also serves for hovering, with its own
        // opacity and overlay.
        b->setImages(false, true, !placed.stretched, normal, 1.0f, none, normal, kHoverOpacity,
                     juce::Colour(kHoverOverlayColour), artwork::getImage(placed.pressedImage), 1.0f,
                     placed.kind == BarButtonKind::View ? juce::Colour(kViewPressedOverlayColour) : none);
        b->setTooltip(juce::String(placed.tooltip.data(), placed.tooltip.size()));
        b->setBounds(placed.bounds.x, placed.bounds.y, placed.bounds.width, placed.bounds.height);
        b->addListener(this);
        // Both histories start empty, so these buttons stay disabled until the browser reports an
        // entry to go to.
        if (placed.kind == BarButtonKind::History)
            b->setEnabled(false);
        // Recall buttons are added hidden, and showSnapshotRecall reveals them one by one.
        if (placed.kind == BarButtonKind::Recall)
            addChildComponent(*b);
        else
            addAndMakeVisible(*b);
        buttons_[i] = std::move(b);
        // The name field sits between the history buttons and the view
        // switches in the children's order.
        if (placed.kind == BarButtonKind::History && placed.command == command::kForward) {
            nameField_
                = std::make_unique<juce::TextEditor>(juce::String(kBarNameFieldName.data(), kBarNameFieldName.size()));
            juce::TextEditor& field = *nameField_;
            field.setMultiLine(false);
            // The field only displays the name: it takes no typing, caret or popup menu, and its
            // transparent background lets the bar's artwork through.
            field.setReadOnly(true);
            field.setScrollbarsShown(false);
            field.setCaretVisible(false);
            field.setPopupMenuEnabled(false);
            field.setColour(juce::TextEditor::textColourId, juce::Colour(kBarNameTextColour));
            field.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffff));
            field.setColour(juce::TextEditor::shadowColourId, none);
            field.setTooltip(juce::String(kBarNameFieldTooltip.data(), kBarNameFieldTooltip.size()));
            // The false suppresses the change notification for this starting text.
            field.setText(kBarNameFieldStartText, false);
            field.setBounds(kBarNameField.x, kBarNameField.y, kBarNameField.width, kBarNameField.height);
            addAndMakeVisible(field);
        }
    }
    setSize(kBarWidth, kBarHeight);
}

CPresetBrowserBar::~CPresetBrowserBar()
{
    for (auto& b : buttons_)
        b->removeListener(this);
}

// Matches on the kind as well, because a slot's store and recall buttons answer to the same
// command string and the text alone would be ambiguous.
juce::ImageButton* CPresetBrowserBar::buttonFor(std::string_view command, BarButtonKind kind)
{
    for (size_t i = 0; i < kBarButtons.size(); ++i)
        if (kBarButtons[i].command == command && kBarButtons[i].kind == kind)
            return buttons_[i].get();
    return nullptr;
}

void CPresetBrowserBar::setCommandEnabled(std::string_view command, bool enabled)
{
    // Recall is left out, so a snapshot command reaches the store button. The search stops at the
    // first match.
    for (BarButtonKind kind : {BarButtonKind::History, BarButtonKind::View, BarButtonKind::Store})
        if (juce::ImageButton* b = buttonFor(command, kind)) {
            b->setEnabled(enabled);
            return;
        }
}

void CPresetBrowserBar::showSnapshotRecall(std::string_view recallCommand)
{
    if (juce::ImageButton* b = buttonFor(recallCommand, BarButtonKind::Recall))
        b->setVisible(true);
}

void CPresetBrowserBar::paint(juce::Graphics& g)
{
    // The grey remains visible if the artwork could not be loaded.
    g.fillAll(juce::Colour(kBarGreyColour));
    if (background_.isValid())
        g.drawImage(background_,
                    juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(kBarWidth), static_cast<float>(kBarHeight)));
}

void CPresetBrowserBar::buttonClicked(juce::Button* button)
{
    for (size_t i = 0; i < kBarButtons.size(); ++i) {
        if (buttons_[i].get() != button)
            continue;
        const BarButton& placed = kBarButtons[i];
        // Shift is read when the click is handled, and a row without a shift command sends its
        // normal one. A plain click on a slot never stored sends the recall command, which the
        // browser answers by storing.
        const bool shift = juce::ModifierKeys::getCurrentModifiers().isShiftDown();
        const std::string_view command = shift && !placed.shiftCommand.empty() ? placed.shiftCommand : placed.command;
        sendActionMessage(juce::String(command.data(), command.size()));
        return;
    }
}

} // namespace vk::soundmap

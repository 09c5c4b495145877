/*
 * Draws the about panel: a tinted image, scrolling credits, a close button and two toggles for the
 * popup preferences. Showing the panel shows the credits too, which starts their timer. Each tick
 * turns the time passed into an offset within a picture that resized() has drawn beforehand, and
 * paint() copies the rows from there. The close button writes 0 to the visibility parameter, while
 * the toggles store their state as text through the GUI interface.
 */
#include "gui/editor/VektariAboutPanel.h"

#include "gui/images/ArtworkImages.h"
#include "gui/layout/AboutPanelLayout.h"
#include "gui/layout/Palette.h"
#include "gui/kit/EditorPreferences.h"
#include "gui/kit/ParameterAttachment.h"

#include "plugin/parameters/ParameterIndex.h"

namespace vk::gui {

namespace {

constexpr float kLineHeight = 12.0f;
constexpr float kBackgroundAlpha = 0.9f;

// The preferences hold these texts, and the comparison is exact: a stored value other than "yes"
// reads as off.
const juce::String kYes = "yes";
const juce::String kNo = "no";

void place(juce::Component& child, const Bounds& b)
{
    child.setBounds(b.x, b.y, b.width, b.height);
}

juce::Colour grey()
{
    return juce::Colour(palette::greyColour);
}

// The credits: a heading, its lines (each a tab and a name), a blank line.
struct CreditGroup {
    const char* heading;
    // An initializer_list does not own its elements. These stay alive because the static table
    // below is brace-initialised, which ties their arrays to its lifetime.
    std::initializer_list<const char*> names;
};

const CreditGroup kCredits[] = {
    {"Developers : \n",
     {"Synthesis kernel and voices", "Oscillators and band-limited steps", "Ladder filter and effects",
      "Parameter table and mappers", "MIDI learn and control maps", "Preset library and projects",
      "Editor and widget kit", "Display pages", "Sound Map and morphing"}},
    {"Graphics : \n", {"Front panel and controls, drawn in code", "Display pages and Sound Map art"}},
    {"Sound Designers : \n",
     {"Basses", "Leads", "Pads and strings", "Keys and organs", "Brass", "Sequences and arpeggios",
      "Effects and atmospheres", "Drums and percussion", "Splits and layers"}},
    {"Manual : \n", {"Getting started", "The front panel", "Presets and projects", "MIDI learn", "The Sound Map"}},
    {"Very Special Thanks to :\n", {"The Morvane workshop"}},
    {"Special Thanks to :\n", {"Everyone who played the early builds", "Our families and friends"}},
};

} // namespace

// ---- CImageButton ----------------------------------------------------------------

CImageButton::CImageButton()
    : juce::DrawableButton("CImageButton", juce::DrawableButton::ImageRaw)
{
    // Both backgrounds are clear, so the on state shows through its image alone and not through a
    // filled box.
    setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

void CImageButton::setImages(const juce::Image& offImage, const juce::Image& onImage)
{
    offImage_.setImage(offImage);
    offImage_.setOverlayColour(grey());
    onImage_.setImage(onImage);
    onImage_.setOverlayColour(grey());
    // The button takes copies of the drawables, so images and tints must be set before this call.
    // The null states fall back to the plain off and on images.
    juce::DrawableButton::setImages(&offImage_, nullptr, nullptr, nullptr, &onImage_, nullptr, nullptr, nullptr);
    setSize(juce::jmax(offImage.getWidth(), onImage.getWidth()), juce::jmax(offImage.getHeight(), onImage.getHeight()));
}

// ---- CScrollableText -----------------------------------------------------------------

CScrollableText::CScrollableText(MVGuiInterface* gui, juce::StringArray lines)
    : gui_(gui),
      lines_(std::move(lines))
{
    setInterceptsMouseClicks(false, false);
}

void CScrollableText::setVisible(bool shouldBeVisible)
{
    juce::Component::setVisible(shouldBeVisible);
    if (shouldBeVisible) {
        startTimer(kTimerMs);
        // The start lies in the future by the pause, and timerCallback does nothing until then, so
        // the text first stands still.
        startTime_ = gui_->getMillisecondClock().milliseconds() + kStartPauseMs;
        // The picture begins with a blank stretch as tall as the view; skipping it puts the first
        // line at the top at once.
        scrollOffset_ = getHeight();
    } else {
        stopTimer();
    }
}

void CScrollableText::resized()
{
    juce::AttributedString text;
    text.setJustification(juce::Justification::topLeft);
    for (const juce::String& line : lines_)
        // The fonts have no tab glyph.
        text.append(line.replace("\t", "    "), juce::Font(kLineHeight), grey());
    // Keeps the layout width at one or more while the component has no size yet.
    layout_.createLayout(text, static_cast<float>(juce::jmax(1, getWidth())));
    textHeight_ = 0;
    for (int i = 0; i < layout_.getNumLines(); ++i)
        textHeight_
            = juce::jmax(textHeight_, static_cast<int>(std::ceil(layout_.getLine(i).getLineBoundsY().getEnd())));
    scrollOffset_ = 0;
    // One round is a blank view followed by the whole text: a view of 100 and a text of 300 give
    // 400.
    cycleHeight_ = getHeight() + textHeight_;
    renderText();
}

void CScrollableText::renderText()
{
    int width = 1;
    for (int i = 0; i < layout_.getNumLines(); ++i)
        width = juce::jmax(width, static_cast<int>(std::ceil(layout_.getLine(i).getLineBoundsX().getEnd())));
    // Neither side may be zero, or there would be no valid image to draw into.
    rendered_ = juce::Image(juce::Image::ARGB, width, juce::jmax(1, cycleHeight_), true);
    juce::Graphics g(rendered_);
    // Starts one view height down, so that after a wrap the text rises from the bottom edge.
    layout_.draw(g, juce::Rectangle<float>(0.0f, static_cast<float>(getHeight()), static_cast<float>(width),
                                           static_cast<float>(textHeight_)));
}

void CScrollableText::timerCallback()
{
    const int64_t now = gui_->getMillisecondClock().milliseconds();
    if (now <= startTime_)
        return;
    // Worked out from the clock and not added up tick by tick, so late or lost ticks do not slow
    // the scroll.
    int64_t offset = getHeight() + (now - startTime_) / kMsPerPixel;
    // With a view of 100 and a round of 400 the offset climbs from 100 to 400, where no rows are
    // left, and 401 becomes 1. The second test avoids a division by zero.
    if (offset > cycleHeight_ && cycleHeight_ > 0)
        offset %= cycleHeight_;
    scrollOffset_ = static_cast<int>(offset);
    repaint();
}

void CScrollableText::paint(juce::Graphics& g)
{
    if (!rendered_.isValid())
        return;
    // Near the end fewer rows remain than the view holds: at offset 350 of 400 only 50 are copied,
    // unscaled.
    const int rows = juce::jmin(getHeight(), rendered_.getHeight() - scrollOffset_);
    if (rows <= 0)
        return;
    g.drawImage(rendered_, 0, 0, rendered_.getWidth(), rows, 0, scrollOffset_, rendered_.getWidth(), rows);
}

// ---- VektariAboutPanel ------------------------------------------------------------------

juce::StringArray VektariAboutPanel::creditLines()
{
    juce::StringArray lines;
    // The entries are appended end to end and bring their own line breaks; this one has none, so
    // the next continues its line.
    lines.add(juce::String("Vektari-QX2") + " " + "2.5.3" + " " + "v35528P" + " 64-bit ");
    lines.add(juce::String("Jul 18 2012") + " " + "00:46:14" + "\n");
    lines.add(" \n");
    bool first = true;
    for (const CreditGroup& group : kCredits) {
        if (!first)
            lines.add("\n");
        first = false;
        lines.add(group.heading);
        for (const char* name : group.names)
            lines.add(juce::String("\t") + name + "\n");
    }
    return lines;
}

VektariAboutPanel::VektariAboutPanel(MVGuiInterface* gui)
    : guiInterface(gui),
      visibility_(gui, vk::plugin::GuiParamAboutVisible)
{
    setName("aboutPanel");
    setImage(vk::artwork::getImage("aboutMask.png"));
    credits_ = std::make_unique<CScrollableText>(gui, creditLines());
    place(*credits_, kAboutCreditsBounds);
    // Added hidden, so the timer starts only when the panel's setVisible reaches the credits.
    addChildComponent(*credits_);

    const juce::Image close = vk::artwork::getImage("aboutClose.png");
    closeButton_ = std::make_unique<juce::ImageButton>("close");
    closeButton_->setImages(true, true, true, close, 1.0f, grey(), close, 1.0f, grey().brighter(0.4f), close, 1.0f,
                            grey().brighter(0.2f));
    // Must follow setImages, whose first argument resizes the button to its image.
    place(*closeButton_, kAboutCloseBounds);
    closeButton_->getProperties().set(kIdProperty, CloseButtonId);

    const juce::Image off = vk::artwork::getImage("aboutToggleOff.png");
    const juce::Image on = vk::artwork::getImage("aboutToggleOn.png");
    popupOnOverToggle_ = std::make_unique<CImageButton>();
    popupOnOverToggle_->setImages(off, on);
    place(*popupOnOverToggle_, kAboutHoverToggle.bounds);
    popupOnOverToggle_->getProperties().set(kIdProperty, HoverToggleId);
    popupOnClickToggle_ = std::make_unique<CImageButton>();
    popupOnClickToggle_->setImages(off, on);
    place(*popupOnClickToggle_, kAboutClickToggle.bounds);
    popupOnClickToggle_->getProperties().set(kIdProperty, ClickToggleId);

    // The casts give the list one element type, since the buttons are of different classes.
    for (juce::Button* button :
         {static_cast<juce::Button*>(closeButton_.get()), static_cast<juce::Button*>(popupOnOverToggle_.get()),
          static_cast<juce::Button*>(popupOnClickToggle_.get())}) {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    // A missing preference reads "yes".
    popupOnOverToggle_->setToggleState(gui->getPreferenceString(preferenceKeys::kShowPopupOnOver, kYes) == kYes,
                                       juce::dontSendNotification);
    popupOnClickToggle_->setToggleState(gui->getPreferenceString(preferenceKeys::kShowPopupOnClick, kYes) == kYes,
                                        juce::dontSendNotification);
}

VektariAboutPanel::~VektariAboutPanel()
{
    closeButton_->removeListener(this);
    popupOnOverToggle_->removeListener(this);
    popupOnClickToggle_->removeListener(this);
}

void VektariAboutPanel::setVisible(bool shouldBeVisible)
{
    MVPanel::setVisible(shouldBeVisible);
    // Hiding a parent does not call setVisible on its children, so without this the credits' timer
    // would never start or stop.
    credits_->setVisible(shouldBeVisible);
}

void VektariAboutPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(palette::darkColour).withAlpha(kBackgroundAlpha));
    if (image.isValid()) {
        g.setColour(grey());
        // The last argument uses the image as a mask: its alpha is filled with the colour set just
        // before.
        g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, true);
    }
}

void VektariAboutPanel::flipPreference(CImageButton& toggle, const juce::String& key)
{
    // The click does not change the toggle by itself, so the new state is worked out here. It is
    // set without notification, as a notice would come back as another click.
    const bool on = !toggle.getToggleState();
    guiInterface->setPreferenceString(key, on ? kYes : kNo);
    toggle.setToggleState(on, juce::dontSendNotification);
}

void VektariAboutPanel::buttonClicked(juce::Button* button)
{
    // A button without the property reads as -1.
    switch (static_cast<int>(button->getProperties().getWithDefault(kIdProperty, -1))) {
    case CloseButtonId:
        visibility_.setValue(0.0f);
        break;
    case HoverToggleId:
        flipPreference(*popupOnOverToggle_, preferenceKeys::kShowPopupOnOver);
        break;
    case ClickToggleId:
        flipPreference(*popupOnClickToggle_, preferenceKeys::kShowPopupOnClick);
        break;
    default:
        break;
    }
}

} // namespace vk::gui

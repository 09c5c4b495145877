/*
 * Shows which controller the parameter has and turns clicks on the labels, buttons and toggle into
 * calls on the control manager. The children exist only once buildFromResources has run, so
 * resized and refresh return early until then. Assignment edits end in refresh, which reads the
 * control map again instead of relying on what was just sent. While the window is visible, a timer
 * repeats this, so changes made elsewhere appear too.
 */
#include "gui/kit/MidiLearnWindow.h"

#include "gui/layout/LearnWindowLayout.h"
#include "gui/kit/ImageArt.h"
#include "gui/kit/MVSlider.h"

#include "plugin/midi/ControlManager.h"
#include "plugin/midi/ControlMap.h"

namespace vk::gui {

namespace {

using namespace vk::plugin;

constexpr int kMargin = 15; // between the control and the window
constexpr int kMenuNoneId = 1; // "none"; numbers follow from 2
constexpr int kNumberCount = 128;
constexpr int kSevenBits = 0x7f;
constexpr int kFourteenBits = 0x3fff;
// Bits 7 to 13, the part of a 14-bit number that kSevenBits leaves out.
constexpr int kMsbMask = 0x3f80;

std::unique_ptr<juce::Label> makeLabel(const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>(name, text);
    // The label's default border would inset the text within its layout bounds.
    label->setBorderSize({});
    return label;
}

void place(juce::Component& child, LearnWindowItem item)
{
    const Bounds& b = learnWindowBounds(item);
    child.setBounds(b.x, b.y, b.width, b.height);
}

std::unique_ptr<juce::DrawableButton> makeImageButton(const juce::String& name, const juce::Image& twoStates)
{
    auto button = std::make_unique<juce::DrawableButton>(name, juce::DrawableButton::ImageRaw);
    const auto [upper, lower] = splitTwoStateImage(twoStates);
    juce::DrawableImage normal, down;
    normal.setImage(upper);
    down.setImage(lower);
    // The button keeps copies of the drawables, so the locals may go out of scope. Without an
    // image for hovering it shows the normal one.
    button->setImages(&normal, nullptr, &down);
    return button;
}

} // namespace

MidiLearnWindow::MidiLearnWindow(MVGuiInterface* gui, EditorEnvironment& environment)
    : gui_(gui),
      environment_(environment)
{
    setSize(kWidth, kHeight);
}

MidiLearnWindow::~MidiLearnWindow()
{
    stopTimer();
    // The labels are null if buildFromResources never ran.
    for (juce::Label* label : {ccLabel_.get(), msbLabel_.get(), lsbLabel_.get()})
        if (label != nullptr)
            label->removeMouseListener(this);
}

void MidiLearnWindow::setSliderIds(int minimumId, int maximumId)
{
    // To be called before buildFromResources, which binds the faders to these ids.
    minimumId_ = minimumId;
    maximumId_ = maximumId;
}

void MidiLearnWindow::buildFromResources(MidiLearnGuiResourcesGetter* resources)
{
    // main_ doubles as the "already built" mark, so a second call does nothing.
    if (resources == nullptr || main_ != nullptr)
        return;
    lookAndFeel_ = resources->getLookAndFeel();
    background_ = resources->getBackgroundImage();
    track_ = resources->getSliderTrackImage();
    if (lookAndFeel_ != nullptr)
        setLookAndFeel(lookAndFeel_);

    main_ = std::make_unique<juce::Component>("main_component");
    main_->setSize(kWidth, kHeight);
    captionLabel_ = makeLabel("learn_static_label", "Learning:");
    parameterLabel_ = makeLabel("parameter", {});
    main_->addAndMakeVisible(*captionLabel_);
    main_->addAndMakeVisible(*parameterLabel_);
    assignedLabel_ = makeLabel("assigned", "ASSIGNED");
    unassignedLabel_ = makeLabel("unassigned", "UNASSIGNED");
    // Both start hidden; refresh shows exactly one of them, by the sign of the controller number.
    main_->addChildComponent(*assignedLabel_);
    main_->addChildComponent(*unassignedLabel_);

    clearButton_ = makeImageButton("clear_button", resources->getClearButtonImages());
    closeButton_ = makeImageButton("close_button", resources->getCloseButtonImages());
    main_->addAndMakeVisible(*clearButton_);
    main_->addAndMakeVisible(*closeButton_);
    clearButton_->addListener(this);
    closeButton_->addListener(this);

    // One image holds both thumbs: the first half for the minimum fader, the second for the
    // maximum.
    const auto [minimumThumb, maximumThumb] = splitTwoStateImage(resources->getSliderThumbImages());
    minimumSlider_ = std::make_unique<MVBSlider>(gui_, minimumId_, minimumThumb);
    maximumSlider_ = std::make_unique<MVBSlider>(gui_, maximumId_, maximumThumb);
    for (MVBSlider* slider : {minimumSlider_.get(), maximumSlider_.get()}) {
        slider->assignable = false; // a press moves it, also while learning
        main_->addAndMakeVisible(*slider);
    }
    minimumLabel_ = makeLabel("min_label", "Min");
    maximumLabel_ = makeLabel("max_label", "Max");
    main_->addAndMakeVisible(*minimumLabel_);
    main_->addAndMakeVisible(*maximumLabel_);

    nrpnToggle_ = std::make_unique<juce::ToggleButton>("Uses NRPN");
    nrpnToggle_->setName("Uses NRPN");
    main_->addAndMakeVisible(*nrpnToggle_);
    nrpnToggle_->addListener(this);

    ccLabel_ = makeLabel("cc_check", "None");
    msbLabel_ = makeLabel("nrpn_msb", {});
    lsbLabel_ = makeLabel("nrpn_lsb", {});
    for (juce::Label* label : {ccLabel_.get(), msbLabel_.get(), lsbLabel_.get()}) {
        label->setJustificationType(juce::Justification::centred);
        main_->addChildComponent(*label);
        // Labels report no clicks of their own here, so the window listens to their mouse events
        // and mouseDown tells them apart by eventComponent. False leaves out events from a label's
        // children.
        label->addMouseListener(this, false);
    }

    addAndMakeVisible(*main_);
    setSize(kWidth, kHeight);
    // Called explicitly because the constructor already set this size, and setSize does not call
    // resized when nothing changes.
    resized();
}

void MidiLearnWindow::resized()
{
    // The constructor's setSize gets here before there are children to place.
    if (main_ == nullptr)
        return;
    main_->setBounds(0, 0, kWidth, kHeight);
    place(*captionLabel_, LearnWindowItem::Caption);
    place(*parameterLabel_, LearnWindowItem::Parameter);
    place(*assignedLabel_, LearnWindowItem::Assigned);
    place(*unassignedLabel_, LearnWindowItem::Unassigned);
    place(*minimumLabel_, LearnWindowItem::MinimumLabel);
    place(*maximumLabel_, LearnWindowItem::MaximumLabel);
    place(*minimumSlider_, LearnWindowItem::MinimumFader);
    place(*maximumSlider_, LearnWindowItem::MaximumFader);
    place(*clearButton_, LearnWindowItem::Clear);
    place(*closeButton_, LearnWindowItem::Close);
    place(*nrpnToggle_, LearnWindowItem::NrpnToggle);
    place(*ccLabel_, LearnWindowItem::Controller);
    place(*msbLabel_, LearnWindowItem::NrpnMsb);
    place(*lsbLabel_, LearnWindowItem::NrpnLsb);
}

// ---- Place --------------------------------------------------------------------

void MidiLearnWindow::placeNextTo(juce::Component* control, juce::Component* editor)
{
    if (control == nullptr || editor == nullptr)
        return;
    // The default point is the control's top left corner, converted to the editor's coordinates.
    const juce::Point<int> c = editor->getLocalPoint(control, juce::Point<int>());
    const int cw = control->getWidth();
    const int ew = editor->getWidth();
    // The area to stay in: the editor's parent, else the screen holding the
    // editor, else (no display at all) the editor itself.
    juce::Rectangle<int> area = editor->getLocalBounds();
    if (const juce::Component* parent = editor->getParentComponent())
        area = parent->getLocalBounds();
    else if (const auto* display
             = juce::Desktop::getInstance().getDisplays().getDisplayForRect(editor->getScreenBounds()))
        area = display->userArea;
    const int w = getWidth();
    const int h = getHeight();
    int x = 0;
    // Compares the room on both sides. In an 800 wide editor, a 40 wide control at x 600 has 160
    // to its right and 600 to its left, so a 300 wide window goes to 600 - 300 - 15 = 285. With
    // the control at 100 the right side wins and x is 155, unless the area is too narrow for that.
    if (c.x > ew - cw - c.x)
        x = juce::jmax(0, c.x - w - kMargin); // less room right of the control
    else
        x = juce::jmax(0, juce::jmin(area.getWidth() - w, c.x + cw + kMargin));
    // The outer limit wins: a window taller than the area starts at 0 and runs over the bottom.
    const int y = juce::jmax(0, juce::jmin(c.y, area.getHeight() - h));
    setTopLeftPosition(x, y);
}

// ---- The display ----------------------------------------------------------------

ControlManager* MidiLearnWindow::controlManager() const
{
    // Callers take null as "nothing assigned" when reading and do nothing when writing.
    if (gui_ == nullptr)
        return nullptr;
    MorvaneMidiManagerInterface* midi = gui_->getMidiManager();
    return midi != nullptr ? midi->getControlManager() : nullptr;
}

void MidiLearnWindow::refresh()
{
    if (gui_ == nullptr || main_ == nullptr)
        return;
    // These values stand when there is no manager or no current map, and give the display
    // UNASSIGNED and "None".
    int number = -1;
    int type = ControllerTypeNone;
    if (ControlManager* controls = controlManager()) {
        // Held for the two map reads alone; the label updates and the faders' synchronous
        // notifications below run without it.
        const juce::ScopedLock lock(controlLock());
        if (const ControlMap* map = controls->currentMap) {
            number = map->getControllerNumber(parameter_);
            type = map->getControllerType(parameter_);
        }
    }
    parameterLabel_->setText(gui_->getParameterName(parameter_), juce::dontSendNotification);
    assignedLabel_->setVisible(number >= 0);
    unassignedLabel_->setVisible(number < 0);
    // The editor answers its learn ids from the learn state; each fader
    // writes its value back, as the learn minimum or maximum.
    if (minimumId_ >= 0)
        minimumSlider_->setValue(gui_->getParameter(minimumId_), juce::sendNotificationSync);
    // For both faders, setValue notifies only when the value differs, so a timed refresh with
    // nothing new writes nothing back.
    if (maximumId_ >= 0)
        maximumSlider_->setValue(gui_->getParameter(maximumId_), juce::sendNotificationSync);
    const bool nrpn = type == ControllerTypeNRPN;
    // A notification would reach buttonClicked, which assigns and calls refresh again.
    nrpnToggle_->setToggleState(nrpn, juce::dontSendNotification);
    if (nrpn) {
        // Number 1000 is 7 x 128 + 104, so it shows as 7 in the MSB label and 104 in the LSB
        // label.
        lsbLabel_->setText(juce::String(number & kSevenBits), juce::dontSendNotification);
        msbLabel_->setText(juce::String((number >> 7) & kSevenBits), juce::dontSendNotification);
    } else {
        // A number of 128 or more does not fit the controller list and shows as 0.
        const int shown = number < kNumberCount ? number : 0;
        ccLabel_->setText(number < 0 ? juce::String("None") : juce::String(shown), juce::dontSendNotification);
    }
    ccLabel_->setVisible(!nrpn);
    msbLabel_->setVisible(nrpn);
    lsbLabel_->setVisible(nrpn);
}

// Gives the edit handlers a number they can mask and combine: the map's -1 for an unassigned
// parameter becomes 0, as does a missing manager or map.
int MidiLearnWindow::assignedNumberOrZero() const
{
    if (ControlManager* controls = controlManager()) {
        const juce::ScopedLock lock(controlLock());
        if (const ControlMap* map = controls->currentMap)
            return juce::jmax(0, map->getControllerNumber(parameter_)) & kFourteenBits;
    }
    return 0;
}

void MidiLearnWindow::assign(int type, int number)
{
    if (ControlManager* controls = controlManager())
        controls->assignController(type, number & kFourteenBits, parameter_);
}

int MidiLearnWindow::chooseController(int current)
{
    juce::PopupMenu menu;
    // The menu is not a child of this window, so it does not inherit the look-and-feel.
    menu.setLookAndFeel(lookAndFeel_);
    menu.addItem(kMenuNoneId, "none", true, current == kMenuNone);
    // Number n gets item id n + 2, since 0 means dismissed and 1 is "none". Picking 64 returns 66,
    // and the subtraction below gives 64 again. A current number above 127 ticks no item.
    for (int n = 0; n < kNumberCount; ++n)
        menu.addItem(kMenuNoneId + 1 + n, juce::String(n), true, n == current);
    const int result = environment_.prompts().showMenu(menu, nullptr);
    // 0 (dismissed) gives kMenuDismissed, "none" kMenuNone.
    return result - (kMenuNoneId + 1);
}

// ---- Input --------------------------------------------------------------------------

void MidiLearnWindow::buttonClicked(juce::Button* button)
{
    ControlManager* controls = controlManager();
    if (button == clearButton_.get()) {
        if (controls != nullptr)
            controls->clearAssignment(parameter_);
        refresh();
    } else if (button == closeButton_.get()) {
        // Only hides the window, which stops the timer through visibilityChanged; the children
        // stay for the next showing.
        setVisible(false);
    } else if (button == nrpnToggle_.get()) {
        // The button has already flipped when this is called, so its state is the wanted type. An
        // unassigned parameter becomes assigned here, to number 0.
        assign(nrpnToggle_->getToggleState() ? ControllerTypeNRPN : ControllerTypeCC, assignedNumberOrZero());
        refresh();
    }
}

void MidiLearnWindow::mouseDown(const juce::MouseEvent& e)
{
    const int n = assignedNumberOrZero();
    if (e.eventComponent == ccLabel_.get()) {
        // Dismissing the menu and picking "none" both give a negative result, so neither changes
        // the assignment.
        if (const int c = chooseController(n); c >= 0)
            assign(ControllerTypeCC, c);
    } else if (e.eventComponent == lsbLabel_.get()) {
        // Replaces the low seven bits alone: with 1000 assigned, choosing 5 gives 896 | 5 = 901.
        if (const int c = chooseController(n & kSevenBits); c >= 0)
            assign(ControllerTypeNRPN, (n & kMsbMask) | (c & kSevenBits));
    } else if (e.eventComponent == msbLabel_.get()) {
        // Replaces the high seven bits alone: with 1000 assigned, choosing 2 gives 256 | 104 =
        // 360.
        if (const int c = chooseController((n >> 7) & kSevenBits); c >= 0)
            assign(ControllerTypeNRPN, ((c << 7) & kFourteenBits) | (n & kSevenBits));
    }
    refresh();
}

// ---- Painting and the timer ------------------------------------------------------------

void MidiLearnWindow::paint(juce::Graphics& g)
{
    if (background_.isValid())
        g.drawImageAt(background_, 0, 0);
    // Takes the labels' text colour, so the title drawn here matches the label components.
    g.setColour(findColour(juce::Label::textColourId));
    g.setFont(juce::Font());
    const Bounds& title = kLearnTitleBounds;
    g.drawText("MIDI Control Setup", title.x, title.y, title.width, title.height, juce::Justification::centredLeft,
               false);
    // The window draws the tracks itself, beneath its children, because the faders draw only their
    // thumbs.
    if (track_.isValid())
        for (LearnWindowItem fader : {LearnWindowItem::MinimumFader, LearnWindowItem::MaximumFader})
            g.drawImageAt(track_, learnTrackX(fader, track_.getWidth()), learnWindowBounds(fader).y);
}

void MidiLearnWindow::visibilityChanged()
{
    // Hidden windows neither poll nor refresh.
    if (isVisible())
        startTimer(kTimerMs);
    else
        stopTimer();
}

void MidiLearnWindow::timerCallback()
{
    // Comes before refresh, so whatever it changes is shown in the same tick.
    if (ControlManager* controls = controlManager())
        controls->processPendingAssignments();
    refresh();
}

} // namespace vk::gui

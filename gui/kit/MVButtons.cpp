/*
 * Buttons drawn from images that write a parameter and light up by its value. A user's action
 * arrives through the framework's button callbacks and goes out through binding.setValue. A value
 * coming the other way enters showParameterValue, which changes toggle states without
 * notification, so showing a value never writes it back. The switch flips at each click, the push
 * button is on only while held, and the group makes several buttons choose one value among them.
 */
#include "gui/kit/MVButtons.h"

#include "gui/kit/ImageArt.h"

#include <atomic>
#include <memory>

namespace vk::gui {

namespace {

std::unique_ptr<juce::Drawable> drawableOf(const juce::Image& image)
{
    if (!image.isValid())
        return nullptr;
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(image);
    return drawable;
}

// Group numbers are handed out once per process, from 1.
int nextRadioGroupNumber()
{
    // Counting starts at 1 because the framework takes radio group 0 as no group. Relaxed order is
    // enough, since the numbers only have to differ.
    static std::atomic<int> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// ---- MVImageButton ------------------------------------------------------------------

MVImageButton::MVImageButton(MVGuiInterface* gui, int id, const juce::Image (&images)[4])
    : juce::DrawableButton({}, juce::DrawableButton::ImageRaw),
      BoundWidget(gui, *this, id),
      guiInterface(gui)
{
    const auto off = drawableOf(images[0]);
    const auto offPressed = drawableOf(images[1]);
    const auto on = drawableOf(images[2]);
    const auto onPressed = drawableOf(images[3]);
    // The framework needs a normal image, so without an off image none is set. It keeps copies, so
    // the drawables made here may go when the constructor ends.
    if (off != nullptr)
        setImages(off.get(), nullptr, offPressed.get(), nullptr, on.get(), nullptr, onPressed.get(), nullptr);
    setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    // The box joins the art of all the images, so the area that takes clicks stays the same in
    // every state: (2, 2, 10, 10) and (4, 4, 12, 12) join to (2, 2, 14, 14).
    for (const juce::Image& image : images)
        hitBox = hitBox.isEmpty() ? opaqueBoxOfFrames(image, 1) : hitBox.getUnion(opaqueBoxOfFrames(image, 1));

    // Only a bound button listens to itself; without an id or a gui its clicks reach no
    // buttonClicked here and write nothing.
    if (isBound() && guiInterface != nullptr) {
        binding.showCurrentValue();
        binding.attach();
        addListener(this);
    } else {
        assignable = false;
    }
}

MVImageButton::~MVImageButton()
{
    if (binding.isAttached()) {
        binding.detach();
        removeListener(this);
    }
}

void MVImageButton::mouseDown(const juce::MouseEvent& e)
{
    // Remembered until the release, so that the framework's button sees a whole gesture or none of
    // it: a drag or release without its press must not reach it.
    learnPress = isBound() && isLearnPress(*this, guiInterface);
    if (learnPress) {
        guiInterface->openMidiLearnWindow(this, getParameterId());
        return;
    }
    juce::DrawableButton::mouseDown(e);
}

void MVImageButton::mouseDrag(const juce::MouseEvent& e)
{
    if (!learnPress)
        juce::DrawableButton::mouseDrag(e);
}

void MVImageButton::mouseUp(const juce::MouseEvent& e)
{
    if (learnPress) {
        learnPress = false;
        return;
    }
    juce::DrawableButton::mouseUp(e);
}

bool MVImageButton::hitTest(int x, int y)
{
    // The box is in image coordinates and compared with the component's directly, which fits
    // ImageRaw, drawn unscaled from the top left. Without any opaque art the framework's own test
    // decides, or the button could not be clicked at all.
    return hitBox.isEmpty() ? juce::DrawableButton::hitTest(x, y) : hitBox.contains(x, y);
}

void MVImageButton::showParameterValue(float value)
{
    setToggleState(readsAsOn(value), juce::dontSendNotification);
}

// ---- MVSwitchButton -----------------------------------------------------------------

MVSwitchButton::MVSwitchButton(MVGuiInterface* gui, int id, const void* offPng, int offSize, const void* offPressedPng,
                               int offPressedSize, const void* onPng, int onSize, const void* onPressedPng,
                               int onPressedSize)
    : MVSwitchButton(gui, id, juce::ImageCache::getFromMemory(offPng, offSize),
                     juce::ImageCache::getFromMemory(offPressedPng, offPressedSize),
                     juce::ImageCache::getFromMemory(onPng, onSize),
                     juce::ImageCache::getFromMemory(onPressedPng, onPressedSize))
{}

MVSwitchButton::MVSwitchButton(MVGuiInterface* gui, int id, const juce::Image& off, const juce::Image& offPressed,
                               const juce::Image& on, const juce::Image& onPressed)
    : MVImageButton(gui, id, {off, offPressed, on, onPressed})
{
    // The framework flips the toggle state before it calls the listeners, so buttonClicked already
    // reads the new state.
    setClickingTogglesState(true);
}

void MVSwitchButton::buttonClicked(juce::Button*)
{
    binding.setValue(twoStateValue(getToggleState()));
}

// ---- MVPushButton -------------------------------------------------------------------

MVPushButton::MVPushButton(MVGuiInterface* gui, int id, const void* offPng, int offSize, const void* onPng, int onSize)
    : MVPushButton(gui, id, juce::ImageCache::getFromMemory(offPng, offSize),
                   juce::ImageCache::getFromMemory(onPng, onSize))
{}

MVPushButton::MVPushButton(MVGuiInterface* gui, int id, const juce::Image& off, const juce::Image& on)
    : MVImageButton(gui, id, {off, {}, on, {}})
{
    // The lit image follows the toggle state, which showParameterValue sets here; a flip at each
    // click would upset it on release.
    setClickingTogglesState(false);
}

void MVPushButton::buttonStateChanged(juce::Button*)
{
    // Held down by the mouse: the framework also shows the down state for a
    // moment after a click too quick to have been painted, which is no press.
    const bool pressed = getState() == juce::Button::buttonDown && isMouseButtonDown();
    // Also called when the mouse merely enters or leaves, so only a real change is written.
    // Dragging off a held button ends the press, and dragging back on starts another.
    if (pressed == isPressed)
        return;
    // Stored before the write, so a state change that arrives during it is compared with the new
    // state.
    isPressed = pressed;
    binding.setValue(twoStateValue(pressed));
    // Its own write does not come back to it: it lights as its id now reads.
    if (binding.bus() != nullptr && getParameterId() >= 0)
        showParameterValue(twoStateValue(pressed));
}

// ---- MVButtonGroup ------------------------------------------------------------------

MVButtonGroup::MVButtonGroup(MVGuiInterface* gui, int id)
    : BoundWidget(gui, *this, id),
      guiInterface(gui),
      radioGroupNumber(nextRadioGroupNumber())
{
    binding.attach();
}

MVButtonGroup::~MVButtonGroup()
{
    // The group does not own its buttons: one that is already gone reads as null and is passed
    // over.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        if (juce::Button* button = it->getComponent())
            button->removeListener(this);
    binding.detach();
}

void MVButtonGroup::addButton(juce::Button* button)
{
    // A null button still takes a place, so the buttons after it keep their positions, and with
    // them the values they stand for.
    buttons.emplace_back(button);
    if (button != nullptr) {
        button->setRadioGroupId(radioGroupNumber, juce::dontSendNotification);
        button->addListener(this);
    }
    // Shown again after each addition, as the button just added may be the one that the current
    // value selects.
    binding.showCurrentValue();
}

void MVButtonGroup::buttonClicked(juce::Button* button)
{
    // When one radio button goes on, the framework turns off the others and reports those too;
    // only the one now on may write.
    if (button == nullptr || !button->getToggleState() || buttons.empty() || guiInterface == nullptr
        || getParameterId() < 0)
        return;
    const int n = getEntryCount();
    int index = n;
    for (int i = 0; i < n; ++i)
        if (buttons[static_cast<size_t>(i)].getComponent() == button)
            index = i;
    // The same encoding, with the same count and flag, reads the value back in showParameterValue;
    // change both together, or a click would light another button.
    binding.setValue(DiscreteValueEncoding{n, false}.write(index));
}

void MVButtonGroup::showParameterValue(float value)
{
    if (buttons.empty())
        return;
    const int position = DiscreteValueEncoding{getEntryCount(), false}.read(value);
    // Sets each button itself, off as well as on, so a position that matches no button leaves them
    // all off.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (juce::Button* button = buttons[i].getComponent())
            button->setToggleState(static_cast<int>(i) == position, juce::dontSendNotification);
}

} // namespace vk::gui

/*
 * Turns mouse positions into notes for the MIDI manager and draws the keys from the states it
 * reports back. The two paths meet only in the manager: playAt tracks heldNote and posts note offs
 * and ons, while keyStateChanged fills keyState, from which each key picks its frame. A key's look
 * can depend on the notes just below it, so a change of state or octave repaints the whole
 * keyboard.
 */
#include "gui/kit/MVKeyboard.h"

#include <algorithm>

namespace vk::gui {

namespace {

const juce::Identifier kNoteId("note_id");

enum class KeyKind { Three, Eight, Black };

// The drawing class of each of the 13 key images.
KeyKind kindOfImage(int image)
{
    // The kind fixes how many frames the strip must hold: three, eight or two. Images 2, 4, 7, 9
    // and 11 fall to the default.
    switch (image) {
    case 0:
    case 5:
    case 12:
        return KeyKind::Three;
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
        return KeyKind::Black;
    default:
        return KeyKind::Eight;
    }
}

} // namespace

// ---- Keys -----------------------------------------------------------------------------

MVKeyboard::CNote::CNote(MVKeyboard& owner, int index, const juce::Image& strip, int frameCount)
    : keyboard(owner),
      keyIndex(index),
      image(strip),
      frames(frameCount)
{
    // Lets playAt recognise a key among the components under the mouse and read its index without
    // knowing its class.
    getProperties().set(kNoteId, keyIndex);
}

int MVKeyboard::CNote::note() const
{
    return keyboard.getLowestNote() + keyIndex;
}

void MVKeyboard::CNote::paint(juce::Graphics& g)
{
    if (!image.isValid() || frames <= 0)
        return;
    const int frameHeight = image.getHeight() / frames;
    const int frame = std::clamp(getFrame(), 0, frames - 1);
    g.drawImage(image, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, image.getWidth(), frameHeight);
}

void MVKeyboard::CNote::mouseDown(const juce::MouseEvent& e)
{
    // JUCE keeps sending a drag to the key first pressed, so the position is converted to keyboard
    // coordinates, where playAt can find the key now under the mouse.
    keyboard.playAt(e.getEventRelativeTo(&keyboard).getPosition());
}

void MVKeyboard::CNote::mouseDrag(const juce::MouseEvent& e)
{
    keyboard.playAt(e.getEventRelativeTo(&keyboard).getPosition());
}

void MVKeyboard::CNote::mouseUp(const juce::MouseEvent&)
{
    keyboard.releaseHeldNote();
}

MVKeyboard::C3Note::C3Note(MVKeyboard& owner, int index, const juce::Image& strip)
    : CNote(owner, index, strip, 3)
{}

int MVKeyboard::C3Note::getFrame() const
{
    const int n = note();
    // The lowest key has no neighbour on screen to its left, so it uses only frames 0 and 1.
    if (keyIndex == 0)
        return keyboard.getKeyState(n);
    return keyboard.getKeyState(n) == 0 ? 0 : 1 + keyboard.getKeyState(n - 1);
}

MVKeyboard::C8Note::C8Note(MVKeyboard& owner, int index, const juce::Image& strip)
    : CNote(owner, index, strip, 8)
{}

int MVKeyboard::C8Note::getFrame() const
{
    const int n = note();
    // Three bits, giving frames 0 to 7: a key that is down with the note two below also down and
    // the one between up draws 4 + 2 = 6. This relies on states being only 0 or 1.
    return 4 * keyboard.getKeyState(n) + 2 * keyboard.getKeyState(n - 2) + keyboard.getKeyState(n - 1);
}

MVKeyboard::CBlackNote::CBlackNote(MVKeyboard& owner, int index, const juce::Image& strip)
    : CNote(owner, index, strip, 2)
{}

int MVKeyboard::CBlackNote::getFrame() const
{
    return keyboard.getKeyState(note());
}

// ---- Keyboard -------------------------------------------------------------------------

MVKeyboard::MVKeyboard(MVGuiInterface* gui)
    : guiInterface(gui)
{
    lowestNote = baseNote + 12 * octave;
    if (auto* midi = midiManager())
        midi->addListener(this);
}

MVKeyboard::~MVKeyboard()
{
    // A key held while the keyboard goes would sound on.
    releaseHeldNote();
    if (auto* midi = midiManager())
        midi->removeListener(this);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        it->reset();
}

vk::plugin::MorvaneMidiManagerInterface* MVKeyboard::midiManager() const
{
    return guiInterface != nullptr ? guiInterface->getMidiManager() : nullptr;
}

void MVKeyboard::addKey(int keyIndex, int image, int x)
{
    if (image < 0 || image >= kImageCount)
        return;
    // The key takes its image and size here, so a subclass fills images and imageSizes before
    // adding keys.
    const juce::Image& strip = images[static_cast<size_t>(image)];
    std::unique_ptr<CNote> key;
    switch (kindOfImage(image)) {
    case KeyKind::Three:
        key = std::make_unique<C3Note>(*this, keyIndex, strip);
        break;
    case KeyKind::Eight:
        key = std::make_unique<C8Note>(*this, keyIndex, strip);
        break;
    case KeyKind::Black:
        key = std::make_unique<CBlackNote>(*this, keyIndex, strip);
        break;
    }
    const auto& size = imageSizes[static_cast<size_t>(image)];
    key->setBounds(x, 0, size[0], size[1]);
    addAndMakeVisible(*key);
    keys.push_back(std::move(key));
}

void MVKeyboard::setOctave(int newOctave)
{
    int highestIndex = 0;
    for (const auto& key : keys)
        highestIndex = std::max(highestIndex, key->getKeyIndex());
    // baseNote + 12 o >= 0 and baseNote + 12 o + highestIndex <= 127.
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // Division rounds down, also below zero, where C++ would round towards zero. With baseNote 48
    // and a highest index of 24, the octave runs from -4 to floor(55 / 12) = 4, which puts the top
    // key at 120.
    const int lowest = -floorDiv(baseNote, 12);
    const int highest = floorDiv(127 - highestIndex - baseNote, 12);
    // When no octave fits every key, the lower bound drops to the upper one, since std::clamp
    // needs its bounds in order; the top key's limit then wins.
    octave = std::clamp(newOctave, std::min(lowest, highest), highest);
    lowestNote = baseNote + 12 * octave;
    repaint();
}

MVKeyboard::CNote* MVKeyboard::getKey(int keyIndex) const
{
    for (const auto& key : keys)
        if (key->getKeyIndex() == keyIndex)
            return key.get();
    return nullptr;
}

int MVKeyboard::getKeyState(int note) const
{
    return note >= 0 && note < 128 ? keyState[static_cast<size_t>(note)] : 0;
}

void MVKeyboard::playAt(juce::Point<int> position)
{
    int note = -1;
    // A point between keys finds the keyboard itself, which has no note_id, and a point outside
    // finds nothing; both leave the note at -1.
    if (juce::Component* under = getComponentAt(position)) {
        const int index = under->getProperties().getWithDefault(kNoteId, -1);
        if (index >= 0)
            note = index + lowestNote;
    }
    // Drags within one key end here, so the note is not struck again.
    if (note == heldNote)
        return;
    auto* midi = midiManager();
    if (heldNote >= 0 && midi != nullptr)
        midi->postKeyboardNote(heldNote, false);
    // Holds the note number, not the key index, so the later off matches the note that was started
    // even if the octave changes in between.
    heldNote = note;
    if (heldNote >= 0 && midi != nullptr)
        midi->postKeyboardNote(heldNote, true);
}

void MVKeyboard::releaseHeldNote()
{
    if (heldNote >= 0)
        if (auto* midi = midiManager())
            midi->postKeyboardNote(heldNote, false);
    // Cleared so that a second release, such as the destructor's, sends no further off.
    heldNote = -1;
}

void MVKeyboard::mouseDown(const juce::MouseEvent& e)
{
    playAt(e.getPosition());
}

void MVKeyboard::mouseDrag(const juce::MouseEvent& e)
{
    playAt(e.getPosition());
}

void MVKeyboard::mouseUp(const juce::MouseEvent&)
{
    releaseHeldNote();
}

void MVKeyboard::keyStateChanged(int note, int down)
{
    if (note == -1)
        keyState.fill(0);
    else if (note >= 0 && note < 128)
        keyState[static_cast<size_t>(note)] = down != 0 ? 1 : 0;
    else
        return;
    repaint();
}

} // namespace vk::gui

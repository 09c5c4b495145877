#pragma once
// The kit's on-screen keyboard: keys as child components (each draws one
// frame of its image strip, stretched to its bounds), played with the mouse
// one note at a time through the MIDI manager's keyboard queue, lit from
// the MIDI manager's key-state reports (whoever played the note: the mouse
// or the MIDI input). A subclass gives the 13 key images and places the
// keys.
//
// Playing: a press or a drag at a point looks up the key there (its
// "note_id" property, the key's offset from the lowest note); another key
// than the one held sends the held note's off, then the new note's on
// (legato, one note at a time); a point on no key only sends the off. A
// release sends the held note's off. Keys light when the MIDI manager
// reports them down, not when clicked.
//
// Message thread only.
#include "gui/kit/MVGuiInterface.h"

#include "plugin/midi/MorvaneMidiManager.h"

#include <array>
#include <memory>
#include <vector>

namespace vk::gui {

class MVKeyboard : public juce::Component, public vk::plugin::MorvaneMidiManagerListener {
public:
    static constexpr int kImageCount = 13;

    // A key: draws one frame of its image strip (frames stacked vertically)
    // stretched to its bounds, and hands the mouse to the keyboard.
    class CNote : public juce::Component {
    public:
        CNote(MVKeyboard& keyboard, int keyIndex, const juce::Image& strip, int frames);

        int getKeyIndex() const { return keyIndex; }
        // The frame the key's state asks for.
        virtual int getFrame() const = 0;
        int getFrameCount() const { return frames; }
        const juce::Image& getImage() const { return image; }

        void paint(juce::Graphics& g) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;

    protected:
        // The key's note (the lowest note + its index).
        int note() const;

        MVKeyboard& keyboard;
        int keyIndex;
        juce::Image image; // shared
        int frames;
    };

    // C, F and the top C: 0 up; down, 1 + the state of the note below
    // (the lowest key: its own state).
    class C3Note : public CNote {
    public:
        C3Note(MVKeyboard& keyboard, int keyIndex, const juce::Image& strip);
        int getFrame() const override;
    };

    // D, E, G, A, B: 4 x its state + 2 x the state two below + the state of
    // the one below.
    class C8Note : public CNote {
    public:
        C8Note(MVKeyboard& keyboard, int keyIndex, const juce::Image& strip);
        int getFrame() const override;
    };

    // Black keys: its state.
    class CBlackNote : public CNote {
    public:
        CBlackNote(MVKeyboard& keyboard, int keyIndex, const juce::Image& strip);
        int getFrame() const override;
    };

    // Registers with the editor's MIDI manager.
    explicit MVKeyboard(MVGuiInterface* gui);
    // Releases a note still held, unregisters, deletes the keys.
    ~MVKeyboard() override;

    virtual int getOctave() const { return octave; }
    // The leftmost key plays baseNote + 12 x octave; the octave is kept
    // where every key's note lies within 0..127.
    virtual void setOctave(int newOctave);
    virtual int getLowestNote() const { return lowestNote; }

    // Note tracking, at a point in keyboard coordinates (the keys forward
    // their presses and drags here).
    void playAt(juce::Point<int> position);
    // The held note's off.
    void releaseHeldNote();
    int getHeldNote() const { return heldNote; }

    // 0 up, 1 down; 0 outside 0..127.
    int getKeyState(int note) const;
    int getNumKeys() const { return static_cast<int>(keys.size()); }
    // The key of `keyIndex`, or null.
    CNote* getKey(int keyIndex) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // MorvaneMidiManagerListener: note 0..127 takes the state, -1 lifts
    // every key, anything else is ignored.
    void keyStateChanged(int note, int down) override;

protected:
    // A key of image `image` (0-12: C, C#, D, D#, E, F, F#, G, G#, A, A#, B,
    // top C) at (x, 0) in its image's width and key height; later keys lie
    // on top.
    void addKey(int keyIndex, int image, int x);

    std::array<juce::Image, kImageCount> images;
    // Each image's key width and key height on screen.
    std::array<std::array<int, 2>, kImageCount> imageSizes{};
    MVGuiInterface* guiInterface;
    int heldNote = -1;
    int baseNote = 48;
    int lowestNote = 48;
    int octave = 0;
    std::array<int, 128> keyState{};

private:
    vk::plugin::MorvaneMidiManagerInterface* midiManager() const;

    std::vector<std::unique_ptr<CNote>> keys;
};

} // namespace vk::gui

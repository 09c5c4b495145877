#pragma once
// Kit widgets bound through the real editor on the real processor: the
// editor's clock swapped for a fake one (tests advance it and call the
// widgets' timer callbacks themselves), widgets placed on top of the
// editor's panels for synthetic input, and coded image strips whose frames
// each have a colour of their own.
#include "tests/gui/support/EditorFixture.h"
#include "tests/gui/support/RecordingProcessorListener.h"

#include "platform/Clock.h"

#include <memory>
#include <vector>

namespace vk::test {

// A strip of `frames` frames of width x frameHeight, stacked vertically,
// frame f filled with codedColour(f).
juce::Image codedStrip(int width, int frameHeight, int frames);
juce::Colour codedColour(int frame);
// The frame whose colour `pixel` is, or -1.
int frameOfColour(juce::Colour pixel);
// A transparent image with an opaque box of `colour` (the rest transparent).
juce::Image imageWithOpaqueBox(int width, int height, juce::Rectangle<int> box, juce::Colour colour);

class WidgetRig : public EditorFixture {
protected:
    WidgetRig();
    ~WidgetRig() override;

    gui::VektariAudioFilterEditor& ed() { return editor_; }

    // Builds a widget on the editor's bus (`args` follow the interface),
    // puts it on top of the editor at `bounds` and keeps it until the test
    // ends (it goes before the editor).
    template <typename Widget, typename... Args> Widget& place(juce::Rectangle<int> bounds, Args&&... args)
    {
        auto widget = std::make_unique<Widget>(static_cast<MVGuiInterface*>(&editor_), std::forward<Args>(args)...);
        Widget& w = *widget;
        editor_.addAndMakeVisible(w);
        w.setBounds(bounds);
        widgets_.push_back(std::move(widget));
        return w;
    }
    // Takes a widget made elsewhere in the same way.
    template <typename Widget> Widget& adopt(std::unique_ptr<Widget> widget, juce::Rectangle<int> bounds)
    {
        Widget& w = *widget;
        editor_.addAndMakeVisible(w);
        w.setBounds(bounds);
        widgets_.push_back(std::move(widget));
        return w;
    }

    // A host-side set of a real slot, as a host thread would make it; the
    // echo reaches the widgets when the posted messages are delivered.
    void hostSets(int index, float value);
    juce::Point<int> centreOf(juce::Component& c) { return c.getLocalBounds().getCentre(); }

    platform::FakeMillisecondClock clock;

private:
    gui::VektariAudioFilterEditor& editor_;
    std::vector<std::unique_ptr<juce::Component>> widgets_;
};

} // namespace vk::test

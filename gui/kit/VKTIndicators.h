#pragma once
// The front panel's and the toolbar's indicators, which only display: the
// LFO LED (its lit image's alpha scaled by a GUI-only level id), the CPU
// meter (the processor's load, polled every 500 ms) and the MIDI LED (lit
// for 500 to 600 ms after the MIDI manager's last activity, on the editor's
// clock). Each repaints only when what it shows changes, and the MIDI LED's
// timer runs only while it is lit. Message thread only.
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/ParameterAttachment.h"

#include "plugin/midi/MorvaneMidiManager.h"

#include <cstdint>

namespace vk::plugin {
class ProcessorServices;
}

namespace vk::gui {

class VKTLfoLed : public juce::Component, public ParameterView, public BoundWidget {
public:
    // Takes the frame image's size (12 x 13), keeping its position.
    VKTLfoLed(MVGuiInterface* gui, int id);
    ~VKTLfoLed() override;

    // A level outside 0..1 (or not a number) is taken as the nearer end.
    void showParameterValue(float level) override;
    bool readsBack() const override { return false; }
    void paint(juce::Graphics& g) override;

    const juce::Image& getShownImage() const { return shown; }

private:
    MVGuiInterface* guiInterface;
    juce::Image frameImage; // gives the size only
    juce::Image litImage; // the shared artwork: never written
    juce::Image shown; // a private copy of the lit image, its alpha scaled
    int shownStep = -1; // the scale of `shown` in 255ths (-1: none yet)
};

class VKTCpuLevel : public juce::Component, public juce::Timer {
public:
    static constexpr int kTimerMs = 500;

    explicit VKTCpuLevel(vk::plugin::ProcessorServices& processor);
    ~VKTCpuLevel() override;

    // Repaints when the load differs from the one painted last.
    void timerCallback() override;
    void paint(juce::Graphics& g) override;

private:
    vk::plugin::ProcessorServices& processor;
    int paintedLoad = -1;
};

class VKTMidiLed : public juce::Component, public vk::plugin::MorvaneMidiManagerListener, public juce::Timer {
public:
    static constexpr int kTimerMs = 100;
    static constexpr int kLitMs = 500;

    // Takes the lit image's size (10 x 10), keeping its position.
    explicit VKTMidiLed(MVGuiInterface* gui);
    ~VKTMidiLed() override;

    void midiActivity() override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;

    bool isLitNow() const { return isLit != 0; }

private:
    MVGuiInterface* guiInterface;
    int isLit = 0;
    int64_t litUntil = 0;
    juce::Image unlitImage;
    juce::Image litImage;
};

} // namespace vk::gui

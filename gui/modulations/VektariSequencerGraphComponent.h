#pragma once
// The step editor of the sequencer page: 32 bars of the displayed layer's
// step values (450-481) around a zero line, the sequence length (582) as a
// bar in the header that a drag sets, and the step the sequencer plays
// (1014 upper, 1015 lower, by the displayed layer 1016) drawn as an outline.
// The pen writes the step under each mouse event, the eraser puts it back
// to the zero line, the line tool previews a straight line from the press
// and writes all 32 steps on release. A text bubble shows step, value and
// the transposition in semitones on a press and, after the preferences'
// delay on the editor's clock, on hover. Every write is a set (no begin or
// end gesture). Message thread only.
//
// Geometry: steps begin at x 15 (bar i at 16 + i x stepWidth, stepWidth =
// (width - 17) / 32); the header is y 0-23, the values y 24 to the bottom
// (1.0 at the top, 0.0 at the bottom, 0.5 the zero line). A step width or a
// value area of 0 pixels leaves the mouse without effect.
#include "gui/kit/BubblePreferences.h"
#include "gui/kit/ParameterAttachment.h"
#include "plugin/parameters/ParameterIds.h"

#include <array>

namespace vk::gui {

// The process-wide generator of randomised sequences: seeded 1 on first
// use, so a process's first randomisation always gives the same 32 values.
juce::Random& stepSequenceRandom();

class VektariSequencerGraphComponent final : public juce::Component, public juce::Timer, public MVParameterListener {
public:
    static constexpr int kStepsX = 15;
    static constexpr int kHeaderHeight = 24;
    enum Tool { Pen = 0, Line = 1, Eraser = 2 };

    explicit VektariSequencerGraphComponent(MVGuiInterface* gui);
    ~VektariSequencerGraphComponent() override;

    void setTool(int newTool) { tool = newTool; }
    int getTool() const { return tool; }
    void setLinkMark(int step, bool on);
    void setAccentMark(int step, bool on);
    bool getLinkMark(int step) const { return inRange(step) && linkMarks[static_cast<size_t>(step)]; }
    bool getAccentMark(int step) const { return inRange(step) && accentMarks[static_cast<size_t>(step)]; }
    void randomiseSteps();
    void clearSteps();

    float getStepValue(int step) const { return inRange(step) ? stepValues[static_cast<size_t>(step)] : 0.0f; }
    int getLengthIndex() const { return lengthIndex; }
    int getStepWidth() const { return stepWidth; }
    int getPlayStep(int layer) const { return playStep[layer == 1 ? 1 : 0]; }
    int getDisplayedLayer() const { return displayedLayer; }
    // The zero line's y: 24 + (height - 24) / 2.
    int zeroLineY() const { return kHeaderHeight + (getHeight() - kHeaderHeight) / 2; }

    // "Step: 1\nVal: 1.000\nQ: +24 semi-tones" for step 0 at 1.0.
    static juce::String bubbleText(int step, float value);

    void parameterChanged(int id, float value) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    static bool inRange(int step) { return step >= 0 && step < plugin::kSeqStepCount; }
    // Whether the geometry lets a point map to a step and a value.
    bool holdsSteps() const;
    int stepAt(int x) const;
    float valueAt(int y) const;
    void applyTool(int x, int y);
    void writeStep(int step);

    MVGuiInterface* guiInterface;
    std::array<float, plugin::kSeqStepCount> stepValues{};
    std::array<bool, plugin::kSeqStepCount> linkMarks{};
    std::array<bool, plugin::kSeqStepCount> accentMarks{};
    int stepWidth = 0;
    int lengthIndex = 0;
    int dragMode = -1; // 2 while the length bar is dragged
    int tool = Pen;
    int anchorStep = 0;
    float anchorValue = 0.5f;
    int currentStep = 0;
    float currentValue = 0.5f;
    int displayedLayer = 0;
    int playStep[2] = {0, 0};
    HoverDelay hover;
    int hoverStep = -1;
    ParameterAttachments bindings;
};

} // namespace vk::gui

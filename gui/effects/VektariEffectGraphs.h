#pragma once
// The drawings of the effect pages that follow effect parameters through
// the editor's bus: the EQ response with its handles (which take the
// mouse), the distortion's transfer curve and the patch reverb's room.
// Ids are the slot's, listeners fold slot-1 ids onto slot 0; a -1 that a
// type change sends ("read it back") is read back with getParameter. A graph
// too small to draw (EqGraphAxes::drawable) draws nothing. Message thread
// only.
#include "gui/effects/EffectGraphMath.h"
#include "gui/kit/MVGuiInterface.h"
#include "gui/kit/ParameterAttachment.h"

#include <array>

namespace vk::gui {

// Fills `text` as a path reading upwards (rotated by -90 degrees), its
// baseline starting at (x, y): the glyphs lie left of x.
void fillUpwardText(juce::Graphics& g, const juce::String& text, const juce::Font& font, float x, float y);

// The four-band EQ of a program-effect slot: band 1 low shelf (49/51, on
// 335), bands 2 and 3 peaks (53/55/57, 59/61/63; on 336, 337), band 4 high
// shelf (65/67, on 338), all shifted to the slot. A band is on when
// int(2 x value) >= 1, however its value arrives.
class VektariEqualizerGraphComponent final : public juce::Component, public MVParameterListener {
public:
    static constexpr int kBands = 4;

    VektariEqualizerGraphComponent(MVGuiInterface* gui, int slot);

    // Reads the fourteen values again.
    void refreshControls();

    void parameterChanged(int id, float value) override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    // For tests and the drawing: the band state as read.
    struct Band {
        float frequency = 0.0f;
        float gain = 0.5f;
        float q = 0.0f;
        int enabled = 0;
        BiquadCoefficients coefficients;
    };
    const Band& band(int index) const { return bands[static_cast<size_t>(index)]; }
    int getDraggedBand() const { return draggedBand; }
    int getColumnCount() const { return columnCount; }
    // The summed response of the enabled bands at `hz`, in dB.
    double responseDb(double hz) const;
    EqGraphAxes axes() const { return {getWidth(), getHeight()}; }

private:
    // Ids of band b (0-3), slot 0: frequency, gain, Q (-1 without), enable.
    struct BandIds {
        int frequency, gain, q, enable;
    };
    static const std::array<BandIds, kBands> kBandIds;

    void store(int foldedId, float value);
    void recompute();
    void setBandValue(int band, int foldedId, float value);

    MVGuiInterface* guiInterface;
    int slot;
    std::array<Band, kBands> bands{};
    int columnCount = 0;
    int draggedBand = -1;
    ParameterAttachments bindings;
};

// The distortion's transfer curve for the drive (49 shifted to the slot;
// 53 only repaints).
class VektariDistortionGraphComponent final : public juce::Component, public MVParameterListener {
public:
    VektariDistortionGraphComponent(MVGuiInterface* gui, int slot, int driveId);

    void setDriveValue(float value);
    float getDriveValue() const { return driveValue; }

    void parameterChanged(int id, float value) override;
    void paint(juce::Graphics& g) override;

private:
    MVGuiInterface* guiInterface;
    int slot;
    float driveValue = 0.5f;
    ParameterAttachments bindings;
};

// The patch reverb's room: a box whose size follows "Size" (190 shifted to
// the patch slot) and whose filling follows "High Damping" (191).
class VektariFxReverbGraphComponent final : public juce::Component, public MVParameterListener {
public:
    VektariFxReverbGraphComponent(MVGuiInterface* gui, int slot);

    void refreshControls();
    float getSizeValue() const { return sizeValue; }
    float getDampingValue() const { return dampingValue; }

    void parameterChanged(int id, float value) override;
    void paint(juce::Graphics& g) override;

private:
    MVGuiInterface* guiInterface;
    int slot;
    float sizeValue = 0.0f;
    float dampingValue = 0.0f;
    ParameterAttachments bindings;
};

} // namespace vk::gui

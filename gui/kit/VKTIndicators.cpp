/*
 * Draws three small indicators that take their input in different ways. The LFO LED is handed
 * levels by its parameter binding and keeps a faded copy of its image, the CPU meter polls the
 * processor on a timer, and the MIDI LED is woken by the MIDI manager and uses a timer to go dark
 * again. Each remembers the state it last showed and compares new input with it.
 */
#include "gui/kit/VKTIndicators.h"

#include "gui/kit/VektariLookAndFeel.h"

#include "gui/layout/FrontPanelLayout.h"

#include "gui/images/ArtworkImages.h"
#include "plugin/ProcessorServices.h"

#include <algorithm>
#include <cmath>

namespace vk::gui {

// ---- LFO LED --------------------------------------------------------------------------

VKTLfoLed::VKTLfoLed(MVGuiInterface* gui, int id)
    : BoundWidget(gui, *this, id),
      guiInterface(gui),
      frameImage(artwork::getImage(skinArt(Skin::LfoLed).images[0])),
      litImage(artwork::getImage(skinArt(Skin::LfoLed).images[1]))
{
    setSize(frameImage.getWidth(), frameImage.getHeight());
    setInterceptsMouseClicks(false, false);
    // Shows the value before attaching, so that the first paint has an image without waiting for a
    // change. Without a bus or with a negative id, `shown` stays a null image and nothing is
    // drawn.
    binding.showCurrentValue();
    binding.attach();
}

VKTLfoLed::~VKTLfoLed() = default;

void VKTLfoLed::showParameterValue(float level)
{
    // The framework's alpha multiply wraps on a factor outside 0..1.
    const float factor = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    // The picture changes only with the factor's 256th (an alpha step):
    // a level that moves less draws nothing.
    const int step = static_cast<int>(std::lround(factor * 255.0f));
    // A level of 0.5 gives 127.5, rounded to step 128, and 0.501 gives 128 too, so the second
    // stops here. The initial -1 matches no step, so the first level gets through.
    if (step == shownStep)
        return;
    shownStep = step;
    // Each fade starts from the full lit image, since scaling `shown` again would multiply the old
    // factor in. A plain assignment would share its pixels with the artwork and fade that too.
    shown = litImage.createCopy();
    if (shown.isValid())
        shown.multiplyAllAlphas(static_cast<float>(step) / 255.0f);
    repaint();
}

void VKTLfoLed::paint(juce::Graphics& g)
{
    g.setOpacity(1.0f);
    g.drawImageAt(shown, 0, 0);
}

// ---- CPU meter ------------------------------------------------------------------------

VKTCpuLevel::VKTCpuLevel(vk::plugin::ProcessorServices& processor_)
    : processor(processor_)
{
    startTimer(kTimerMs);
}

VKTCpuLevel::~VKTCpuLevel()
{
    stopTimer();
}

void VKTCpuLevel::timerCallback()
{
    if (processor.getCpuLoad() != paintedLoad)
        repaint();
}

void VKTCpuLevel::paint(juce::Graphics& g)
{
    VektariLookAndFeel& lf = VektariLookAndFeel::getInstance();
    const int load = processor.getCpuLoad();
    // Recorded in paint rather than in the timer, so a repaint for another reason also updates
    // what the next tick compares with.
    paintedLoad = load;
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(lf.darkColour);
    g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(w - 2), static_cast<float>(h - 2), 5.0f);
    // Multiplies before dividing, as whole numbers: load 37 at width 62 gives 37 * 60 / 100 = 22
    // pixels. The clamp limits the bar alone; the text prints the load as it came.
    const int bar = std::clamp(load, 0, 100) * (w - 2) / 100;
    g.setColour(lf.greyColour.brighter(0.2f));
    g.fillRoundedRectangle(1.0f, 1.0f, static_cast<float>(bar), static_cast<float>(h - 2), 5.0f);
    g.setColour(lf.greyColour);
    g.drawRoundedRectangle(1.0f, 1.0f, static_cast<float>(w - 2), static_cast<float>(h - 2), 5.0f, 1.0f);
    g.setColour(lf.lightColour);
    g.setFont(static_cast<float>(lf.getLcdFontHeight()));
    g.drawText(juce::String(load) + " %", getLocalBounds(), juce::Justification::centred, false);
}

// ---- MIDI LED -------------------------------------------------------------------------

VKTMidiLed::VKTMidiLed(MVGuiInterface* gui)
    : guiInterface(gui),
      unlitImage(artwork::getImage("midiLedOff.png")),
      litImage(artwork::getImage("midiLedOn.png"))
{
    setSize(litImage.getWidth(), litImage.getHeight());
    setInterceptsMouseClicks(false, false);
    if (guiInterface != nullptr)
        if (vk::plugin::MorvaneMidiManagerInterface* manager = guiInterface->getMidiManager())
            manager->addListener(this);
}

VKTMidiLed::~VKTMidiLed()
{
    stopTimer();
    // The manager is asked for again rather than kept, so the interface must outlive this LED.
    if (guiInterface != nullptr)
        if (vk::plugin::MorvaneMidiManagerInterface* manager = guiInterface->getMidiManager())
            manager->removeListener(this);
}

void VKTMidiLed::midiActivity()
{
    if (guiInterface == nullptr)
        return;
    if (isLit == 0)
        repaint();
    isLit = 1;
    // Each activity moves the deadline on, so a steady stream keeps the LED lit with a single
    // repaint at its start.
    litUntil = guiInterface->getMillisecondClock().milliseconds() + kLitMs;
    // Ticks only while lit: they put it out.
    if (!isTimerRunning())
        startTimer(kTimerMs);
}

void VKTMidiLed::timerCallback()
{
    // The comparison is strict: lit at 1000 with ticks on the hundreds, the deadline is 1500, the
    // tick at 1500 leaves it lit and the one at 1600 puts it out.
    if (guiInterface != nullptr && isLit != 0 && litUntil < guiInterface->getMillisecondClock().milliseconds()) {
        isLit = 0;
        repaint();
    }
    if (isLit == 0)
        stopTimer();
}

void VKTMidiLed::paint(juce::Graphics& g)
{
    g.drawImage(isLit != 0 ? litImage : unlitImage, getLocalBounds().toFloat());
}

} // namespace vk::gui

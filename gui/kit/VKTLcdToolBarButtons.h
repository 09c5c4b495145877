#pragma once
// The keys of the LCD pages' tool bars: an LCD key with a vector or image
// icon; the name is the component's name and the text of the bubble shown
// when the mouse rests on the key (after the preferences' hover delay, on
// the editor's clock). What a click does belongs to the page that owns the
// key. Message thread only.
#include "gui/kit/BubblePreferences.h"

namespace vk::gui {

class VKTLcdToolBarButton : public juce::Button, public juce::Timer {
public:
    VKTLcdToolBarButton(MVGuiInterface* gui, const juce::String& name);
    ~VKTLcdToolBarButton() override;

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void timerCallback() override;

    bool isHoverPending() const { return hover.isPending(); }

protected:
    void paintButton(juce::Graphics& g, bool over, bool down) override;
    // The key under every icon: dark fill and grey outline, grey fill and
    // dark outline while pressed or on, a faint outline when disabled; the
    // outline 3 pixels wide while the mouse is over the key.
    void paintKey(juce::Graphics& g, bool over, bool down);
    // Grey, dark in the icon's active states (pressed; pressed or on when
    // `onCounts`), faint grey when disabled.
    juce::Colour iconColour(bool down, bool onCounts) const;
    // Draws the icon; the key is painted already.
    virtual void paintIcon(juce::Graphics& g, bool down) = 0;
    // An alpha-mask image centred on the key, filled with `colour`.
    void paintImageIcon(juce::Graphics& g, const juce::Image& icon, juce::Colour colour);

    MVGuiInterface* guiInterface;
    HoverDelay hover;
};

// The base of the sequencer's Play and Stop keys.
class VKTLcdToolBarMidifiableButton : public VKTLcdToolBarButton {
public:
    using VKTLcdToolBarButton::VKTLcdToolBarButton;
};

class VKTLcdToolBarNewButton final : public VKTLcdToolBarButton {
public:
    using VKTLcdToolBarButton::VKTLcdToolBarButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

class VKTLcdToolBarSaveButton final : public VKTLcdToolBarButton {
public:
    using VKTLcdToolBarButton::VKTLcdToolBarButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

class VKTLcdToolBarSaveAsButton final : public VKTLcdToolBarButton {
public:
    using VKTLcdToolBarButton::VKTLcdToolBarButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

class VKTLcdToolBarDeleteButton final : public VKTLcdToolBarButton {
public:
    using VKTLcdToolBarButton::VKTLcdToolBarButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

class VKTLcdToolBarPenButton final : public VKTLcdToolBarButton {
public:
    VKTLcdToolBarPenButton(MVGuiInterface* gui, const juce::String& name);

protected:
    void paintIcon(juce::Graphics& g, bool down) override;

private:
    juce::Image icon; // 14 x 14
};

class VKTLcdToolBarLineButton final : public VKTLcdToolBarButton {
public:
    using VKTLcdToolBarButton::VKTLcdToolBarButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

class VKTLcdToolBarRubberButton final : public VKTLcdToolBarButton {
public:
    VKTLcdToolBarRubberButton(MVGuiInterface* gui, const juce::String& name);

protected:
    void paintIcon(juce::Graphics& g, bool down) override;

private:
    juce::Image icon; // 13 x 9
};

class VKTLcdToolBarRandomButton final : public VKTLcdToolBarButton {
public:
    VKTLcdToolBarRandomButton(MVGuiInterface* gui, const juce::String& name);

protected:
    void paintIcon(juce::Graphics& g, bool down) override;

private:
    juce::Image icon; // 20 x 20
};

class VKTLcdToolBarPlayButton final : public VKTLcdToolBarMidifiableButton {
public:
    using VKTLcdToolBarMidifiableButton::VKTLcdToolBarMidifiableButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

class VKTLcdToolBarStopButton final : public VKTLcdToolBarMidifiableButton {
public:
    using VKTLcdToolBarMidifiableButton::VKTLcdToolBarMidifiableButton;

protected:
    void paintIcon(juce::Graphics& g, bool down) override;
};

} // namespace vk::gui

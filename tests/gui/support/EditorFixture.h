#pragma once
// The GUI tests' fixture: the real processor, initialised and playing on the
// message thread (the test thread), and the editor its createEditor gives,
// without a native window: on a headless window (HeadlessWindow.h) for
// synthetic input, rendered offscreen at scale 1 (Snapshots.h). The editor is
// deleted as the framework's VST wrapper deletes it: the processor hears
// editorBeingDeleted first, so nothing reaches the editor while it goes.
// Snapshots of a failed test are written as PNG files.
#include "platform/Clock.h"
#include "tools/factory/HeadlessProcessor.h"
#include "tests/gui/support/HeadlessWindow.h"
#include "tests/gui/support/Snapshots.h"
#include "gui/editor/VektariAudioFilterEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vk::test {

// Delivers every message posted to the message thread so far (values and
// objects on the bus, notifications): posts a marker and runs the message
// loop until the marker has run, without waiting for more.
void deliverPostedMessages();

class EditorFixture : public ::testing::Test {
protected:
    // The processor at `sampleRate`.
    explicit EditorFixture(double sampleRate = 48000.0);
    ~EditorFixture() override;
    void TearDown() override;

    factory::HeadlessProcessor& processor() { return *processor_; }
    plugin::VektariAudioFilter& filter() { return processor_->filter(); }

    // The processor's editor (createEditorIfNeeded, as the wrapper asks for
    // it), put on a headless window. One at a time.
    juce::AudioProcessorEditor& openEditor();
    void closeEditor();
    juce::AudioProcessorEditor* editor() { return editor_.get(); }
    // The open editor as the product's (opened when none is).
    gui::VektariAudioFilterEditor& productEditor();
    // The same, made (when none is open) with the test's clock, set to
    // `startMs` then, and prompts.
    gui::VektariAudioFilterEditor& productEditor(platform::FakeMillisecondClock& clock, gui::UiPrompts& prompts,
                                                 int64_t startMs = 5000);
    HeadlessWindow& window() { return *window_; }

    // A snapshot of `component` (the editor when none is given), kept for
    // the failure report under `name`.
    juce::Image render(juce::Component& component, const juce::String& name);
    juce::Image render(const juce::String& name) { return render(*editor_, name); }

private:
    std::unique_ptr<factory::HeadlessProcessor> processor_;
    std::unique_ptr<juce::AudioProcessorEditor> editor_;
    std::unique_ptr<HeadlessWindow> window_;
    Snapshots snapshots_;
};

} // namespace vk::test

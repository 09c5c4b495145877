/*
 * Holds a GUI test's processor from construction to destruction, and an editor with its headless
 * window from openEditor to closeEditor. Both productEditor overloads go through openEditor, so
 * repeated calls give the same editor. closeEditor does nothing when none is open, so the
 * destructor can call it after a test has closed the editor itself.
 */
#include "tests/gui/support/EditorFixture.h"

#include <atomic>

namespace vk::test {

void deliverPostedMessages()
{
    // Shared with the posted lambda, which may still be queued when this function throws and its
    // locals are gone.
    auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([done] { done->store(true); });
    // Each turn dispatches what is waiting; the marker comes after every
    // message posted before it.
    for (int turn = 0; turn < 100000 && !done->load(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    if (!done->load())
        throw std::runtime_error("the posted messages were not delivered");
}

EditorFixture::EditorFixture(double sampleRate)
    : processor_(std::make_unique<factory::HeadlessProcessor>(sampleRate))
{}

EditorFixture::~EditorFixture()
{
    // The editor goes while the processor still exists, since closeEditor calls the filter.
    closeEditor();
    processor_.reset();
}

void EditorFixture::TearDown()
{
    snapshots_.writeIfFailed();
}

juce::AudioProcessorEditor& EditorFixture::openEditor()
{
    if (editor_ == nullptr) {
        editor_.reset(filter().createEditorIfNeeded());
        if (editor_ == nullptr)
            throw std::runtime_error("the processor gave no editor");
        window_ = std::make_unique<HeadlessWindow>(*editor_);
    }
    return *editor_;
}

gui::VektariAudioFilterEditor& EditorFixture::productEditor()
{
    auto* e = dynamic_cast<gui::VektariAudioFilterEditor*>(&openEditor());
    if (e == nullptr)
        throw std::runtime_error("the processor's editor is not the product editor");
    return *e;
}

gui::VektariAudioFilterEditor& EditorFixture::productEditor(platform::FakeMillisecondClock& clock,
                                                            gui::UiPrompts& prompts, int64_t startMs)
{
    // Taken before productEditor() opens one: an editor already open keeps its clock and prompts,
    // and clock.now is not reset.
    const bool fresh = editor_ == nullptr;
    gui::VektariAudioFilterEditor& e = productEditor();
    if (fresh) {
        clock.now = startMs;
        e.environment().useClock(clock);
        e.environment().usePrompts(prompts);
    }
    return e;
}

void EditorFixture::closeEditor()
{
    if (editor_ == nullptr)
        return;
    window_.reset();
    filter().editorBeingDeleted(editor_.get());
    editor_.reset();
}

juce::Image EditorFixture::render(juce::Component& component, const juce::String& name)
{
    return snapshots_.render(component, name);
}

} // namespace vk::test

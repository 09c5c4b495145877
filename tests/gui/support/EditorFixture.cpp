#include "EditorFixture.h"

namespace vk::test {

EditorFixture::EditorFixture()
    : processor_(std::make_unique<factory::HeadlessProcessor>())
{}

EditorFixture::~EditorFixture()
{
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

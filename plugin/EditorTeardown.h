#pragma once
// A host may close an instance whose editor is open (effClose without
// effEditClose first, as MusE does when it quits). The framework's wrapper
// then deletes the editor in effClose without holding its host-driven event
// loop: that loop's end, inside the editor's deletion, starts the plug-in's
// own message thread again while the editor's window is still being taken
// down, and that thread's repaint timer draws into it. Its effEditClose
// holds the loop until the editor has gone, so the entry closes an open
// editor that way first; a modal component would make the wrapper leave the
// editor for later, so those end first.
namespace vk::plugin {

// The thread that drives the open editor (the host's editor thread): ends
// every modal state, so that the editor's deletion is not put off.
void endModalStates();

} // namespace vk::plugin

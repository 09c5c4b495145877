#pragma once
// Project files (".vxe"): one zlib stream (default level) holding the patch
// filter manager's list of a project's user patches, then the list of the
// user programs they name.
#include "presets/VektariMultiFilterManager.h"

namespace vk::presets {

// Largest inflated project accepted, and largest project file read.
constexpr size_t kMaxProjectBytes = 64 * 1024 * 1024;

// Writes the user patches whose "Project" is project into file, given the
// extension ".vxe" (replacing another), through the replace function: a
// failed export leaves an existing file as it was.
juce::Result exportProject(VektariMultiFilterManager& patches, const juce::String& project, const juce::File& file);
// Imports file into User/<its name less the extension, made legal and
// unique>. Nothing is written unless the whole file inflates within the cap
// and both lists check.
juce::Result importProject(VektariMultiFilterManager& patches, const juce::File& file,
                           juce::String* projectOut = nullptr);
// The same from the compressed bytes of a project file and its name less
// the extension.
juce::Result importProject(VektariMultiFilterManager& patches, juce::InputStream& packed, const juce::String& name,
                           juce::String* projectOut = nullptr);

} // namespace vk::presets

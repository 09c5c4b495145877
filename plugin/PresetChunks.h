#pragma once
// The program and patch chunk containers of the live sound: what the
// processor's chunk operations (and through them the preset handlers) write
// and read.
//
//   program of one layer: 'info', 'prog' (the part's words), 'cach' (the
//                         layer's cached values), 'end '
//   patch:                'info', 'mult' (the global blocks), 'cmul' (the
//                         patch-level values), 'end '
//
// Reading is whole or nothing: the container is read into memory up to its
// end record and checked (every record present and whole, the word streams
// walked by the program model's check, the value records whole) before
// anything is applied, under the model lock. A damaged container changes no
// sound and returns its error. Once a word stream is in the model, and
// before its part plays it, every word a mapper of the table writes is held
// within what the table's values reach through that mapper
// (ParameterMapping::holdWithinReach). The finishing steps run either way:
// after a program the part-router block is posted again; then the split key
// (972) and the play mode (971) are re-applied through their mappers, in
// this order, and the selectors resynced from the model. The editor refresh
// is the processor's.
//
// The parameter table may be null (a processor without one yet): the value
// records are then written empty and skipped when read, and the steps that
// need the table are left out.
#include <juce_core/juce_core.h>

#include <functional>

namespace vk {
class SoftwareKernelProgram;
}

namespace vk::plugin {

class ParameterMapping;

struct PresetChunkTarget {
    SoftwareKernelProgram& program;
    ParameterMapping* table = nullptr;
    // Receives each resync line of the reader (default: standard output).
    std::function<void(const char*)> diagnostic;
};

// `part`: 1 the upper layer, 2 the lower layer.
juce::Result writeProgramContainer(PresetChunkTarget& target, int part, juce::OutputStream& out);
juce::Result readProgramContainer(PresetChunkTarget& target, int part, juce::InputStream& in);
juce::Result writeMultiContainer(PresetChunkTarget& target, juce::OutputStream& out);
juce::Result readMultiContainer(PresetChunkTarget& target, juce::InputStream& in);
// Reads one container (part 0 the patch, 1 or 2 a layer's program) up to its
// end record and checks it as the matching read does, applying nothing: a
// container that passes is one that read accepts.
juce::Result checkContainer(PresetChunkTarget& target, int part, juce::InputStream& in);

} // namespace vk::plugin

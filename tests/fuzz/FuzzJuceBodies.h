#pragma once
// The fuzz targets that need the plug-in's JUCE side (preset files, the host
// state, control maps, projects, the Sound Map's files), shared like FuzzBodies.h by the libFuzzer
// entries and the main suite's replay. Each body answers an empty text when
// the input passed (a clean rejection passes) and a description otherwise.
//
// They share one processor per process (building one takes most of a
// second), brought back to its default sound before each input; files go to
// the data folder ($VEKTARI_DATA_DIR, a temporary folder made here when
// unset), emptied before each input. After the input the processor renders a
// few blocks with a chord on both layers; a non-finite sample is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vk::fuzz {

// Byte 0 (mod 6) picks what the rest is:
//   0 a program preset file, 1 a patch preset file: written into the user
//     folder of a fresh preset library, scanned, checked and loaded into the
//     processor through its chunk handlers;
//   2 a program container read into the upper layer, 3 into the lower layer;
//   4 a patch container;
//   5 a preferred-preset file, read, queried and written again.
std::string presetFileInput(const uint8_t* data, size_t size);

// Byte 0 (mod 4): 0 the rest is a host state chunk for setStateInformation;
// 1, 2, 3 a host-state record of the lower, upper or patch filter manager
// (readState). A record that reads is written and read back, which must work.
std::string hostStateInput(const uint8_t* data, size_t size);

// Byte 0 (mod 4): 0 the rest is a control-map file, 1 a
// "configurations.props" next to two written maps, 2 an old "midi.prefs",
// 3 the editor's "plugin.prefs". A map is read by a fresh repository,
// becomes the processor's current map and its controllers are played at 0,
// half and full; preferences that read are written back and must read back
// the same.
std::string controlMapInput(const uint8_t* data, size_t size);

// Byte 0 (mod 2): 0 the rest is a ".vxe" project file, 1 its inflated
// preset-list stream; imported into a fresh preset library whose sound is
// the processor's, then one imported patch is selected.
std::string projectInput(const uint8_t* data, size_t size);

// Byte 0 (mod 2): 0 the rest is a Sound-Map cache ("presetCache.dat"), read,
// written and read again (the same entries); 1 a map background
// ("mapBackground.png"), read only when it is a 1024 × 1024 PNG.
std::string mapFileInput(const uint8_t* data, size_t size);

// Writes seed inputs (each with its leading mode byte) and dictionaries for
// the five targets into folder/<target>/corpus and folder/<target>/dictionary,
// from what the plug-in itself writes. False on a failed write.
bool writeJuceSeeds(const std::string& folder);

// Deletes the shared processor (before the framework shuts down).
void releaseJuceSession();

} // namespace vk::fuzz

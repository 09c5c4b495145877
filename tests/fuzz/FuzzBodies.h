#pragma once
// What each fuzz target does with one input, shared by the libFuzzer entry
// points (tests/fuzz/*/Fuzz*.cpp) and the main suite's replay of the saved
// regression inputs. Each answers an empty text when the input passed (a
// clean rejection passes) and a description of the fault otherwise; crashes,
// overruns and undefined behaviour are the sanitizers' to report.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vk::fuzz {

// Byte 0 picks the part (value mod 5: 0 reads a 'mult' payload into the
// global blocks, 1-4 a 'prog' payload into that part); the rest is the
// payload, read into a kernel playing the default patch. Then a note sounds
// on both layers for a few blocks.
std::string programStreamInput(const uint8_t* data, size_t size);

// Messages for a kernel playing the default patch: each is a little-endian
// word count (mod 511) and then that many little-endian words (fewer when the
// input ends). A block renders after every 32 messages, and at the end a note
// sounds on both layers for a few blocks.
std::string kernelWordsInput(const uint8_t* data, size_t size);

// A standard MIDI file for the test host's reader: on success every message
// is a channel message and the times are finite and in order.
std::string midiFileInput(const uint8_t* data, size_t size);

} // namespace vk::fuzz

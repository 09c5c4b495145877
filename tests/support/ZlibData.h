#pragma once
// The content of a zlib stream held in memory (project files, packed
// payloads), for tests that compare what was compressed.
#include <juce_core/juce_core.h>

namespace vk::test {

inline juce::MemoryBlock inflateZlib(const juce::MemoryBlock& packed)
{
    juce::MemoryInputStream raw(packed, false);
    juce::GZIPDecompressorInputStream z(&raw, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock out;
    z.readIntoMemoryBlock(out);
    return out;
}

} // namespace vk::test

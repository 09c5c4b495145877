#pragma once
// Shared by the filter-manager tests: a chunk handler that stands for one
// slot's live sound (a text in a real chunk container), preset files whose
// payload is such a container, and a listener that records notifications.
#include "presets/ChunkContainer.h"
#include "presets/MorvanePresetChunkInterface.h"
#include "tests/presets/ManagerTestSupport.h"
#include "presets/MorvanePresetFilterManagerListener.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace vk::presets::test {

// The sound is a text carried in the 'prog' chunk of a container.
class FakeLayer final : public MorvanePresetChunkInterface {
public:
    static juce::MemoryBlock container(const juce::String& sound)
    {
        juce::MemoryOutputStream out;
        ChunksWriter writer(out);
        writer.writeInfo();
        writer.buffer().write(sound.toRawUTF8(), sound.getNumBytesAsUTF8());
        writer.writeChunk(ChunkTagProgram);
        writer.writeEnd();
        return out.getMemoryBlock();
    }
    juce::Result readChunk(juce::InputStream& in) override
    {
        std::vector<PresetChunk> chunks;
        if (const juce::Result r = readChunkContainer(in, chunks); r.failed())
            return r;
        for (const PresetChunk& c : chunks)
            if (c.tag == ChunkTagProgram)
                sound = c.payload.toString();
        ++loads;
        return juce::Result::ok();
    }
    juce::Result writeChunk(juce::OutputStream& out) override
    {
        const juce::MemoryBlock b = container(sound);
        return out.write(b.getData(), b.getSize()) ? juce::Result::ok() : juce::Result::fail("refused");
    }

    juce::String sound;
    int loads = 0;
};

using Attrs = std::vector<std::pair<juce::String, juce::String>>;

// A preset file whose payload is a container holding sound.
inline void writeSoundFile(const juce::File& file, const juce::String& typeTag, const juce::String& id,
                           const juce::String& name, const Attrs& attributes, const juce::String& sound)
{
    writePresetFileBytes(file, typeTag, id, name, attributes, FakeLayer::container(sound));
}

struct Note {
    int type;
    int int1;
    void* pointer;
    bool operator==(const Note&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "(" << n.type << ", " << n.int1 << ")";
}

class FilterListener : public MorvanePresetFilterManagerListener {
public:
    void presetFilterManagerMessage(int type, int int1, int int2, void* pointer) override
    {
        EXPECT_EQ(int2, 0);
        heard.push_back({type, int1, pointer});
    }
    // (type, int1) pairs.
    std::vector<std::pair<int, int>> pairs() const
    {
        std::vector<std::pair<int, int>> p;
        for (const Note& n : heard)
            p.emplace_back(n.type, n.int1);
        return p;
    }
    std::vector<Note> heard;
};

} // namespace vk::presets::test

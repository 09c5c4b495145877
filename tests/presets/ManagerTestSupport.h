#pragma once
// Shared by the preset-manager tests: a data folder of the test's own, preset
// files written byte by byte, a listener that records what it hears, and a
// way to let the message loop deliver every message posted so far.
#include "presets/MorvaneFindFolder.h"
#include "presets/MorvanePresetManagerListener.h"
#include "tests/presets/TempFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace vk::presets::test {

// Delivers every message posted before the call (the queue is in order).
inline void deliverPostedMessages()
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([done] { *done = true; });
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!*done && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

struct Heard {
    int type;
    void* pointer;
    bool operator==(const Heard&) const = default;
};

class RecordingListener : public MorvanePresetManagerListener {
public:
    void presetManagerMessage(int type, int int1, int int2, void* pointer) override
    {
        EXPECT_EQ(int1, 0);
        EXPECT_EQ(int2, 0);
        heard.push_back({type, pointer});
    }
    std::vector<int> types() const
    {
        std::vector<int> t;
        for (const Heard& h : heard)
            t.push_back(h.type);
        return t;
    }
    std::vector<Heard> heard;
};

// A preset file as the writer lays it out, with an uncompressed payload.
inline void writePresetFileBytes(const juce::File& file, const juce::String& typeTag, const juce::String& id,
                                 const juce::String& name,
                                 const std::vector<std::pair<juce::String, juce::String>>& attributes,
                                 const juce::MemoryBlock& payload)
{
    juce::String header;
    header << "<" << typeTag << "><PresetId ids=\"" << id << "\" name=\"" << name << "\"/>";
    for (const auto& [k, v] : attributes)
        header << "<PresetAttributes " << k << "=\"" << v << "\"/>";
    header << "</" << typeTag << ">";
    juce::MemoryOutputStream out;
    out.write("XML", 4);
    out.writeInt(static_cast<int>(header.getNumBytesAsUTF8() + 1));
    out.write(header.toRawUTF8(), header.getNumBytesAsUTF8() + 1);
    out.write("DATA", 5);
    out.writeInt(0);
    out << payload;
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}

inline void writePresetFile(const juce::File& file, const juce::String& typeTag, const juce::String& id,
                            const juce::String& name,
                            const std::vector<std::pair<juce::String, juce::String>>& attributes = {},
                            const juce::String& payload = "payload")
{
    writePresetFileBytes(file, typeTag, id, name, attributes,
                         juce::MemoryBlock(payload.toRawUTF8(), payload.getNumBytesAsUTF8()));
}

// A product folder of the test's own; the save folder is its "Save".
struct TestLibrary {
    TempFolder temp;
    MorvaneFindFolder folder{temp.get()};
    juce::File save() const { return juce::File(folder.getSaveFolder()); }
    juce::File factory(const juce::String& rel) const { return save().getChildFile("Factory").getChildFile(rel); }
    juce::File user(const juce::String& rel) const { return save().getChildFile("User").getChildFile(rel); }
};

} // namespace vk::presets::test

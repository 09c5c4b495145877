/*
 * Checks a preset's file format and in-memory behaviour: the bytes a save writes, how they are
 * read back, and which edits notify the manager. Two fakes surround the preset: one records
 * notifications by name, the other plays the part of a layer's sound. Tests that touch the disk
 * work in a fresh temporary folder. Some save a preset and read its file through a second one,
 * others build files by hand with rawFile, so reader and writer are also checked apart from each
 * other.
 */
#include "presets/FileReplace.h"
#include "presets/MorvanePreset.h"
#include "tests/presets/TempFolder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vk::presets {
namespace {

using test::TempFolder;

// A manager with the program schema's flags: "Characteristics" is
// multi-valued, "Fact_User" is not stored; it records what it is told.
class FakeManager final : public MorvanePresetManagerInterface {
public:
    void attributeChanged(MorvanePreset*) override { events.push_back("attribute"); }
    void presetRenamed(MorvanePreset*) override { events.push_back("renamed"); }
    void presetSaved(MorvanePreset*) override { events.push_back("saved"); }
    void presetLoaded(MorvanePreset*) override { events.push_back("loaded"); }
    void presetModified(MorvanePreset*) override { events.push_back("modified"); }
    bool isMultiValuedAttribute(const juce::String& n) override { return n == "Characteristics"; }
    bool isStoredAttribute(const juce::String& n) override { return n != "Fact_User"; }
    std::vector<std::string> events;
};

// Stands for a layer's sound: writes its bytes followed by an end mark, and
// reads only a payload that ends with that mark (a whole container), else
// refuses and keeps its sound.
class FakeSound final : public MorvanePresetChunkInterface {
public:
    // Counts the call before looking at the data, so a test can tell a refusal by this sound from
    // a file that was turned down earlier and never got here. The old sound is replaced only once
    // the end mark has been found; the four bytes of the mark are not kept.
    juce::Result readChunk(juce::InputStream& in) override
    {
        ++reads;
        juce::MemoryBlock all;
        in.readIntoMemoryBlock(all);
        if (all.getSize() < 4
            || std::memcmp(static_cast<const char*>(all.getData()) + all.getSize() - 4, "END!", 4) != 0)
            return juce::Result::fail("container without its end chunk");
        sound = juce::MemoryBlock(all.getData(), all.getSize() - 4);
        return juce::Result::ok();
    }
    juce::Result writeChunk(juce::OutputStream& out) override
    {
        out.write(sound.getData(), sound.getSize());
        out.write("END!", 4);
        return juce::Result::ok();
    }

    juce::MemoryBlock sound;
    int reads = 0;
};

juce::MemoryBlock fileBytes(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

juce::String text(const juce::MemoryBlock& b, size_t from, size_t count)
{
    // The string ends at the first zero byte even when count reaches further, so a terminator
    // inside the range does not show in the result and needs a check of its own.
    return juce::String(static_cast<const char*>(b.getData()) + from, count);
}

// A file with the given header text and payload bytes (flags 0).
juce::MemoryBlock rawFile(const juce::String& header, const juce::MemoryBlock& payload, int flags = 0)
{
    juce::MemoryOutputStream out;
    out.write("XML", 4);
    // The size covers the terminating zero: "<VektariMulti/>" has 15 characters, so 16 is written,
    // followed by 16 bytes.
    out.writeInt(header.getNumBytesAsUTF8() + 1);
    out.write(header.toRawUTF8(), header.getNumBytesAsUTF8() + 1);
    out.write("DATA", 5);
    out.writeInt(flags);
    out << payload;
    return out.getMemoryBlock();
}

TEST(MorvanePreset, SavedFileBytes)
{
    TempFolder tmp;
    FakeManager manager;
    FakeSound sound;
    sound.sound = juce::MemoryBlock("sound", 5);
    MorvanePreset p(&manager, "VektariProgram", ".vpr", tmp.get(), "U_1");
    p.setName("A");
    EXPECT_EQ(p.getPath(), tmp.child("User/U_1.vpr"));
    ASSERT_TRUE(p.save(&sound).wasOk());

    const juce::MemoryBlock b = fileBytes(p.getPath());
    // "XML" with its zero, then the header size as a little-endian int: 0x40 is 64, the 63
    // characters of the header text and their terminator. The header therefore spans bytes 8 to
    // 71, "DATA" and its zero 72 to 76, the flags 77 to 80, and the payload starts at 81.
    const uint8_t start[] = {0x58, 0x4D, 0x4C, 0x00, 0x40, 0x00, 0x00, 0x00};
    // Stops the test if the file is too short for the fixed offsets read below, which would
    // otherwise run past the end of the block.
    ASSERT_GT(b.getSize(), 8u + 64 + 5 + 4 + 2);
    EXPECT_EQ(std::memcmp(b.getData(), start, 8), 0);
    EXPECT_EQ(text(b, 8, 63), "<VektariProgram><PresetId ids=\"U_1\" name=\"A\"/></VektariProgram>");
    EXPECT_EQ(b[71], 0);
    EXPECT_EQ(text(b, 72, 5), juce::String("DATA"));
    EXPECT_EQ(b[76], 0);
    // Flags 1 mark a compressed payload; 0x78 0xDA is how a zlib stream made at the highest
    // compression level begins.
    const uint8_t flagsAndZlib[] = {0x01, 0x00, 0x00, 0x00, 0x78, 0xDA};
    EXPECT_EQ(std::memcmp(static_cast<const char*>(b.getData()) + 77, flagsAndZlib, 6), 0);

    // Read back through another preset: header values and the sound.
    FakeSound other;
    // This preset is given only the path and the type tag: id and name have to come from the
    // file's header, the extension, kind and root from its path.
    MorvanePreset q(&manager, p.getPath(), "VektariProgram");
    EXPECT_EQ(q.getId(), "U_1");
    EXPECT_EQ(q.getName(), "A");
    EXPECT_EQ(q.getExtension(), ".vpr");
    EXPECT_TRUE(q.isUserPreset());
    EXPECT_EQ(q.getRoot(), tmp.get());
    ASSERT_TRUE(q.load(&other).wasOk());
    EXPECT_EQ(other.sound, sound.sound);

    // The file's parts: the header block as written and the inflated payload.
    juce::MemoryBlock header, payload;
    ASSERT_TRUE(MorvanePreset::readFileParts(b, "VektariProgram", header, payload).wasOk());
    EXPECT_EQ(header, p.buildHeaderBlock());
    // Nine bytes: the five of the sound and the end mark that FakeSound appends when it writes.
    EXPECT_EQ(payload, juce::MemoryBlock("soundEND!", 9));
}

TEST(MorvanePreset, FilePartsOfAnUncompressedFileOrNone)
{
    // Flags 0: the payload bytes as they are.
    const juce::MemoryBlock raw = rawFile("<VektariMulti/>", juce::MemoryBlock("raw", 3));
    juce::MemoryBlock header, payload;
    ASSERT_TRUE(MorvanePreset::readFileParts(raw, "VektariMulti", header, payload).wasOk());
    EXPECT_EQ(header, juce::MemoryBlock("<VektariMulti/>", 16));
    EXPECT_EQ(payload, juce::MemoryBlock("raw", 3));

    // Refused as checkFileData refuses; the parts stay as they were.
    const juce::MemoryBlock cut(raw.getData(), 20);
    // The first pair is a whole file under the wrong type tag. The second has the right tag but
    // only 20 bytes: 8 of prefix and 12 of the 16 header bytes announced.
    for (const auto& [data, tag] : {std::pair{raw, "VektariProgram"}, std::pair{cut, "VektariMulti"}}) {
        EXPECT_TRUE(MorvanePreset::checkFileData(data, tag).failed());
        EXPECT_TRUE(MorvanePreset::readFileParts(data, tag, header, payload).failed());
        EXPECT_EQ(header, juce::MemoryBlock("<VektariMulti/>", 16));
        EXPECT_EQ(payload, juce::MemoryBlock("raw", 3));
    }
}

TEST(MorvanePreset, HeaderEscapingAndLenientReading)
{
    TempFolder tmp;
    FakeManager manager;
    MorvanePreset p(&manager, "VektariProgram", ".vpr", tmp.get(), "U_2");
    // Holds the characters that need escaping in an attribute, a line break and a tab, and one
    // character outside ASCII (e with an acute accent, code 233).
    const juce::String odd = juce::String(juce::CharPointer_UTF8("a^b`c\"<>&\n\t\xc3\xa9"));
    p.setName(odd);
    p.setAttribute("Characteristics", "Dark", true);
    p.setAttribute("Characteristics", "Dark", true); // multi-valued: a second, equal entry
    p.setAttribute("Type", "Bass", true);
    const juce::MemoryBlock header = p.buildHeaderBlock();
    // The expected text is pure ASCII: XML's own characters become named entities, while the
    // caret, the backtick, the control characters and the accented letter become decimal ones.
    // Equal values of a multi-valued attribute each get an element, in the order they were set.
    EXPECT_EQ(juce::String(static_cast<const char*>(header.getData())),
              "<VektariProgram><PresetId ids=\"U_2\" name=\"a&#94;b&#96;c&quot;&lt;&gt;&amp;&#10;&#9;&#233;\"/>"
              "<PresetAttributes Characteristics=\"Dark\"/><PresetAttributes Characteristics=\"Dark\"/>"
              "<PresetAttributes Type=\"Bass\"/></VektariProgram>");
    // Saving without a sound source still has to give a file whose header can be read back.
    ASSERT_TRUE(p.save(nullptr).wasOk());
    const MorvanePreset q(&manager, p.getPath(), "VektariProgram");
    EXPECT_EQ(q.getName(), odd);
    juce::StringArray values;
    q.getAttributeValues("Characteristics", values);
    EXPECT_EQ(values, juce::StringArray({"Dark", "Dark"}));

    // Any letter case, two attributes in one element, a foreign root.
    const juce::File f = tmp.child("Factory/x.vpr");
    // The temporary folder has no Factory folder yet, so the write has to create it as well.
    ASSERT_TRUE(writeFileReplacing(f, rawFile("<vektariPROGRAM><presetid IDS=\"F1\" NAME=\"Pad\"/>"
                                              "<presetATTRIBUTES Type=\"Pad\" Mood=\"Calm\"/></vektariPROGRAM>",
                                              {}))
                    .wasOk());
    const MorvanePreset r(&manager, f, "VektariProgram");
    EXPECT_EQ(r.getId(), "F1");
    EXPECT_EQ(r.getName(), "Pad");
    EXPECT_EQ(r.getAttributes().size(), 3u); // Type, Mood and the kind
    EXPECT_FALSE(r.isUserPreset());
    // The same file opened under another type tag: its header is ignored, the id stays empty and
    // the name falls back to "Untitled". The one attribute left is the kind, which comes from the
    // folder and not from the header.
    const MorvanePreset s(&manager, f, "VektariMulti");
    EXPECT_EQ(s.getId(), "");
    EXPECT_EQ(s.getName(), "Untitled");
    EXPECT_EQ(s.getAttributes().size(), 1u);
}

TEST(MorvanePreset, KindFromTheFolders)
{
    FakeManager manager;
    // The search runs upwards from the file, and the nearest folder named "User" or "Factory"
    // decides; the root is that folder's parent. In the last case "Factory" is met before "User",
    // so the root is "/lib/User". Only the path text matters, none of these files has to exist.
    const struct {
        const char* path;
        const char* kind;
        const char* root;
    } cases[] = {
        {"/lib/User/a/b/c.vpr", "User", "/lib"},
        {"/lib/User/1/2/3/4/5/6/7/8/9/x.vpr", "User", "/lib"}, // "User" as the 10th folder up
        {"/lib/User/1/2/3/4/5/6/7/8/9/10/x.vpr", "", ""}, // the 11th: no kind
        {"/lib/User/Factory/x.vpr", "Factory", "/lib/User"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const MorvanePreset p(&manager, juce::File(c.path), "VektariProgram");
        juce::StringArray kind;
        p.getAttributeValues("Fact_User", kind);
        EXPECT_EQ(kind.joinIntoString(","), c.kind);
        EXPECT_EQ(p.getRoot().getFullPathName(), c.root);
    }
}

TEST(MorvanePreset, AttributeEditsAndNotifications)
{
    FakeManager manager;
    MorvanePreset p(&manager, juce::File("/lib/Factory/x.vpr"), "VektariProgram");
    EXPECT_FALSE(p.isModified());
    // One edit gives exactly one event, and constructing the preset gave none, so the counts below
    // can be read as the number of edits that took effect.
    p.setAttribute("Type", "Bass", true);
    p.setAttribute("Type", "Bass", true); // same single value: nothing
    EXPECT_EQ(manager.events.size(), 1u);
    // "Type" is single-valued, so the new value replaces "Bass" instead of joining it.
    p.setAttribute("Type", "Lead", true);
    juce::StringArray v;
    p.getAttributeValues("Type", v);
    EXPECT_EQ(v, juce::StringArray({"Lead"}));
    p.removeAttributeValue("Type", "Bass"); // not held: nothing
    EXPECT_EQ(manager.events.size(), 2u);
    p.removeAttributeValue("Mood", ""); // empty value: notifies even without an entry
    EXPECT_EQ(manager.events.size(), 3u);
    p.setName("N");
    p.setName("N");
    EXPECT_EQ(manager.events.back(), "renamed");
    EXPECT_EQ(manager.events.size(), 4u);
    // The star marks unsaved changes and belongs to the display name alone; the name itself stays
    // "N".
    EXPECT_EQ(p.getDisplayName(), "N*");
}

TEST(MorvanePreset, RewriteHeaderKeepsEveryByteAfterIt)
{
    TempFolder tmp;
    FakeManager manager;
    const juce::File f = tmp.child("User/p.vpr");
    // The payload starts with a zero byte, so code that treated it as text would lose it.
    const juce::MemoryBlock payload("\x00\x01\x02 uncompressed", 16);
    ASSERT_TRUE(
        writeFileReplacing(f, rawFile("<VektariProgram><PresetId ids=\"U_9\" name=\"Old\"/></VektariProgram>", payload))
            .wasOk());
    MorvanePreset p(&manager, f, "VektariProgram");
    // The new name is 19 characters longer than "Old" (22 against 3), so the header grows, its
    // size field changes, and the payload must move without being altered.
    p.setName("A much longer new name");
    ASSERT_TRUE(p.rewriteHeader().wasOk());
    const juce::MemoryBlock b = fileBytes(f);
    const juce::MemoryBlock expected
        = rawFile("<VektariProgram><PresetId ids=\"U_9\" name=\"A much longer new name\"/></VektariProgram>", payload);
    EXPECT_EQ(b, expected);

    // Flags 0: the payload is read as it stands.
    FakeSound sound;
    const juce::MemoryBlock container("abcEND!", 7);
    ASSERT_TRUE(writeFileReplacing(f, rawFile("<VektariProgram/>", container)).wasOk());
    ASSERT_TRUE(MorvanePreset(&manager, f, "VektariProgram").load(&sound).wasOk());
    EXPECT_EQ(sound.sound, juce::MemoryBlock("abc", 3));
}

TEST(MorvanePreset, ACutOrHostileFileLoadsWholeOrNotAtAll)
{
    TempFolder tmp;
    FakeManager manager;
    FakeSound source;
    source.sound.setSize(3000);
    // A fixed pattern: the same bytes in every run, yet varied enough that the payload is not one
    // repeated value.
    for (size_t i = 0; i < source.sound.getSize(); ++i)
        source.sound[i] = static_cast<char>((i * 7919) >> 3);
    MorvanePreset saved(&manager, "VektariProgram", ".vpr", tmp.get(), "U_3");
    saved.setName("Whole");
    ASSERT_TRUE(saved.save(&source).wasOk());
    const juce::MemoryBlock whole = fileBytes(saved.getPath());

    const juce::File cut = tmp.child("User/cut.vpr");
    int refused = 0;
    // Tries each proper prefix of the file, from one byte to all but the last.
    for (size_t n = 1; n < whole.getSize(); ++n) {
        ASSERT_TRUE(cut.replaceWithData(whole.getData(), n));
        MorvanePreset p(&manager, cut, "VektariProgram");
        // Gives the preset an unsaved name, so that a refused load can be shown to leave both the
        // name and the modified state alone.
        p.setName("Before");
        FakeSound target;
        target.sound = juce::MemoryBlock("kept", 4);
        if (p.load(&target).failed()) {
            ++refused;
            EXPECT_EQ(target.sound, juce::MemoryBlock("kept", 4)) << "cut at " << n;
            EXPECT_EQ(p.getName(), "Before") << "cut at " << n;
            EXPECT_TRUE(p.isModified());
        } else {
            // Only the end of the zlib stream (its checksum) may be missing.
            EXPECT_GE(n, whole.getSize() - 8);
            EXPECT_EQ(target.sound, source.sound) << "cut at " << n;
            EXPECT_EQ(p.getName(), "Whole");
        }
    }
    // There are size - 1 cuts and at least size - 8 must be refused, so at most seven may load;
    // which ones is limited by the check inside the loop.
    EXPECT_GE(refused, static_cast<int>(whole.getSize()) - 8);

    const struct {
        const char* name;
        juce::MemoryBlock bytes;
    } hostile[] = {
        {"n = 0x7FFFFFFF",
         [] {
             // Announces a header of 2147483647 bytes with only 17 behind it. The size has to be
             // compared with the data that is there before memory is set aside for it.
             juce::MemoryOutputStream o;
             o.write("XML", 4);
             o.writeInt(0x7FFFFFFF);
             o << "<VektariProgram/>";
             return o.getMemoryBlock();
         }()},
        {"negative n",
         [] {
             juce::MemoryOutputStream o;
             o.write("XML", 4);
             o.writeInt(-5);
             return o.getMemoryBlock();
         }()},
        {"entity loop in the header",
         rawFile("<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><VektariProgram>&e;</VektariProgram>",
                 juce::MemoryBlock("END!", 4))},
        {"a payload inflating to 64 MiB",
         [] {
             juce::MemoryOutputStream zipped;
             {
                 // The inner block ends the compressor's life before the buffer is taken, as its
                 // destructor writes out the rest of the stream. 64 writes of 1 MiB make 67108864
                 // zeros, which pack into a small file.
                 juce::GZIPCompressorOutputStream z(zipped, 9);
                 std::vector<char> zeros(1 << 20, 0);
                 for (int i = 0; i < 64; ++i)
                     z.write(zeros.data(), zeros.size());
             }
             return rawFile("<VektariProgram/>", zipped.getMemoryBlock(), 1);
         }()},
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.name);
        ASSERT_TRUE(writeFileReplacing(cut, h.bytes).wasOk());
        MorvanePreset p(&manager, cut, "VektariProgram");
        FakeSound target;
        target.sound = juce::MemoryBlock("kept", 4);
        const juce::Result r = p.load(&target);
        EXPECT_TRUE(r.failed());
        // Each refusal has to come before the sound is asked to read, not from the sound itself.
        EXPECT_EQ(target.reads, 0);
        EXPECT_EQ(target.sound, juce::MemoryBlock("kept", 4));
    }
}

TEST(MorvanePreset, WriteToStreamAndCopyToUserFolder)
{
    TempFolder tmp;
    FakeManager manager;
    FakeSound sound;
    MorvanePreset p(&manager, "VektariProgram", ".vpr", tmp.get(), "U_4");
    // The preset has no file yet, so the stream gets its zero-terminated id and a size of 0: four
    // bytes each, eight in all.
    juce::MemoryOutputStream missing;
    ASSERT_TRUE(p.writeToStream(missing).wasOk());
    EXPECT_EQ(missing.getMemoryBlock(), juce::MemoryBlock("U_4\0\0\0\0\0", 8));

    ASSERT_TRUE(p.save(&sound).wasOk());
    juce::MemoryOutputStream present;
    ASSERT_TRUE(p.writeToStream(present).wasOk());
    // With a file present, the same four bytes of id and four of size are followed by the file as
    // it is on disk.
    EXPECT_EQ(static_cast<int64_t>(present.getDataSize()), 4 + 4 + p.getPath().getSize());

    // Starts as a failure, so a call that never set the result would be noticed.
    juce::Result r = juce::Result::fail("not called");
    const auto copy = p.copyToUserFolder(tmp.child("User/Project"), &r, "U_5");
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(copy->getPath(), tmp.child("User/Project/U_5.vpr"));
    // The copy counts as modified although its file is already written and, read by a fresh
    // preset, carries the new id.
    EXPECT_TRUE(copy->isModified());
    EXPECT_EQ(MorvanePreset(&manager, copy->getPath(), "VektariProgram").getId(), "U_5");
}

} // namespace
} // namespace vk::presets
